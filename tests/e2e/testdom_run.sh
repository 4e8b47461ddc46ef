#!/usr/bin/env bash
# Whole runs of the engine on real containers: keldo_testdom (keldo's engine
# with the test domain as its only application) on containers made by
# dbfixture and packed by GNU tar and by the tool's own writer. Every case
# runs in a fresh directory and must leave no work directory, zone file or
# stray archive behind.
# Arguments: keldo_testdom, dbfixture, keldo_tar, testdom_dump, build number.
set -u
KT=$(realpath "$1")
FIXTURE=$(realpath "$2")
KELDO_TAR=$(realpath "$3")
DUMP=$(realpath "$4")
build=$5
command -v tar >/dev/null || { echo "SKIP: GNU tar is not installed"; exit 77; }
log_file=logfile.log
. "$(dirname "$0")/case_lib.sh"
rule51=$(printf -- '-%.0s' $(seq 51))
rule57=$(printf -- '-%.0s' $(seq 57))
rule52=$(printf -- '#%.0s' $(seq 52))

# ---- Fixtures: "config" plus TESTTBL with three records (b 0, s "3.3").
make_db() {  # DIR VERSION STORED-NAME
  mkdir -p "$(dirname "$1")"
  cat >fixture.txt <<EOF
config name=$3 version=$2
table TESTTBL dir=dm id=0x0400 max=10 level=1
field a uchar 1
field b ulong 4
field c short 2
field s string 6
record 0 b=0 s="3.3"
record 1 b=0 s="3.3"
record 2 b=0 s="3.3"
end
EOF
  "$FIXTURE" make fixture.txt "$1" || { echo "FAIL fixture $1"; exit 1; }
}
make_db db300 A3.300 empty
make_db db400 A3.400 site400
make_db db440 A4.400 site440
make_db r4/data/4.4.0.0 A4.400 empty
for n in 300 400 440; do tar -cf g$n.tar -C db$n .; done
tar --format=posix -cf p300.tar -C db300 .
"$KELDO_TAR" c k300.tar db300 >/dev/null || { echo "FAIL fixture k300.tar"; exit 1; }
tar -cf r4.tar -C r4 .
cat >t.cfg <<'EOF'
START_PATH_CFG
releasetodbversion = [ {3.3,A3.300}, {3.4,A3.400}, {3.5,A3.500}, {4.4,A4.400}, {4.4.07,A4.407}, {4.5,A4.500} ]
cloningpaths = [ {A4.400,A4.407} ]
migrpaths = [ {A3.300,A3.400}, {A3.400,A3.500}, {A3.500,A4.400}, {A4.400,A4.500} ]
END_PATH_CFG
EOF

# Bad inputs: random bytes, no "dm", cut inside TESTTBL's data, "../evil".
head -c 2048 /dev/urandom >random.tar
mkdir -p nodm && cp db300/config nodm/ && tar -cf nodm.tar -C nodm .
block=$(tar -tvR -f g300.tar 2>/dev/null | awk '/dm\/TESTTBL$/ {sub(/:$/, "", $2); print $2}')
head -c $(((block + 1) * 512 + 100)) g300.tar >cut.tar
mkdir -p ev/in && cp -r db300/. ev/in/ && echo evil >ev/evil
tar -P -cf evil.tar -C ev/in . ../evil
make_db nocfg A3.300 empty && rm nocfg/config && tar -cf nocfg.tar -C nocfg .

# ---- Running a case in a fresh directory "case": status, out, logfile.log.
run() {  # TITLE PROGRAM ARGS...
  title=$1
  case_failed=0
  shift
  cd "$work"
  rm -rf case && mkdir case && cd case
  cp ../t.cfg ../*.tar .
  "$@" >out 2>err
  status=$?
}
log_has() { grep -qF -- "$1" logfile.log || note "log without [$1]"; }
# The archive's entries, its config and its TESTTBL (b and s per record).
unpack() {  # ARCHIVE
  rm -rf got && mkdir got && tar -xf "$1" -C got 2>/dev/null || note "cannot unpack $1"
}
entries_are() {  # ARCHIVE ENTRY...
  local listing
  listing=$(tar -tf "$1" 2>/dev/null)
  shift
  for e in "$@"; do grep -qxF -- "$e" <<<"$listing" || note "archive without $e: $listing"; done
}
config_has() { grep -qxF -- "$1"$'\r' "$2/config" || note "$2/config without $1"; }
dump_is() {  # DIR B S
  local expected
  expected=$(printf 'b=%s s=%s\n' "$2" "$3" "$2" "$3" "$2" "$3")
  [ "$("$DUMP" "$1")" = "$expected" ] || note "dump of $1: $("$DUMP" "$1")"
}

# ---- The runs that succeed.
run "KT g300 to A3.500" "$KT" -in g300.tar -to A3.500 -cfg t.cfg
expect_status 0
[ "$(cat out)" = "Migration finished with code 0" ] || note "stdout [$(cat out)]"
expected="
Input database tar file name : g300.tar

Can't find CDE_FILE_PATH at configure file

************ Status Report *************
Conversion & consistency checking of the database is Completed 

Output database tar file name: dmMigrated.tar
The tool is exiting with status 0

$rule52
## End Time :
$rule52"
[ "$(sed -n '6,$p' logfile.log | sed 's/^## End Time :.*/## End Time :/')" = "$expected" ] ||
  note "log differs: $(sed -n '6,$p' logfile.log)"
entries_are dmMigrated.tar config dm/ dm/TESTTBL
unpack dmMigrated.tar
config_has version=A3.500 got
config_has "name=NoName_${build}_A3.300" got
dump_is got 2 3.5
done_case

for archive in p300.tar k300.tar; do
  run "KT $archive -out x.tar" "$KT" -in $archive -to A3.500 -out x.tar -cfg t.cfg
  expect_status 0
  [ -e dmMigrated.tar ] && note "wrote dmMigrated.tar"
  entries_are x.tar config dm/ dm/TESTTBL
  unpack x.tar
  config_has version=A3.500 got
  dump_is got 2 3.5
  done_case
done

run "KT g300 default target -trc" "$KT" -in g300.tar -trc -cfg t.cfg
expect_status 0
unpack dmMigrated.tar
config_has version=A4.500 got
dump_is got 4 4.5
grep -qF "Migrating from DB Version - A3.300 to DB Version - A4.500" trc.log || note "trc.log without the first hop"
[ "$(grep -c 'Migrating data for subsystem: TestDom' trc.log)" = 4 ] || note "not 4 steps in trc.log"
grep -qF "Migrating data for subsystem" logfile.log && note "progress lines in the log"
done_case

run "KT g400 check only" "$KT" -in g400.tar -to A3.400 -cfg t.cfg
expect_status 0
log_line "Consistency checking on the database is successful"
[ -e dmMigrated.tar ] && note "wrote an archive"
done_case

run "KT g440 cloning" "$KT" -in g440.tar -to A4.407 -cfg t.cfg
expect_status 0
log_line "Cloning database from version A4.400 to version A4.407"
log_line "$rule51"
unpack dmMigrated.tar
config_has version=A4.407 got
dump_is got 0 3.3
done_case

run "KT r4 -nt ntA" "$KT" -in r4.tar -to A4.407 -nt ntA -cfg t.cfg
expect_status 0
grep -qx "NT ntA" t.cfg || note "t.cfg without NT ntA"
unpack dmMigrated.tar
config_has "name=NoName_${build}_04.400" got
done_case

run "KT -cap" "$KT" -cap -cfg t.cfg -in g300.tar
expect_status 0
log_line "    TestDom             A3.300           A3.400"
log_line "Latest version of Data base supported by the tool: A4.500"
log_line "Interface Version of the tool: 1"
log_line "$rule57"
grep -qF "The tool is exiting" logfile.log && note "a footer"
[ -s out ] && note "stdout [$(cat out)]"
done_case

# The CDE archive: profiles unpacked, key material never written, the archive gone.
cd "$work" && mkdir stage cde_src
echo mg >stage/CDMG0001.txt && echo dt >stage/CDT10001.txt && echo secret >stage/key1
tar -cf cde_src/CDEA0001.tar -C stage .
run "KT CDE archive" true
cp -r ../cde_src cde && echo "CDE_FILE_PATH cde" >>t.cfg
"$KT" -in g300.tar -to A3.400 -cfg t.cfg >out 2>err
status=$?
expect_status 0
log_line "CDE_FILE_PATH at configure file is:cde"
log_line "==Got CDE tar file: cde/CDEA0001.tar"
log_line "==extractFromTarFile ok!"
[ "$(ls cde | tr '\n' ' ')" = "CDMG0001.txt CDT10001.txt " ] || note "cde holds $(ls cde)"
done_case

# ---- The runs that fail.
KELDO_TESTDOM_FAIL=step:3.5 run "KT a step fails" "$KT" -in g300.tar -to A3.500 -cfg t.cfg
expect_status 1
has_record "TestDom migration failed"
log_line "Migration failed"
log_line "The tool is exiting with status 1"
[ -e dmMigrated.tar ] && note "wrote an archive"
done_case

KELDO_TESTDOM_FAIL=check run "KT the check fails" "$KT" -in g300.tar -to A3.500 -cfg t.cfg
expect_status 2
has_record "TestDom consistency checking failed"
log_line "Consistency ckecking failed"
[ -e dmMigrated.tar ] && note "wrote an archive"
done_case

# ---- Bad inputs: status 3, the record, no final line, nothing left behind.
bad() {  # TITLE TEXT ARGS...
  local text=$2
  run "$1" "$KT" -cfg t.cfg "${@:3}"
  expect_status 3
  has_record "$text"
  grep -qF "Migration finished" out && note "a final line"
  ls dmMigrated.tar o.tar 2>/dev/null && note "an output archive"
  done_case
}
corrupt="Input Tarfile is corrupted, not able untar the file"
bad "random bytes" "$corrupt" -in random.tar
bad "no dm" "$corrupt" -in nodm.tar
bad "cut inside TESTTBL" "$corrupt" -in cut.tar
bad "../evil" "$corrupt" -in evil.tar
[ -e "$work/evil" ] || [ -n "$(find "$work/case" -name evil)" ] && note "evil written"
bad "-to A4.50" "Target version supplied (A4.50) has the wrong format must be like A4.500" -in g300.tar -to A4.50
bad "-to A9.900" "The TO database version A9.900 is not supported" -in g300.tar -to A9.900
bad "-from A3.400" "Version supplied (A3.400) and version of database(A3.300) are different" -in g300.tar -from A3.400
bad "no config" "The FROM database version empty is not supported" -in nocfg.tar
sed -i 's/{A4.400,A4.500} ]/{A4.400,A4.500}, {A3.400,A3.300} ]/' "$work/t.cfg"
bad "downward" "The TO version supplied (A3.300) is lower than FROM version supplied (A3.400)." -in g400.tar -to A3.300
records | grep -q Refusing && note "the text was not cut"
bad "-nt with A3.300" "Cannot Specify the tags -nt, -ext, -chain for R5.x i/p DB" -in g300.tar -nt x
# An output that cannot be made is refused at the start, before any work (status 10), as its other refusals are.
run "-out /nonexistent" "$KT" -cfg t.cfg -in g300.tar -to A3.500 -out /nonexistent/o.tar
expect_status 10
grep -qF " [ERROR] /nonexistent/o.tar : No such file or directory for -out." err || note "stderr: $(head -n 1 err)"
ls /nonexistent 2>/dev/null && note "a partial output"
done_case

# ---- Table files whose layout would give one field's bytes as another's:
# refused at the open with a persistency loss, status 3.
layout_db() {  # TAR DESCRIPTOR-CHANGE
  rm -rf ldb && mkdir -p ldb
  printf '%s\n' "config name=empty version=A3.300" "table TESTTBL dir=dm id=0x0400 max=10 level=1" \
    "field a uchar 1" "field b ulong 4" "field c short 2" "field s string 6" 'record 0 b=0 s="3.3"' "$2" end \
    >"$work/layout.txt"
  "$FIXTURE" make "$work/layout.txt" ldb/db >/dev/null || note "fixture $1"
  tar -cf "$1" -C ldb/db .
}
cd "$work"
layout_db overlap.tar "descriptor 3 offset=10"
layout_db twice.tar "descriptor 2 name=a"
layout_db unnamed.tar 'descriptor 1 name=""'
for c in overlap twice unnamed; do
  run "layout: $c" "$KT" -cfg t.cfg -in "$c.tar" -to A3.500
  expect_status 3
  has_record "Invalid file header(layout error)"
  has_record "pelo:"
  done_case
done

exit $fail
