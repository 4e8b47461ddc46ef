#!/usr/bin/env bash
# The engine's pools bound a hop. Both databases of a hop share 800 table
# objects and the steps add a table of their own, so a container of 399
# tables migrates one and two hops, and one of 400 ends the run with status 3
# and "Table pool exhausted", leaving no archive and nothing else behind.
# They share 6000 field descriptors too (a table's fields and its checksum
# field), and the steps of the hop from 4.1 to 4.2 take 32 more: beside the
# MGI table, 47 tables of 60 fields and one of 54, 2,984 descriptors in each
# database by then, fill the pool at that hop and migrate; one field more
# ends that hop with status 3 and "Attribute pool exhausted", leaving
# nothing behind.
# Arguments: keldo, keldo_fixture, the sample configuration.
set -u
K=$(realpath "$1")
FIXTURE=$(realpath "$2")
CFG=$(realpath "$3")
command -v tar >/dev/null || { echo "SKIP: GNU tar is not installed"; exit 77; }
log_file=run.log
. "$(dirname "$0")/case_lib.sh"

# A container of TABLES tables: the empty MGI table the MgchMgsl steps
# migrate, the others of FIELDS UL fields (default 5), the last of LAST
# (default FIELDS), and one record each.
make_container() {  # TABLES ARCHIVE [FIELDS [LAST]]
  awk -v tables="$(($1 - 1))" -v fields="${3:-5}" -v last="${4:-${3:-5}}" 'BEGIN {
    print "container version=A3.300 name=pool"
    print "table MigrMGIMGSL33V"
    for (t = 0; t < tables; ++t) {
      list = "f0:UL"
      for (f = 1; f < (t < tables - 1 ? fields : last); ++f) list = list ",f" f ":UL"
      printf "table B%d max=1 fields=%s\nrecs 1\n", t, list
    }
  }' >"$2.fixture"
  "$FIXTURE" "$2.fixture" "$2" >/dev/null || { echo "FAIL keldo_fixture $2"; exit 1; }
}
make_container 399 c399.tar
make_container 400 c400.tar
make_container 49 f55.tar 60 55
make_container 49 f54.tar 60 54

keldo() {  # ARCHIVE TARGET [OPTIONS...]
  "$K" -in "../$1" -cfg rules.cfg -log run.log -from A3.300 -to "$2" -out out.tar "${@:3}" >out 2>err
  status=$?
}
# What a run that ran out of a pool must not leave.
no_archive() {
  [ -e out.tar ] && note "an output archive"
  ls -a | grep -q "^\.tar_" && note "a partial archive"
}

for target in A3.400 A3.500; do
  start_case "399 tables to $target"
  keldo c399.tar "$target"
  expect_status 0
  [ -s out.tar ] || note "no output archive"
  done_case
done

start_case "400 tables exhaust the table pool"
keldo c400.tar A3.400
expect_status 3
has_record "Table pool exhausted"
no_archive
done_case

start_case "the whole field-descriptor pool at the hop to 4.2 migrates"
keldo f54.tar A4.200
expect_status 0
[ -s out.tar ] || note "no output archive"
done_case

start_case "one field more exhausts the field-descriptor pool at the hop to 4.2"
keldo f55.tar A4.200 -trc
expect_status 3
has_record "Attribute pool exhausted"
[ "$(grep "Current Migration Step" trc.log | tail -n 1)" = \
  "Current Migration Step : from  DB Version - A4.100 to DB Version - A4.200" ] ||
  note "not the hop to 4.2: $(grep "Current Migration Step" trc.log | tail -n 1)"
no_archive
done_case

exit "$fail"
