#!/usr/bin/env bash
# The engine's table pool bounds a hop: both databases of a hop share 800
# table objects and the steps add a table of their own, so a container of 399
# tables migrates one and two hops, and one of 400 ends the run with status 3
# and "Table pool exhausted", leaving no archive and nothing else behind.
# Arguments: keldo, keldo_fixture, the sample configuration.
set -u
K=$(realpath "$1")
FIXTURE=$(realpath "$2")
CFG=$(realpath "$3")
command -v tar >/dev/null || { echo "SKIP: GNU tar is not installed"; exit 77; }
log_file=run.log
. "$(dirname "$0")/case_lib.sh"

# A container of TABLES tables: the empty MGI table the MgchMgsl steps
# migrate, the others of 5 UL fields and one record each.
make_container() {  # TABLES ARCHIVE
  awk -v tables="$(($1 - 1))" 'BEGIN {
    print "container version=A3.300 name=pool"
    print "table MigrMGIMGSL33V"
    for (t = 0; t < tables; ++t) printf "table B%d max=1 fields=f0:UL,f1:UL,f2:UL,f3:UL,f4:UL\nrecs 1\n", t
  }' >"$2.fixture"
  "$FIXTURE" "$2.fixture" "$2" >/dev/null || { echo "FAIL keldo_fixture $2"; exit 1; }
}
make_container 399 c399.tar
make_container 400 c400.tar

keldo() {  # ARCHIVE TARGET
  "$K" -in "../$1" -cfg rules.cfg -log run.log -from A3.300 -to "$2" -out out.tar >out 2>err
  status=$?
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
[ -e out.tar ] && note "an output archive"
ls -a | grep -q "^\.tar_" && note "a partial archive"
done_case

exit "$fail"
