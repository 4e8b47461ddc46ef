#!/usr/bin/env bash
# A standard output that cannot be written never ends a program with 0. One
# row a program and mode that writes there: keldo_dump (whole, one table),
# keldo's debug console (a session of every kind of console command: the
# topics, a module, its help, the table names, a table's info and records,
# the version, the memory, an export, an unknown command, a statement), a
# migration, fsdiag, fsshell, keldo_fixture and keldo -cap (which write
# nothing there: status 0 and their product whole), and keldo -ver and
# -help, whose text goes to standard error. Each row runs
#   full  with its output on a full file system (a tmpfs of 64 KiB in a mount
#         namespace of the script's own), then, for the outputs longer than
#         a page (the dumps, the debug session), on one with a page (4 KiB)
#         left, so that the output is cut short past its first write; where
#         the host gives no namespace, on a pipe whose reader is gone (which
#         fsshell alone takes as no failure: the node shell drops what a
#         transfer's peer that ended would get)
#   EIO   with the Nth write of standard output failing (the preloaded
#         raise_at_call), N = 1, 1+S, 1+2S, ... until a run makes fewer
#         writes: that run must then end as a clean one. S is 1 but for the
#         debug session (about 120 writes): 4. -ver and -help write through
#         the C library's standard error, which the preload does not see:
#         they have the full rows only.
# A run whose output failed ends with the row's status and names the reason
# ("PROGRAM: standard output: No space left on device"); what the program
# leaves is the row's check: keldo_dump's scratch directory gone, the debug
# session's -out as it stood and nothing of the session left, the
# migration's archive kept and its log ending with status 3, fsdiag's zone
# file and "pid" gone. About 120 runs of a tenth of a second or less: some 15 seconds.
# Arguments: keldo keldo_fixture keldo_dump fsdiag fsshell raise_at_call.so
#            rules.cfg sample33.fixture
set -u
here=$(cd "$(dirname "$0")" && pwd)
# The tmpfs needs a mount namespace: the script runs again inside one where
# the host gives it (as the superuser, or through a user namespace).
if [ -z "${KELDO_STDOUT_NS:-}" ]; then
  for way in "unshare -rm" "unshare -m"; do
    $way true 2>/dev/null && exec env KELDO_STDOUT_NS=1 $way bash "$0" "$@"
  done
fi
keldo=$1 fixture=$2 dump=$3 fsdiag=$4 fsshell=$5 raiser=$6 CFG=$7 sample=$8
log_file=d.log
. "$here/case_lib.sh"

# ---- inputs ------------------------------------------------------------------
# big.tar: one table of 3,000 records, its dump 52,994 bytes.
printf 'container version=A3.300\ntable T1 max=3000 fields=a:UL,s:S8\nrecs 3000\n' >big.desc
"$fixture" big.desc big.tar >/dev/null || { echo "FAIL fixture"; exit 1; }
"$fixture" "$sample" s33.tar >/dev/null || { echo "FAIL sample fixture"; exit 1; }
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
run_dump() { TMPDIR=$PWD/tmp "$dump" big.tar; }
run_dump_table() { TMPDIR=$PWD/tmp "$dump" big.tar T1; }
run_debug() { "$keldo" -dbg -in big.tar -out mod.tar -log d.log <session; }
run_migration() { "$keldo" -in s33.tar -cfg rules.cfg -to A3.500 -out o.tar -log d.log; }
run_fsdiag() { "$fsdiag" D fs_sst; }
run_fsshell() { "$fsshell" -c help D; }
run_fixture() { "$fixture" big.desc new.tar; }
run_cap() { "$keldo" -in s33.tar -cfg rules.cfg -cap -log d.log; }
run_ver() { "$keldo" -ver; }
run_help() { "$keldo" -help; }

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

# NAME STATUS PROGRAM [stderr]: the rows; "stderr" for a program whose text
# goes to standard error, which then takes the fault.
rows=(
  "dump 1 keldo_dump"
  "dump_table 1 keldo_dump"
  "debug 3 keldo"
  "migration 3 keldo"
  "fsdiag 4 fsdiag"
  "fsshell 1 fsshell"
  "fixture 0 keldo_fixture"
  "cap 0 keldo"
  "ver 3 keldo stderr"
  "help 3 keldo stderr"
)

fresh() {  # TITLE
  title=$1
  case_failed=0
  cd "$work"
  rm -rf case && mkdir case && cd case
  cp ../big.tar ../s33.tar ../big.desc ../session . && cp "$CFG" rules.cfg
  cp big.tar mod.tar && cp big.tar old.tar
  mkdir tmp D
}

# The run's end when its output failed: the row's status and the reason named.
failed_as() {  # NAME STATUS PROGRAM REASON
  expect_status "$2"
  [ "$2" = 0 ] && return
  grep -qF "$3: standard output: $4" err || note "standard error without [$3: standard output: $4]: $(head -c 300 err)"
  if declare -F "check_$1" >/dev/null; then "check_$1"; fi
}

# (a) a full file system, or a pipe without a reader.
full_row() {  # NAME STATUS PROGRAM [stderr]
  local free reason="No space left on device"
  for free in 0 4096; do
    [ "$free" = 0 ] || [[ $long_rows == *" $1 "* ]] || continue
    if [ -n "$disk" ]; then fresh "$1 to a full disk ($free bytes free)"; else fresh "$1 to a pipe without a reader"; fi
    if [ -n "$disk" ]; then
      fill "$free"
      if [ "${4:-}" = stderr ]; then "run_$1" >out 2>"$disk/out"; else "run_$1" >"$disk/out" 2>err; fi
      status=$?
    else
      [ "$free" = 0 ] || continue
      reason="Broken pipe"
      # The reader is gone before the program starts: every write meets EPIPE.
      rm -f p && mkfifo p && exec 5<>p 6>p 5<&-
      if [ "${4:-}" = stderr ]; then "run_$1" >out 2>&6; else "run_$1" >&6 2>err; fi
      status=$?
      exec 6>&-
    fi
    if [ "${4:-}" = stderr ]; then
      expect_status "$2"
    elif [ "$3" = fsshell ] && [ -z "$disk" ]; then
      # The node shell drops what a reader that went away would get (a
      # transfer's peer that ended), as it always did.
      expect_status 0
    elif [ "$2" = 0 ]; then
      # It writes nothing there: nothing can be lost, and its product stands.
      expect_status 0
      "check_$1"
    else
      failed_as "$1" "$2" "$3" "$reason"
    fi
    done_case
  done
}

# (b) EIO at the Nth write of standard output, every write in turn.
eio_row() {  # NAME STATUS PROGRAM
  local n=1 stride=1
  [ "$1" = debug ] && stride=4
  for ((;; n += stride)); do
    fresh "$1, EIO at write $n of standard output"
    LD_PRELOAD=$raiser KELDO_RAISE=EIO KELDO_RAISE_AT=write KELDO_RAISE_NAME=out KELDO_RAISE_NTH=$n "run_$1" >out 2>err
    status=$?
    if ! grep -q "^raise_at_call: EIO at write $n of out" err; then
      # Fewer writes than n: a clean run, which ends the sweep.
      expect_status 0
      done_case
      break
    fi
    failed_as "$1" "$2" "$3" "Input/output error"
    done_case
  done
}

[ -n "$disk" ] || echo "note: no tmpfs here; the full rows take a pipe without a reader"
for row in "${rows[@]}"; do
  read -r name want program where <<<"$row"
  full_row "$name" "$want" "$program" "$where"
  [ "$where" = stderr ] || eio_row "$name" "$want" "$program"
done
end_script
