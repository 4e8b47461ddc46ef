#!/usr/bin/env bash
# A standard output that cannot be written never ends a program with 0. Every
# program the build links (read from BUILD/build.ninja, as symbol_seam.sh
# reads the objects) has a row here, or a line of exempt_programs
# (case_lib.sh) saying why it needs none; a program with neither fails the
# test. One row a program and mode
# that writes there: keldo_dump (whole, one table), keldo's debug console (a
# session of every kind of console command: the topics, a module, its help,
# the table names, a table's info and records, the version, the memory, an
# export, an unknown command, a statement), a migration, fsdiag, fsshell,
# keldo_tar's result, dbfixture's report, keldo_fixture and keldo -cap (which
# write nothing there: status 0 and their product whole), and keldo -ver and
# -help, whose text goes to standard error. Each row runs
#   full  with its output on a full file system (a tmpfs of 64 KiB in a mount
#         namespace of the script's own, where the host gives one), then, for
#         the outputs longer than a page (the dumps, the debug session), on
#         one with a page (4 KiB) left, so that the output is cut short past
#         its first write
#   pipe  on a pipe whose reader is gone, in every configuration (which
#         fsshell alone takes as no failure: the node shell drops what a
#         transfer's peer that ended would get)
#   close with the close of the stream failing EIO once everything was
#         written (the preloaded raise_at_call: a write the host could not
#         store, told at the close, as a network file system does), for the
#         rows that write there
#   EIO   with the Nth write of standard output failing (raise_at_call), N =
#         1, 1+S, 1+2S, ... until a run makes fewer writes: that run must then
#         end as a clean one. S is 1 but for the debug session (about 120
#         writes): 4. -ver and -help write through the C library's standard
#         error, which the preload does not see: they have no EIO rows.
# A run whose output failed ends with the row's status and names the reason
# ("PROGRAM: standard output: No space left on device"); what the program
# leaves is the row's check: keldo_dump's scratch directory gone, the debug
# session's -out as it stood and nothing of the session left, the
# migration's archive kept and its log ending with status 3, fsdiag's zone
# file and "pid" gone. About 130 runs of a tenth of a second or less, some 15
# seconds on a quiet machine.
# Arguments: BUILD raise_at_call.so rules.cfg sample33.fixture
set -u
here=$(cd "$(dirname "$0")" && pwd)
# The tmpfs needs a mount namespace: the script runs again inside one where
# the host gives it (as the superuser, or through a user namespace).
if [ -z "${KELDO_STDOUT_NS:-}" ]; then
  for way in "unshare -rm" "unshare -m"; do
    $way true 2>/dev/null && exec env KELDO_STDOUT_NS=1 $way bash "$0" "$@"
  done
fi
build=$1 raiser=$2 CFG=$3 sample=$4
log_file=d.log
. "$here/case_lib.sh"

# ---- the rows ------------------------------------------------------------------
# NAME FAILED CLEAN PROGRAM [stderr]: the status of a run whose output failed
# and of a clean run, the program's path in the build; "stderr" for a program
# whose text goes to standard error, which then takes the fault.
rows=(
  "dump        1 0 keldo_dump"
  "dump_table  1 0 keldo_dump"
  "debug       3 0 keldo"
  "migration   3 0 keldo"
  "fsdiag      4 0 tools/fsdiag"
  "fsshell     1 0 tools/fsshell"
  "tar         1 0 tools/keldo_tar"
  "check       2 1 tools/dbfixture"
  "fixture     0 0 keldo_fixture"
  "cap         0 0 keldo"
  "ver         3 0 keldo stderr"
  "help        3 0 keldo stderr"
)

# Every program the build links has a row or a line of exempt_programs
# (case_lib.sh); a line that names a program the build does not link is stale.
title="the programs of $build/build.ninja"
programs_have_places "$build/build.ninja" "$(for line in "${rows[@]}"; do read -r _ _ _ program _ <<<"$line"; echo "$program"; done)"
[ "$fail" = 0 ] && echo "ok   $title: each has a row or a reason"

# ---- inputs ------------------------------------------------------------------
# big.tar: one table of 3,000 records, its dump 52,994 bytes; s33.tar: the
# sample; T: a folder to pack; C: a container with a bad table file (a record
# whose sum is wrong), which dbfixture's check reports.
fixture=$build/keldo_fixture
printf 'container version=A3.300\ntable T1 max=3000 fields=a:UL,s:S8\nrecs 3000\n' >big.desc
"$fixture" big.desc big.tar >/dev/null || { echo "FAIL fixture"; exit 1; }
"$fixture" "$sample" s33.tar >/dev/null || { echo "FAIL sample fixture"; exit 1; }
mkdir T && echo top >T/a
printf 'table T max=1\nfield a ulong 4\nrecord 0 badsum a=1\nend\n' >bad.fix
"$build/tools/dbfixture" make bad.fix C || { echo "FAIL dbfixture make"; exit 1; }
printf 'help\ndm\nhelp\nptn\npti T1\npt T1 0 5\ndbVer\nmemUsage\ntable2dml t.dml T1\nnosuch\n%s\nexit\nexit\n' \
  'dm_select_table (TableName=T1);' >session
mkdir disk
disk=""
mount -t tmpfs -o size=64k tmpfs disk 2>/dev/null && disk=$work/disk
# The mount goes before the scratch directory, whose removal it would stop.
on_exit 'umount "$work/disk" 2>/dev/null; chmod -R u+rwx "$work"; rm -rf "$work";'

# Fills the tmpfs but for FREE bytes (0 or 4096).
fill() {
  rm -f "$disk/out" "$disk/fill"
  head -c $((65536 - $1)) /dev/zero >"$disk/fill" 2>/dev/null
}

# ---- the programs, one function a row: its command in the case directory ----
# $program is the row's program.
run_dump() { TMPDIR=$PWD/tmp "$program" big.tar; }
run_dump_table() { TMPDIR=$PWD/tmp "$program" big.tar T1; }
run_debug() { "$program" -dbg -in big.tar -out mod.tar -log d.log <session; }
run_migration() { "$program" -in s33.tar -cfg rules.cfg -to A3.500 -out o.tar -log d.log; }
run_fsdiag() { "$program" D fs_sst; }
run_fsshell() { "$program" -c help D; }
run_tar() { "$program" c k.tar T; }
run_check() { "$program" check C; }
run_fixture() { "$program" big.desc new.tar; }
run_cap() { "$program" -in s33.tar -cfg rules.cfg -cap -log d.log; }
run_ver() { "$program" -ver; }
run_help() { "$program" -help; }

# What a run whose output failed must leave, one function a row (optional).
check_dump() { [ -z "$(ls -A tmp)" ] || note "scratch left: $(ls -A tmp)"; }
check_dump_table() { check_dump; }
check_debug() {
  cmp -s mod.tar old.tar || note "-out changed"
  grep -qF "Unable to write the console output" d.log || note "the log does not say why"
  [ -z "$(ls -d baseDir_* .tar_* 2>/dev/null)" ] || note "left: $(ls -d baseDir_* .tar_*)"
}
check_migration() {
  [ -s o.tar ] || note "the archive is gone"
  [ "$(grep 'The tool is exiting with status' d.log | tail -n 1)" = "The tool is exiting with status 3" ] ||
    note "the log's last footer: $(grep 'exiting with status' d.log | tr '\n' ' ')"
}
# The product of a row that writes nothing on standard output (status 0).
check_fixture() { [ -s new.tar ] || note "no container"; }
check_cap() { grep -qF "Interface Version of the tool" d.log || note "no lists in the log"; }
check_fsdiag() { [ -z "$(ls prozone_* D/pid 2>/dev/null)" ] || note "left: $(ls prozone_* D/pid 2>/dev/null)"; }

# The rows whose output is longer than a page.
long_rows=" dump dump_table debug "

fresh() {  # TITLE
  title=$1
  case_failed=0
  cd "$work"
  rm -rf case && mkdir case && cd case
  cp -r ../big.tar ../s33.tar ../big.desc ../session ../T ../C . && cp "$CFG" rules.cfg
  cp big.tar mod.tar && cp big.tar old.tar
  mkdir tmp D
}

# The run's end when its output failed: the row's status and the reason named
# in FILE (the program's standard error), and with "leaves" what the row's
# check wants left. A row that writes nothing there ends 0 with its product
# whole.
failed_as() {  # REASON FILE [leaves]
  expect_status "$want"
  if [ "$want" = 0 ]; then
    "check_$name"
    return
  fi
  grep -qF "${program##*/}: $stream: $1" "$2" ||
    note "standard error without [${program##*/}: $stream: $1]: $(head -c 300 "$2")"
  if [ "${3:-}" = leaves ] && declare -F "check_$name" >/dev/null; then "check_$name"; fi
}

# (a) a full file system: 0 bytes left, and a page for the long outputs.
full_row() {
  local free
  for free in 0 4096; do
    [ "$free" = 0 ] || [[ $long_rows == *" $name "* ]] || continue
    fresh "$name to a full disk ($free bytes free)"
    fill "$free"
    if [ "$where" = stderr ]; then "run_$name" >out 2>"$disk/out"; else "run_$name" >"$disk/out" 2>err; fi
    status=$?
    # The reason of a failed standard error is said on it, where it cannot be read.
    if [ "$where" = stderr ]; then expect_status "$want"; else failed_as "No space left on device" err leaves; fi
    done_case
  done
}

# (b) a pipe whose reader is gone before the program starts: every write
# meets EPIPE.
pipe_row() {
  fresh "$name to a pipe without a reader"
  rm -f p && mkfifo p && exec 5<>p 6>p 5<&-
  if [ "$where" = stderr ]; then "run_$name" >out 2>&6; else "run_$name" >&6 2>err; fi
  status=$?
  exec 6>&-
  if [ "$where" = stderr ]; then
    expect_status "$want"
  elif [ "$name" = fsshell ]; then
    # The node shell drops what a reader that went away would get (a
    # transfer's peer that ended), as it always did.
    expect_status 0
  else
    failed_as "Broken pipe" err leaves
  fi
  done_case
}

# (c) the close of the stream failing EIO, the stream a file "out". The
# failure is told once all was written: what stands then (the debug session's
# archive, say) is the rule of a run's last line, not this row's.
close_row() {
  [ "$want" = 0 ] && return
  fresh "$name, EIO at the close of $stream"
  export LD_PRELOAD=$raiser KELDO_RAISE=EIO KELDO_RAISE_AT=close KELDO_RAISE_NAME=out
  if [ "$where" = stderr ]; then "run_$name" >std1 2>out; else "run_$name" >out 2>err; fi
  status=$?
  unset LD_PRELOAD KELDO_RAISE KELDO_RAISE_AT KELDO_RAISE_NAME
  if [ "$where" = stderr ]; then failed_as "Input/output error" out; else failed_as "Input/output error" err; fi
  done_case
}

# (d) EIO at the Nth write of standard output, every write in turn.
eio_row() {
  local n=1 stride=1
  [ "$where" = stderr ] && return
  [ "$name" = debug ] && stride=4
  for ((;; n += stride)); do
    fresh "$name, EIO at write $n of standard output"
    LD_PRELOAD=$raiser KELDO_RAISE=EIO KELDO_RAISE_AT=write KELDO_RAISE_NAME=out KELDO_RAISE_NTH=$n "run_$name" >out 2>err
    status=$?
    if ! grep -q "^raise_at_call: EIO at write $n of out" err; then
      # Fewer writes than n: a clean run, which ends the sweep.
      expect_status "$clean"
      done_case
      break
    fi
    failed_as "Input/output error" err leaves
    done_case
  done
}

[ -n "$disk" ] || echo "note: no tmpfs here; the rows of a full disk do not run"
for row in "${rows[@]}"; do
  read -r name want clean program where <<<"$row"
  program=$build/$program
  stream="standard output"
  [ "$where" = stderr ] && stream="standard error"
  [ -z "$disk" ] || full_row
  pipe_row
  close_row
  eio_row
done
end_script
