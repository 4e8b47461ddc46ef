#!/usr/bin/env bash
# keldo_dump on containers made by dbfixture: the exact text of a two-table
# container, the TABLE filter, a GNU tar archive (same text, archive
# unchanged, no scratch left), broken archives and corrupt table files (exit
# 1, never a crash), the command line; on an archive made by keldo_fixture,
# stop signals and failures at chosen moments of the unpack, the dump and the
# removal, reached through the preloaded raise_at_call: nothing left.
# Usage: keldo_dump_test.sh KELDO_DUMP DBFIXTURE KELDO_FIXTURE RAISE_AT_CALL
set -u
. "$(dirname "$0")/../../../e2e/on_exit_lib.sh"
dump=$(realpath "$1")
dbfixture=$(realpath "$2")
fixture=$(realpath "$3")
raiser=$(realpath "$4")
command -v tar >/dev/null && tar --version 2>/dev/null | grep -q 'GNU tar' ||
  { echo "SKIP: GNU tar is not installed"; exit 77; }
fail=0
check() {  # check NAME STATUS [detail]
  if [ "$2" != 0 ]; then echo "FAIL $1${3:+: $3}"; fail=1; else echo "ok   $1"; fi
}
work=$(mktemp -d)
on_exit 'rm -rf "$work";'
cd "$work"
mkdir scratch
export TMPDIR=$work/scratch

# TBL_A: every number type at its limits, binary bytes in hex.
# TBL_B: a negative CH, texts with a backslash, a control byte, a byte above
# ASCII and a quote (patched in below: the fixture language has no quote in a
# text), a text filling its field, free slots 1 and 3 between used ones.
{
  echo 'config name=NODE1 version=A3.300'
  echo 'table TBL_B max=5'
  echo 'field count ulong 4'
  echo 'field neg char 1'
  echo 'field label string 8'
  printf 'record 0 count=7 neg=0xFE label="Q~a\\b\x01\xe9"\n'
  echo 'record 2 count=4000000000 neg=127 label="12345678"'
  echo 'record 4 count=0 neg=0x80'
  echo 'slots 6'
  echo 'end'
  echo 'table TBL_A max=1'
  echo 'field v ushort 2'
  echo 'field s short 2 init=3'
  echo 'field t long 4'
  echo 'field u uchar 1'
  echo 'field ui uint 4'
  echo 'field i int 4'
  echo 'field tm time 4'
  echo 'field bin binary 3'
  echo 'record 0 v=65535 s=0x8000 t=0xFFFFFFFF u=255 ui=0x80000000 i=0x80000000 tm=1700000000 bin="a\x"'
  echo 'end'
} >two.fix
"$dbfixture" make two.fix C >/dev/null
at=$(grep -obUa 'Q~' C/dm/TBL_B | cut -d: -f1)
printf '"' | dd of=C/dm/TBL_B bs=1 seek="$at" conv=notrunc status=none

expected='container version=A3.300 name=NODE1
table TBL_A max=1 reclen=36 first=368 records=1
fields v:US s:SH t:L u:UC ui:UI i:I tm:T bin:B3
rec 0 v=65535 s=-32768 t=-1 u=255 ui=2147483648 i=-2147483648 tm=1700000000 bin=0x615c78
table TBL_B max=5 reclen=24 first=208 records=3
fields count:UL neg:CH label:S8
rec 0 count=7 neg=-2 label="\"~a\\b\x01\xe9"
rec 2 count=4000000000 neg=127 label="12345678"
rec 4 count=0 neg=-128 label=""'
out=$("$dump" C); rc=$?
check "directory: exit 0" $rc
[ "$out" = "$expected" ]; check "directory: exact text" $? "$(diff <(echo "$expected") <(echo "$out"))"

out=$("$dump" C TBL_A); rc=$?
[ $rc = 0 ] && [ "$out" = "$(echo "$expected" | sed -n 1,4p)" ]; check "TABLE: only that table" $? "$rc $out"
# A table that is not there is a failure: said on standard error, nothing on standard output.
out=$("$dump" C TBL_X 2>err); rc=$?
[ $rc = 1 ] && [ -z "$out" ] && [ "$(cat err)" = "keldo_dump: C: no table TBL_X" ]
check "TABLE absent: no table on standard error, exit 1" $? "$rc [$out] $(cat err)"
out=$("$dump" C ../config 2>err); rc=$?
[ $rc = 1 ] && [ -z "$out" ] && [ "$(cat err)" = "keldo_dump: C: no table ../config" ]
check "TABLE is a name in dm/, not a path" $? "$rc [$out] $(cat err)"

tar -cf a.tar -C C .
sum=$(cksum <a.tar)
out=$("$dump" a.tar); rc=$?
[ $rc = 0 ] && [ "$out" = "$expected" ]; check "archive: same text as the directory" $? "$rc"
out=$("$dump" "$work/a.tar" TBL_B); rc=$?
[ $rc = 0 ] && [ "$out" = "$(echo "$expected" | sed -n '1p;5,$p')" ]; check "archive: TABLE" $? "$rc"
out=$("$dump" a.tar TBL_X 2>err); rc=$?
[ $rc = 1 ] && [ -z "$out" ] && [ "$(cat err)" = "keldo_dump: a.tar: no table TBL_X" ]
check "archive: TABLE absent, the archive named" $? "$rc [$out] $(cat err)"
[ "$(cksum <a.tar)" = "$sum" ]; check "archive unchanged" $?
[ -z "$(ls -A scratch)" ]; check "archive: no scratch left" $? "$(ls -A scratch)"

# Broken archives: cut inside a table's data, cut inside a header record, a
# file that is no archive.
size=$(stat -c %s a.tar)
head -c 3000 a.tar >cut_data.tar
head -c 2100 a.tar >cut_header.tar
head -c 1536 /dev/zero | tr '\0' 'x' >garbage.tar
for a in cut_data.tar cut_header.tar garbage.tar; do
  out=$("$dump" $a 2>err); rc=$?
  [ $rc = 1 ] && [ -z "$out" ] && grep -qx "keldo_dump: $a: broken archive" err; check "broken archive $a: exit 1" $? "$rc $(cat err)"
done
[ "$size" -gt 3000 ] && [ -z "$(ls -A scratch)" ]; check "broken archives: no scratch left" $? "$(ls -A scratch)"

# Corrupt table files, one table each; the reason names the file.
corrupt() {  # corrupt NAME LINE... : a table T with one record, then LINEs
  {
    echo 'config version=A3.300'
    echo 'table T max=2'
    echo 'field a ulong 4'
    echo 'field b string 6'
    echo 'record 1 a=1 b="x"'
    for line in "${@:2}"; do echo "$line"; done
    echo 'end'
  } >"$1.fix"
  rm -rf "$1"
  "$dbfixture" make "$1.fix" "$1" >/dev/null
}
cases=(
  "short_header|truncate 40|file too short for its header"
  "cut_descriptors|truncate 100|file too short for its descriptors"
  "magic|header magic=0xBEAFBEAE|bad magic number"
  "reclen_zero|header reclen=0|inconsistent header: reclen=0"
  "first_beyond|header first=1008|file too short for its descriptors"
  "first_huge|header first=0xFFFFFFF0|inconsistent header: first="
  "first_unaligned|header first=150|inconsistent header: first=150"
  "first_small|header first=16|inconsistent header: first=16"
  "type|descriptor 1 type=11|bad type 11"
  "length|descriptor 1 length=2|bad length 2"
  "offset|descriptor 2 offset=0xFFF0|bad offset"
  "hidden|descriptor 0 name=xx|is not __oi__"
  "reclen_cut|header reclen=12|bad offset"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name line reason <<<"$c"
  corrupt "$name" "$line"
  out=$("$dump" "$name" 2>err); rc=$?
  [ $rc = 1 ] && [ -z "$out" ] && grep -qF "$name/dm/T: " err && grep -qF "$reason" err
  check "corrupt $name: exit 1" $? "$rc $(cat err)"
done

# A trailing piece shorter than a slot is no slot; the slot before it stays.
corrupt tail "slots 3" "truncate $((176 + 2 * 20 + 5))"
out=$("$dump" tail T); rc=$?
[ $rc = 0 ] && [ "$out" = 'container version=A3.300 name=NO_NAME
table T max=2 reclen=20 first=176 records=1
fields a:UL b:S6
rec 1 a=1 b="x"' ]; check "trailing piece ignored" $? "$rc $out"

# Tables of dmprot/ and dmrdonly/ follow those of dm/, each folder named
# once; a stored name "empty" reads as the engine reads it; an archive with
# the container in a sub-directory is found as keldo finds it.
{
  echo 'config name=empty version=A3.300'
  echo 'table P dir=dmprot max=1'
  echo 'field p ulong 4'
  echo 'record 0 p=5'
  echo 'end'
  echo 'table D max=1'
  echo 'field d ulong 4'
  echo 'end'
  echo 'table R dir=dmrdonly max=1'
  echo 'field r uchar 1'
  echo 'end'
} >folders.fix
mkdir -p F/sub && "$dbfixture" make folders.fix F/sub/C >/dev/null
tar -cf f.tar -C F .
out=$("$dump" f.tar); rc=$?
lines=$(echo "$out" | grep -E '^(container|table|folder|rec)' | sed 's/ max=.*//')
[ $rc = 0 ] && [ "$lines" = 'container version=A3.300 name=NO_NAME
table D
folder dmprot
table P
rec 0 p=5
folder dmrdonly
table R' ]; check "dmprot/, dmrdonly/, NO_NAME, a container below a sub-directory" $? "$rc $out"
out=$("$dump" F/sub/C dmprot/P | head -n 3 | sed 's/ max=.*//'); rc=$?
[ $rc = 0 ] && [ "$out" = "$(echo "$lines" | sed -n '1p;3,4p')" ]; check "TABLE dmprot/P" $? "$rc $out"
nuls=$(tar -tvR -f f.tar 2>/dev/null | awk '/Block of NULs/ { sub(/:$/, "", $2); print $2 }')
head -c $((nuls * 512)) f.tar >cut.tar
"$dump" cut.tar >/dev/null 2>&1; check "archive without its end record: exit 1" $(($? != 1))

# Stops and failures on an archive of a few tables: each row runs keldo_dump
# with a TMPDIR of its own, which must be empty afterwards, and nothing on
# standard output. A row: title | status | archive | what the preloaded
# raise_at_call does, at which call, name and count (a signal right after the
# call, or its error instead) | a file-size limit in KiB. The moments: the
# archive's open follows the scratch directory's making, the reader makes
# "dm/TB" at its first open, the dump reads it at its second, and the removal
# opens "dm" at its third (the reader and the dump opened it before).
{
  echo 'container version=A3.300 name=N1'
  echo 'table TA max=4 fields=a:UL,b:S8'
  echo 'rec a=1 b="x"'
  echo 'table TB max=4 fields=a:UL'
  echo 'rec a=2'
  echo 'table TC max=400 fields=a:UL'
  echo 'recs 300'
} >few.fixture
"$fixture" few.fixture few.tar >/dev/null
records=$(($(stat -c %s few.tar) / 512))
head -c $((records / 2 * 512)) few.tar >few_cut.tar
rows=(
  "SIGINT, the scratch directory just made|130|few.tar|SIGINT open few.tar 1|"
  "SIGINT while it unpacks|130|few.tar|SIGINT open TB 1|"
  "SIGTERM while it unpacks|143|few.tar|SIGTERM open TB 1|"
  "SIGHUP while it unpacks|129|few.tar|SIGHUP open TB 1|"
  "SIGQUIT while it unpacks|131|few.tar|SIGQUIT open TB 1|"
  "SIGTERM while it dumps|143|few.tar|SIGTERM open TB 2|"
  "SIGINT while it removes the scratch directory|130|few.tar|SIGINT open dm 3|"
  "truncated archive|1|few_cut.tar||"
  "full TMPDIR: the host's reason, not the archive's|1|few.tar|ENOSPC write TB 1||few.tar: dm/TB: No space left on device"
  "file-size limit below a table's size|1|few.tar||2|few.tar: dm/TC: File too large"
)
for row in "${rows[@]}"; do
  IFS='|' read -r title want archive raise kib reason <<<"$row"
  mkdir tmp_row
  vars=(TMPDIR="$work/tmp_row")
  moment=
  if [ -n "$raise" ]; then
    read -r what at name nth <<<"$raise"
    # In the sanitizer build the program carries AddressSanitizer, which wants its runtime first: the
    # preload only wraps a few calls and hands them on, whatever comes after it.
    vars+=(LD_PRELOAD="$raiser" KELDO_RAISE="$what" KELDO_RAISE_AT="$at" KELDO_RAISE_NAME="$name" KELDO_RAISE_NTH="$nth"
      ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0")
    moment="raise_at_call: $what at $at $nth of $name in process"
  fi
  said="keldo_dump: ${reason:-$archive: broken archive}"
  [ "$want" -gt 128 ] && said="keldo_dump: ended by signal $((want - 128))"
  ( [ -z "$kib" ] || ulimit -f "$kib"; exec env "${vars[@]}" "$dump" "$archive" >out 2>err ); rc=$?
  [ $rc = "$want" ] && [ ! -s out ] && grep -qxF "$said" err && { [ -z "$moment" ] || grep -qF "$moment" err; } &&
    [ -z "$(ls -A tmp_row)" ]
  check "$title: status $want, nothing left" $? "$rc $(cat err) left: $(ls -A tmp_row)"
  rm -rf tmp_row
done

# A read the host refuses, at each call of its kind in turn, during the
# unpack, the dump or the removal, and a read that ends early (a file that
# ended before the size the host gave it, EOF): the dump is whole (status 0),
# or the program fails (status 1) and says so; nothing is left in TMPDIR
# either way, a removal the host failed once being tried again.
whole=$("$dump" few.tar)
for fault in list:EIO open:EIO stat:EIO read:EIO read:EOF; do
  kind=${fault%:*} error=${fault#*:}
  calls=0
  for ((n = 1; n < 500; ++n)); do
    mkdir tmp_row
    TMPDIR="$work/tmp_row" LD_PRELOAD="$raiser" KELDO_RAISE=$error KELDO_RAISE_AT=$kind KELDO_RAISE_NAME='*' \
      KELDO_RAISE_NTH=$n ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" "$dump" few.tar >out 2>err
    rc=$?
    left=$(ls -A tmp_row)
    rm -rf tmp_row
    grep -qF "raise_at_call: $error at $kind $n " err || break
    calls=$n
    if { [ $rc = 0 ] && [ "$(cat out)" = "$whole" ]; } || { [ $rc = 1 ] && grep -q '^keldo_dump: ' err; }; then
      [ -z "$left" ]
    else
      false
    fi || check "$error at $kind $n: whole or failed, nothing left" 1 "$rc $(head -c 200 err) left: $left"
  done
  [ "$calls" -gt 0 ]
  check "$error at each of the $calls ${kind} calls: whole or failed, nothing left" $?
done

# Under a limit of open descriptors that leaves one, two or three free
# (ulimit -n 4 to 6) the unpack or the dump fails, naming why, and the
# scratch directory still goes: its removal takes one descriptor at a time
# where the usual one cannot get its own. Descriptors the test inherited
# (from ctest) are closed first, so that the limit leaves what it says.
only_standard_fds() {
  local me n
  read -r me _ </proc/self/stat  # this subshell's own number (BASHPID may read its parent's)
  for n in $(ls /proc/$me/fd); do
    [ "$n" -gt 2 ] && eval "exec $n>&-"
  done
  return 0
}
# In the sanitizer build the run-time's own descriptors leave the program none of these (the rows
# run in every other build).
limits="4 5 6"
[ -n "${KELDO_SANITIZED:-}" ] && limits=""
for limit in $limits; do
  mkdir tmp_row
  (only_standard_fds && ulimit -n $limit && TMPDIR="$work/tmp_row" exec "$dump" few.tar) >out 2>err
  rc=$?
  [ $rc = 1 ] && grep -qF "Too many open files" err && [ -z "$(ls -A tmp_row)" ]
  check "ulimit -n $limit: status 1, the reason, nothing left" $? "$rc $(head -c 200 err) left: $(ls -A tmp_row)"
  rm -rf tmp_row
done

# Inputs that are no container, and the command line.
mkdir empty
"$dump" empty >/dev/null 2>&1; check "directory without config: exit 1" $(($? != 1))
"$dump" missing >/dev/null 2>&1; check "missing input: exit 1" $(($? != 1))
# A FIFO at "config" is refused, never waited on (the time-out only ends a
# hang).
mkdir -p fifo/dm && mkfifo fifo/config
timeout -s KILL 20 "$dump" fifo >/dev/null 2>err; rc=$?
[ $rc = 1 ] && grep -qF "fifo/config" err; check "config a FIFO: exit 1" $? "$rc $(cat err)"
"$dump" >/dev/null 2>&1; check "no argument: exit 2" $(($? != 2))
"$dump" C T x >/dev/null 2>&1; check "three arguments: exit 2" $(($? != 2))
exit $fail
