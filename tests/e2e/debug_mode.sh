#!/usr/bin/env bash
# The debug mode (-dbg) on the real binary: a console session read from a
# here-document, the DML and XML exports, GNU tar and xmllint reading what
# it writes, refusals that keep the session, and the bad inputs that end it.
# Arguments: keldo, keldo_fixture, keldo_dump, the version text, the build number.
set -u
keldo=$1
fixture=$2
dump=$3
version_text=$4
build_number=$5
log_file=logfile.log
here=$(cd "$(dirname "$0")" && pwd)
. "$here/case_lib.sh"

K=$work/keldo
ln -s "$keldo" "$K"
printf 'container version=A4.500 name=DBG\ntable T0 max=10 fields=n:UL,t:S6\nrec n=7 t="xy"\n' >g.desc
"$fixture" g.desc g.tar >/dev/null || { echo "FAIL fixture"; exit 1; }

# A case directory of its own holding the input archive.
start_case() {
  title=$1
  case_failed=0
  rm -rf "$work/case" && mkdir "$work/case" && cd "$work/case" && cp "${2:-$work/g.tar}" g.tar
}
# dbg ARGS...: standard input from the file "in"; standard output to "out".
dbg() {
  "$K" -dbg "$@" <in >out 2>err
  status=$?
}
no_base() {
  local left
  left=$(ls -d baseDir_* 2>/dev/null)
  [ -z "$left" ] || note "left behind: $left"
}
finish_case() { no_base; done_case; cd "$work"; }
out_has() { grep -qF -- "$1" out || note "output without [$1]: $(tail -c 300 out)"; }
out_lacks() { grep -qF -- "$1" out && note "output with [$1]"; }
# The output from the first prompt on, line ends shown.
console() { tr '\r' '~' <out; }

# ---- Session 1 ----
start_case "session 1"
cat >in <<'EOF'
help
dm
pt
foo
dm_create_table (TableName=T, MaxNbrRecords=100, Persistency=disk, (FieldName=a, FieldType=UNSIGNED_INT, FieldLength=4, FieldInit=1), (FieldName=s, FieldType=STRING, FieldLength=8));
dm_select_table (TableName=T); dm_add_record (a=5, s="ab");
pt T
table2dml T.dml T
EXIT
exit
dm pt T0
EOF
dbg -in g.tar
expect_status 0
printf '%b' "\nOffline database migration tool(Version: $version_text Build: $build_number)\n\r" \
  "-------------------------------------------------\n\r" \
  "Debug window to view and modify the database.\n\rType exit to exit from the debug shell hierarchy. \n\n\r>" \
  "Following topics are available :\n\rdm          \n\r\n\r>dm>No argument given for pt\n\rdm>" \
  "Command foo not supported\n\rdm>dm>dm>__oi__ : N\n\ra : 5\n\rs : ab\n\r__sc__ : N\n\r*************************\n\rdm>" \
  "dml file T.dml generated\n\rdm>Command EXIT not supported\n\rdm>>" \
  "__oi__ : N\n\rn : 7\n\rt : xy\n\r__sc__ : N\n\r*************************\n\r>Migration finished with code 0\n" >expected
sed -E 's/(__oi__|__sc__) : [0-9]+/\1 : N/g' out | cmp -s - expected || note "console differs: $(console)"
[ "$(sha256sum <T.dml | cut -d' ' -f1)" = 8e68fa71357eae6bfb6824ffe2c05c009622f4d3a52e4aaf69f01458aff16b66 ] ||
  note "T.dml differs"
[ "$(tar tf dmModified.tar 2>/dev/null | grep -E '^(config|dm/T0|dm/T)$' | sort | tr '\n' ' ')" = "config dm/T dm/T0 " ] ||
  note "archive lists $(tar tf dmModified.tar | tr '\n' ' ')"
"$dump" dmModified.tar >dump 2>&1 || note "keldo_dump failed: $(cat dump)"
grep -qxF "container version=A4.500 name=DBG" dump || note "dump: $(head -n1 dump)"
grep -qF 'rec 0 a=5 s="ab"' dump || note "no record of T: $(cat dump)"
grep -qF 'rec 0 n=7 t="xy"' dump || note "T0 changed: $(cat dump)"
log_line "The output tar file created with name dmModified.tar"
grep -q "ERROR RECORD" logfile.log && note "error record in the log"
cp dmModified.tar "$work/withT.tar"
finish_case

# ---- Further sessions on the archive holding T ----
start_case "help dm" "$work/withT.tar"
printf 'help dm\n' >in
dbg -in g.tar
expect_status 0
out_has "Data management subsystem (4300.3.5) "
grep -qF "$(printf 'retrieve the directories which are redundant\n\r>')" out || note "help block end: $(console)"
finish_case

start_case "table2xml" "$work/withT.tar"
mkdir data
printf 'dm table2xml T\n' >in
dbg -in g.tar
out_has "xml file T generated"
[ "$(sha256sum T data/T | cut -d' ' -f1 | tr '\n' ' ')" = \
  "68a88d1f61a923fcb0a777ca35b2c7b00e7f0f167c6773f374cb3b59220ff970 47b169ba1ef8441231293e75b3e42953de27081a95c5493323c5b97327c05943 " ] ||
  note "xml files differ"
finish_case

start_case "table2xml without data" "$work/withT.tar"
printf 'dm table2xml T\n' >in
dbg -in g.tar
out_has "Unable to open the file :data/T"
out_lacks "generated"
finish_case

letters=$(printf 'q%.0s' $(seq 110))
start_case "db2xml" "$work/withT.tar"
{
  echo "dm dm_create_table (TableName=E, MaxNbrRecords=9, Persistency=disk, (FieldName=s, FieldType=STRING, FieldLength=8), (FieldName=c, FieldType=CHAR), (FieldName=l, FieldType=STRING, FieldLength=110));"
  echo "dm dm_select_table (TableName=E); dm_add_record (s=\"a<b\", c=0, l=\"$letters\"); dm_add_record (s=\"a&b\", c=60); dm_add_record (s=\"x>y\", c=32);"
  echo "dm db2xml"
} >in
dbg -in g.tar
cp dmModified.tar "$work/withE.tar"
cp dmModified.tar g.tar
mkdir -p xml/data && : >xml/data/old
printf 'dm db2xml\n' >in
dbg -in g.tar
out_has "xml database generated"
find xml -type f -exec xmllint --noout {} + || note "xmllint refused a file"
for part in '<value>"a&lt;b"</value>' '<value>0x6126620000000000</value>' '<value>0x0</value>' \
  '<value>&lt;</value>' '<value> </value>'; do
  grep -qF -- "$part" xml/data/E || note "xml/data/E without $part"
done
grep -qxF "$(printf '\r          <value>"%s"</value>' "$letters")" xml/data/E || note "long line of xml/data/E"
[ "$(grep -o '<dbName>[A-Z0-9]*</dbName>' xml/database.xml | tr '\n' ' ')" = \
  "<dbName>T0</dbName> <dbName>T</dbName> <dbName>E</dbName> " ] || note "database.xml order"
[ -e xml/data/old ] && note "xml/data/old still there"
finish_case

# A file of the session in "xml" by another name: the directory stays whole.
start_case "db2xml beside a hard link of the input" "$work/withT.tar"
mkdir -p xml/data && : >xml/data/old && ln g.tar xml/data/input.tar && cp g.tar input.copy
printf 'dm db2xml\n' >in
dbg -in g.tar
expect_status 0
out_has "Unable to clean the directory :xml: it holds the input database"
out_lacks "xml database generated"
[ -e xml/data/old ] || note "xml/data/old removed"
cmp -s xml/data/input.tar input.copy || note "the input's link in xml removed or changed"
finish_case

start_case "dml round trip" "$work/withE.tar"
{
  echo "dm dm_select_table (TableName=E); dm_add_record (s=0x6122620d, c=39);"
  echo "dm table2dml E.dml E"
  echo "dm loaddml E.dml"
  echo "dm table2dml E2.dml E"
} >in
dbg -in g.tar
out_has "file E.dml parsed successfully"
cmp -s E.dml E2.dml || note "E.dml and E2.dml differ"
finish_case

start_case "loaddml line numbers" "$work/withT.tar"
printf 'dm_select_table (TableName=T);\n\rdm_sync;\n\r' >bad.dml
printf 'dm loaddml bad.dml\n' >in
dbg -in g.tar
out_has "Line 2:unknown command"
finish_case

start_case "held delete" "$work/withT.tar"
printf 'dm_delete_table (TableName=T);\n\rdm_create_table (TableName=T, MaxNbrRecords=5, Persistency=disk, (FieldName=abcdefgh));\n\r' >h.dml
printf 'dm loaddml h.dml\ndm pt T\n' >in
dbg -in g.tar
out_has "Line 2:invalid field length"
out_has "a : 5"
finish_case

start_case "refusals" "$work/withT.tar"
{
  echo "dm loaddml $(printf 'w%.0s' $(seq 256))"
  echo "dm dm_table_lock 77 0"
  echo "dm renDataStruct T 9x"
  echo "dm dbVer nowhere"
  echo "dm dm_create_table (TableName=ABCDEFGHIJKLMN, MaxNbrRecords=5, Persistency=disk, (FieldName=x));"
  echo "dm dm_create_table (TableName=\"../evil\", MaxNbrRecords=5, Persistency=disk, (FieldName=x));"
  echo "dm dm_select_table (TableName=T); dm_add_record (a=-5);"
  echo "dm pt T"
} >in
dbg -in g.tar
expect_status 0
for m in "Wrong argument given for loaddml" "tableId=0x4d does not exist." "Rename failed: 0x35016" \
  "Unable to read the version" "invalid table name length" "invalid table name" "number expected" "a : 5"; do
  out_has "$m"
done
[ -e nowhere ] && note "dbVer made a container"
find . -name evil | grep -q . && note "evil written"
grep -q "ERROR RECORD" logfile.log && note "error record in the log"
finish_case

# A release-4 container path stamps its version.
start_case "version from the path"
mkdir -p src/data/4.5.0.0 && tar xf g.tar -C src/data/4.5.0.0 && tar cf v.tar -C src data
printf 'exit\n' >in
dbg -in v.tar
expect_status 0
"$dump" dmModified.tar | grep -qxF "container version=04.500 name=4.5.0.0_db" || note "stamp: $("$dump" dmModified.tar | head -n1)"
finish_case

# A line of 900 characters is refused whole; one of 800 is a line.
start_case "long line"
printf '%s\n' "$(printf 'x%.0s' $(seq 900))" "$(printf 'y%.0s' $(seq 800))" >in
dbg -in g.tar
out_has "Line refused: a console line holds at most 800 characters"
[ "$(grep -o 'No such module registered' out | wc -l)" = 1 ] || note "one line expected: $(console | head -c 300)"
grep -qF "$(printf 'y%.0s' $(seq 800)): No such module" out || note "the line of 800"
finish_case

# ---- Bad inputs: status 3 by the record of line 225 ----
bad_input() {
  start_case "$1" "$2"
  printf 'exit\n' >in
  dbg -in g.tar
  expect_status 3
  grep -q "Migration finished" out && note "claims to have finished"
  out_lacks "Offline database migration tool"
  has_record "Input Tarfile is corrupted, not able to untar."
  find "$work" -name evil | grep -q . && note "evil written"
  finish_case
}
head -c 2048 /dev/urandom >"$work/random.tar"
bad_input "random bytes" "$work/random.tar"
mkdir -p "$work/nodm/x" && echo a >"$work/nodm/x/f" && tar cf "$work/nodm.tar" -C "$work/nodm" x
bad_input "no dm" "$work/nodm.tar"
mkdir -p "$work/ev/a" && echo e >"$work/ev/evil" && (cd "$work/ev/a" && tar cf "$work/evil.tar" -P ../evil) && rm -rf "$work/ev"
bad_input "dot-dot" "$work/evil.tar"

start_case "no -in"
printf 'exit\n' >in
dbg
expect_status 10
[ "$(head -n1 err)" = " [ERROR] Mandatory parameter -in not specified" ] || note "$(head -n1 err)"
finish_case

# Refused before the session opens, not after its work: status 10.
start_case "unwritable output"
printf 'exit\n' >in
dbg -in g.tar -out /nonexistent/o.tar
expect_status 10
grep -qF " [ERROR] /nonexistent/o.tar : No such file or directory for -out." err || note "stderr: $(head -n 1 err)"
grep -q "Offline database migration tool" out && note "the session opened"
[ -e /nonexistent/o.tar ] && note "o.tar made"
finish_case

# ---- A signal ends the session at once ----
# At once: while its standard input is still open, the holder keeping it so
# far longer than any session takes to end, and than the wait for its
# prompt (and ending a session that hangs).
start_case "interrupt"
mkfifo fifo
sleep "$run_limit" 3>fifo &
holder=$!
# A script's background job starts with SIGINT ignored, which keldo keeps: here it is at its default.
env --default-signal=INT "$K" -dbg -in g.tar <fifo >out 2>err &
pid=$!
prompted() { grep -q "Type exit" out 2>/dev/null; }
wait_until "$pid" prompted || note "no prompt: $(head -c 300 err)"
kill -INT $pid
wait $pid
status=$?
kill -0 $holder 2>/dev/null || note "ended only when its input did"
kill $holder 2>/dev/null
expect_status 3
grep -qF "Stray Handler 2" err || note "stderr: $(cat err)"
has_record "STRAY SIGNAL"
grep -q "SIGN" logfile.log || note "no user SIGN"
[ -e dmModified.tar ] && note "archive written"
no_leftovers
finish_case

exit $fail
