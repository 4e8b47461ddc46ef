#!/usr/bin/env bash
# Sound failures of the debug console on the real binary, one row a case:
# what the operator types, the status, what the output, standard error or
# the log must (+) or must not (-) hold, which files must (+) or must not (-)
# exist afterwards, and the records of table T in the output archive. Then
# the two SQL rules kept on purpose, and the round trip of every field type
# at its extremes through both exports.
# Arguments: keldo, keldo_fixture, keldo_dump.
set -u
keldo=$1
fixture=$2
dump=$3
log_file=logfile.log
here=$(cd "$(dirname "$0")" && pwd)
. "$here/case_lib.sh"

K=$work/keldo
ln -s "$keldo" "$K"
# T: one record of every width the console stores.
cat >g.desc <<'EOF'
container version=A4.500 name=DBG
table T max=10 fields=id:UL,v:US,c:UC,s:S4
rec id=1 v=2 c=3 s="ab"
EOF
"$fixture" g.desc g.tar >/dev/null || { echo "FAIL fixture"; exit 1; }
original='rec 0 id=1 v=2 c=3 s="ab"'
# A script of unmatched characters, echoed one by one to standard output.
head -c 200000 /dev/zero | tr '\0' '@' >"$work/echo.sql"
# Enough console output to fill any pipe many times over.
for _ in $(seq 1500); do echo "help dm"; done >"$work/helps"

# The rows' checks: out+T out-T err+T err-T log+T (texts), once:T (exactly one
# line of standard error holds T), file+N file-N (files of the case
# directory), dump+T dump-T (keldo_dump of the output archive, table T).
check() {
  local what sign arg
  what=${1%%[-+:]*}
  sign=${1:${#what}:1}
  arg=${1:${#what}+1}
  case "$what$sign" in
    out+ | err+ | log+) grep -qF -- "$arg" "${what/log/$log_file}" || note "$what without [$arg]: $(tail -c 300 "${what/log/$log_file}" | tr '\r\0' '~.')" ;;
    out- | err- | log-) grep -qF -- "$arg" "${what/log/$log_file}" && note "$what with [$arg]" ;;
    once:) [ "$(grep -cF -- "$arg" err)" = 1 ] || note "[$arg] $(grep -cF -- "$arg" err) times on standard error" ;;
    file+) [ -e "$arg" ] || note "no file $arg" ;;
    file-) [ -e "$arg" ] && note "file $arg exists" ;;
    dump+) grep -qxF -- "$arg" dump || note "T without [$arg]: $(grep '^rec' dump)" ;;
    dump-) grep -qF -- "$arg" dump && note "T with [$arg]" ;;
    *) note "bad check $1" ;;
  esac
}

# row TITLE STATUS INPUT CHECK...: INPUT (printf escapes; "<FILE" takes the
# file, "|INPUT" runs with standard output closed after 100 bytes) on the
# standard input of keldo -dbg -in g.tar, with a bound on its time.
row() {
  title=$1
  case_failed=0
  local want=$2 input=$3
  shift 3
  rm -rf "$work/case" && mkdir "$work/case" && cd "$work/case" && cp "$work/g.tar" . && cp "$work/echo.sql" .
  local pipe=0
  [ "${input:0:1}" = "|" ] && pipe=1 && input=${input:1}
  if [ "${input:0:1}" = "<" ]; then cp "${input:1}" in; else printf '%b' "$input" >in; fi
  if [ "$pipe" = 1 ]; then
    timeout 60 "$K" -dbg -in g.tar <in 2>err | head -c 100 >out
    status=${PIPESTATUS[0]}
  else
    timeout 60 "$K" -dbg -in g.tar <in >out 2>err
    status=$?
  fi
  expect_status "$want"
  : >dump
  [ -e dmModified.tar ] && "$dump" dmModified.tar T >dump 2>&1
  for c in "$@"; do check "$c"; done
  local left
  left=$(ls -d baseDir_* 2>/dev/null)
  [ -z "$left" ] || note "left behind: $left"
  done_case
  cd "$work"
}

# ---- Exit after tracing to a file ----
row "file trace, then exit" 0 'dm\ntrf 1\nexit\nexit\n' \
  "out+Migration finished with code 0" "err-Stray Handler" "file+dmModified.tar" "dump+$original"

# ---- Changes the sync before the archive could not write end the session
# with no archive; writing enabled again, they are in it ----
disabled='dm diskWrite disable\ndm dm_select_table (TableName=T); dm_add_record (id=7);\n'
row "changes left in the cache" 3 "${disabled}exit\n" \
  "out+Unable to write the session's changes: 1 changed records not written: writing access to disk disabled" \
  "log+Unable to write the session's changes to the table" "log+The tool is exiting with status 3" \
  "file-dmModified.tar"
row "changes written once enabled again" 0 "${disabled}dm diskWrite enable\nexit\n" "dump+rec 1 id=7 v=65535 c=255 s=\"\\xff\\xff\\xff\\xff\""

# ---- Scripts that are no regular file; a closed standard output ends the
# session at once, with no archive ----
row "loadsql of a device" 0 'dm\nloadsql /dev/zero\nexit\nexit\n' \
  "out+Unable to open the file :/dev/zero: not a regular file" "file+dmModified.tar"
row "loaddml of a device" 0 'dm\nloaddml /dev/zero\nexit\nexit\n' \
  "out+Unable to open the file :/dev/zero: not a regular file" "file+dmModified.tar"
row "loadsql of a directory" 0 'dm loadsql .\n' "out+Unable to open the file :.: not a regular file"
row "help to a closed standard output" 3 "|<$work/helps" \
  "err-Stray Handler" "once:keldo: standard output: Broken pipe" "file-dmModified.tar" \
  "log+Unable to write the console output" "log+The tool is exiting with status 3"
row "script echo to a closed standard output" 3 '|dm loadsql echo.sql\nexit\n' \
  "err-Stray Handler" "once:keldo: standard output: Broken pipe" "file-dmModified.tar"

# ---- A script that cannot be opened ----
row "loadsql of a missing file" 0 'dm loadsql nosuch.sql\n' \
  "out+Unable to open the file :nosuch.sql: No such file or directory" "file+dmModified.tar"
row "loaddml of a missing file" 0 'dm loaddml nosuch.dml\n' \
  "out+Unable to open the file :nosuch.dml: No such file or directory"

# ---- Failed statements leave no record behind, and change nothing ----
row "add with a word for a number" 0 'dm dm_select_table (TableName=T); dm_add_record (id=abc);\n' \
  "out+number expected" "dump+$original" "dump-rec 1 "
row "add that fails at its end" 0 'dm dm_select_table (TableName=T); dm_add_record (id=9, v=1)\n' \
  "out+Unexpected end reached" "dump+$original" "dump-rec 1 "
row "change with a word for a number" 0 'dm dm_select_table (TableName=T); dm_change_record (v=9, id=abc);\n' \
  "out+number expected" "dump+$original"

# ---- Values that do not fit ----
row "DML 16-bit value too big" 0 'dm dm_select_table (TableName=T); dm_add_record (v=70000);\n' \
  "out+value out of range" "dump+$original" "dump-rec 1 "
row "DML 8-bit value too big" 0 'dm dm_select_table (TableName=T); dm_add_record (c=256);\n' \
  "out+value out of range" "dump-rec 1 "
row "DML change to a value too big" 0 'dm dm_select_table (TableName=T); dm_change_record (v=65536);\n' \
  "out+value out of range" "dump+$original"
row "DML number above 2^32-1" 0 'dm dm_select_table (TableName=T); dm_add_record (id=4294967296);\n' \
  "out+value out of range" "dump-rec 1 "
row "DML hex number above 2^32-1" 0 'dm dm_select_table (TableName=T); dm_add_record (id=0x100000000);\n' \
  "out+value out of range" "dump-rec 1 "
row "DML string too long" 0 'dm dm_select_table (TableName=T); dm_add_record (s="abcde");\n' \
  "out+value out of range" "dump-rec 1 "
row "DML extremes that fit" 0 \
  'dm dm_select_table (TableName=T); dm_add_record (id=4294967295, v=65535, c=255, s="abcd");\n' \
  "dump+rec 1 id=4294967295 v=65535 c=255 s=\"abcd\""
printf "INSERT INTO T VALUES(5,70000,1,'x');\nINSERT INTO T VALUES(4294967296,1,1,'x');\nINSERT INTO T VALUES(6,1,-129,'x');\n" >"$work/range.sql"
row "SQL values that fit no way" 0 "dm loadsql $work/range.sql\n" \
  "out+SQL error: value out of range for T.v" "out+SQL error: value out of range for T.id" \
  "out+SQL error: value out of range for T.c" "dump+$original" "dump-rec 1 "
printf "INSERT INTO T VALUES(4294967295,-1,-128,'abcd');\n" >"$work/fits.sql"
row "SQL extremes that fit" 0 "dm loadsql $work/fits.sql\n" "dump+rec 1 id=4294967295 v=65535 c=128 s=\"abcd\""

# ---- Kept on purpose: a WHERE text names the whole field ----
printf "INSERT INTO T VALUES(2,2,2,'abc');\nDELETE FROM T WHERE s='ab';\n" >"$work/where.sql"
row "WHERE text matches the whole field" 0 "dm loadsql $work/where.sql\n" \
  "out+nbr of records removed :1" "dump-s=\"ab\"" "dump+rec 1 id=2 v=2 c=2 s=\"abc\""

# ---- Round trip: every type at its extremes through both exports ----
title="round trip"
case_failed=0
rm -rf "$work/case" && mkdir "$work/case" && cd "$work/case" && cp "$work/g.tar" .
cat >in <<'EOF'
dm dm_create_table (TableName=X, MaxNbrRecords=10, Persistency=disk, (FieldName=uc, FieldType=UNSIGNED_CHAR, FieldLength=1), (FieldName=ch, FieldType=CHAR, FieldLength=1), (FieldName=us, FieldType=UNSIGNED_SHORT, FieldLength=2), (FieldName=sh, FieldType=SHORT, FieldLength=2), (FieldName=ui, FieldType=UNSIGNED_INT, FieldLength=4), (FieldName=si, FieldType=INT, FieldLength=4), (FieldName=ul, FieldType=UNSIGNED_LONG, FieldLength=4), (FieldName=sl, FieldType=LONG, FieldLength=4), (FieldName=tm, FieldType=TIME, FieldLength=4), (FieldName=st, FieldType=STRING, FieldLength=6));
dm dm_select_table (TableName=X); dm_add_record (uc=0, ch=0, us=0, sh=0, ui=0, si=0, ul=0, sl=0, tm=0, st="");
dm dm_select_table (TableName=X); dm_add_record (uc=255, ch=127, us=65535, sh=32767, ui=4294967295, si=2147483647, ul=4294967295, sl=2147483647, tm=4294967295, st="abcdef");
dm dm_select_table (TableName=X); dm_add_record (uc=128, ch=255, us=32768, sh=65535, ui=2147483648, si=4294967295, ul=2147483648, sl=4294967295, tm=1, st=0x00ff7f800a22);
dm dm_select_table (TableName=X); dm_add_record (ch=128, sh=32768, si=2147483648, sl=2147483648, st="a'b");
dm table2dml x.dml X
dm table2sql x.sql X dm
EOF
"$K" -dbg -in g.tar <in >out 2>err
status=$?
expect_status 0
# The values of the user fields; the engine's own "__oi__" and "__sc__" may differ.
user_values() { "$dump" dmModified.tar X | grep '^rec' | sed -E 's/ (__oi__|__sc__)=[^ ]*//g'; }
user_values >before
[ "$(grep -c '^rec' before)" = 4 ] || note "X holds $(grep -c '^rec' before) records: $(cat before) $(tail -c 300 out)"
cp dmModified.tar x.tar
for load in "loaddml x.dml" "loadsql x.sql"; do
  cp x.tar g.tar
  printf 'dm %s\n' "$load" >in
  "$K" -dbg -in g.tar <in >out 2>err
  status=$?
  expect_status 0
  grep -v "ignored" out | grep -qi "error" && note "$load: $(tr -d '\r' <out | grep -i error)"
  user_values >after
  cmp -s before after || note "$load changed X: $(diff before after | head -n 8)"
done
done_case
cd "$work"

exit "$fail"
