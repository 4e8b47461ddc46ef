#!/usr/bin/env bash
# One stop path: a write of a program's output that fails stops the command
# under way as a stop signal does, and the end says the output's failure
# (never "Stray Handler 13"); each stream's failure names the error its own
# write met. On the real binaries, about 20 runs of a fraction of a second:
#   - keldo -dbg reading "dm / db2xml / exit / exit" into "| head -c 300"
#     (keldo stands still after the write that takes the output past 300
#     bytes until head has left): status 3, "xml" the old export byte for
#     byte, nothing beside it, no archive
#   - a console write that fails at the first line: no later command runs
#     (table2dml writes no file), status 3, the log says why
#   - the loads stopped between two statements by a stop signal
#   - the session's last line that cannot be written: status 3, the archive
#     kept, the log's reason and second footer
#   - keldo -ver and -help with their write to standard error failing with
#     ENOSPC, EPIPE or EFBIG: status 3 and that reason
#   - keldo -dbg and fsdiag whose reader went away: no stray signal
# Arguments: keldo keldo_fixture fsdiag raise_at_call.so sample33.fixture
set -u
keldo=$1 fixture=$2 fsdiag=$3 raiser=$4 sample=$5
log_file=d.log
here=$(cd "$(dirname "$0")" && pwd)
. "$here/case_lib.sh"

"$fixture" "$sample" s33.tar >/dev/null || { echo "FAIL fixture"; exit 1; }
# The old export: the sample's, with a file of its own that a new export would not have.
printf 'dm\ndb2xml\nexit\nexit\n' >db2xml.session
"$keldo" -dbg -in s33.tar -out first.tar -log first.log <db2xml.session >/dev/null 2>&1 &&
  echo old >xml/OLD || { echo "FAIL the old export"; exit 1; }
# Three statements, each a table of its own.
for t in 1 2 3; do
  echo "dm_create_table (TableName=L$t, MaxNbrRecords=10, Persistency=disk, (FieldName=a, FieldType=UNSIGNED_INT, FieldLength=4));"
done >x.dml
# Three queries, each printing the table's records as INSERT statements.
for t in 1 2 3; do echo "SELECT * FROM MGSL_Table;"; done >x.sql

fresh() {  # TITLE
  title=$1
  case_failed=0
  cd "$work"
  rm -rf case && mkdir case && cd case
  cp -a ../s33.tar ../xml ../x.dml ../x.sql ../db2xml.session .
  cp s33.tar m.tar
}
holds() {  # FILE TEXT
  grep -qF -- "$2" "$1" || note "$1 without [$2]: $(tail -c 300 "$1" | tr '\r' '~')"
}
lacks() {  # FILE TEXT
  grep -qF -- "$2" "$1" && note "$1 with [$2]"
}
# A session that failed before its outcome was decided: no archive, nothing left.
failed_session() {  # REASON
  expect_status 3
  holds err "keldo: standard output: $1"
  lacks err "Stray Handler"
  cmp -s m.tar s33.tar || note "-out replaced"
  has_record "Unable to write the console output"
  lacks "$log_file" "STRAY SIGNAL"
  local left
  left=$(ls -A | grep -vxE 'd.log|err|out|shown|pipe|m.tar|s33.tar|xml|x.dml|x.sql|db2xml.session|session')
  [ -z "$left" ] || note "left beside: $left"
}
stopped() { [ "$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null)" = T ]; }

# ---- The export under way when the reader leaves ------------------------------
fresh "db2xml into | head -c 300"
mkfifo pipe
head -c 300 <pipe >shown &
reader=$!
# The 7th write, the first table's "generated" line, takes the output past 300 bytes.
LD_PRELOAD=$raiser KELDO_RAISE=STOP KELDO_RAISE_AT=write KELDO_RAISE_NAME=pipe KELDO_RAISE_NTH=7 \
  "$keldo" -dbg -in s33.tar -out m.tar -log d.log <db2xml.session >pipe 2>err &
run=$!
wait "$reader"
if wait_until "$run" stopped "$run"; then
  kill -CONT "$run"
else
  note "keldo did not stop after its 7th write: $(cat err)"
fi
wait "$run"
status=$?
failed_session "Broken pipe"
diff -r "$work/xml" xml >/dev/null || note "xml is not the old export: $(diff -rq "$work/xml" xml | head -n 3)"
done_case

# ---- No command after a console write that failed ------------------------------
fresh "no command after the first line failed"
printf 'dm\npt MGSL_Table\ntable2dml x2.dml MGSL_Table\nexit\n' >session
LD_PRELOAD=$raiser KELDO_RAISE=EIO KELDO_RAISE_AT=write KELDO_RAISE_NAME=out KELDO_RAISE_NTH=1 \
  "$keldo" -dbg -in s33.tar -out m.tar -log d.log <session >out 2>err
status=$?
failed_session "Input/output error"
[ -e x2.dml ] && note "table2dml ran"
done_case

# ---- The loads stop between two statements at a stop signal -------------------
# The signal comes with the script's first read: the first statement may run, no later one.
for load in "loaddml x.dml:parsed successfully" "loadsql x.sql:INSERT INTO"; do
  command=${load%%:*} success=${load#*:} script=${command#* }
  fresh "$command stopped by SIGTERM"
  printf 'dm\n%s\nexit\nexit\n' "$command" >session
  LD_PRELOAD=$raiser KELDO_RAISE=TERM KELDO_RAISE_AT=read KELDO_RAISE_NAME="$script" \
    "$keldo" -dbg -in s33.tar -out m.tar -log d.log <session >out 2>err
  status=$?
  expect_status 3
  holds err "Stray Handler 15"
  holds out "Interrupted system call"
  lacks out "$success"
  cmp -s m.tar s33.tar || note "-out replaced"
  done_case
done

# ---- The session's last line ----------------------------------------------------
fresh "the last line of a session cannot be written"
printf 'exit\n' >session
# The session's archive may hold the very bytes of s33.tar (made within the same second): the
# old -out is one it could never be.
echo "old bytes" >m.tar
LD_PRELOAD=$raiser KELDO_RAISE=EIO KELDO_RAISE_AT=write KELDO_RAISE_NAME=out KELDO_RAISE_AFTER=rename:m.tar \
  "$keldo" -dbg -in s33.tar -out m.tar -log d.log <session >out 2>err
status=$?
expect_status 3
holds err "raise_at_call: EIO at write 1 of out"
holds err "keldo: standard output: Input/output error"
tar -tf m.tar 2>/dev/null | grep -qx 'dm/' || note "the session's archive is not in place"
log_line "The output tar file created with name m.tar"
log_line "keldo: standard output: Input/output error"
[ "$(grep 'The tool is exiting with status' d.log)" = "The tool is exiting with status 3" ] ||
  note "the log's footers: $(grep -A1 'created with name' d.log | tr '\n' ' ')"
done_case

# ---- -ver and -help: the reason of their own write -----------------------------
log_file=err  # no log: a failure shows standard error
for option in -ver -help; do
  for error in ENOSPC:"No space left on device" EPIPE:"Broken pipe" EFBIG:"File too large"; do
    fresh "$option with ${error%%:*} at its write to standard error"
    LD_PRELOAD=$raiser KELDO_RAISE=${error%%:*} KELDO_RAISE_AT=write KELDO_RAISE_NAME=err \
      "$keldo" "$option" >out 2>err
    status=$?
    expect_status 3
    holds err "raise_at_call: ${error%%:*} at write 1 of err"
    holds err "keldo: standard error: ${error#*:}"
    done_case
  done
done
log_file=d.log

# ---- A reader that went away is no stray signal ---------------------------------
for program in keldo fsdiag; do
  fresh "$program whose reader went away"
  # The reader is gone before the program starts: its first write meets EPIPE.
  mkfifo p && exec 5<>p 6>p 5<&-
  if [ "$program" = keldo ]; then
    printf 'dm\nptn\nexit\nexit\n' | "$keldo" -dbg -in s33.tar -out m.tar -log d.log >&6 2>err
    status=$?
    exec 6>&-
    rm p
    failed_session "Broken pipe"
  else
    mkdir D
    "$fsdiag" D help >&6 2>err
    status=$?
    exec 6>&-
    expect_status 4
    holds err "fsdiag: standard output: Broken pipe"
    lacks err "Stray Handler"
  fi
  done_case
done
end_script
