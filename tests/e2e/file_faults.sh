#!/usr/bin/env bash
# Every file a program writes is part of its result, and so is every read of
# its input. One table over every program and mode the build links (read from
# BUILD/build.ninja, as stdout_faults.sh reads them): a program with neither a
# row nor a line of "exempt" saying why fails it, and so does a line that
# names no program of the build.
#
# A row runs its program once clean, counting the calls it makes (the preload
# raise_at_call with KELDO_RAISE=COUNT), and then once more for each call of
# each kind, that call failing:
#   write   ENOSPC, on any file but standard output and error
#   fsync   EIO, likewise
#   close   EIO, likewise (a write the host could not store, told at the close)
#   mkdir   EIO, likewise
#   rename  EIO, likewise
#   unlink  EIO, of the row's own temporaries
#   read    EIO, of the row's input
# at every N the clean run made, or, where it made more than $dense, at
# $spread of them spread evenly, the first and the last among them. Each run
# must end
#   - non-zero, naming the host's reason ("No space left on device",
#     "Input/output error") on standard error, standard output or in a log
#     it writes, its input as it was and no name of its own left (a scratch
#     name, a temporary, a zone file: nothing the clean run does not leave),
#   - or as the clean run: its status, and every file of its directory (its
#     standard output included) byte for byte the clean run's, but for the
#     times and run keys a log names, and an archive's members compared by
#     name and bytes (a header carries its file's time).
# A kind whose calls another table already fails this way is named there
# (the lines of "covered"), not run again; a kind the clean run never makes
# is said and passes.
#
#   file_faults.sh BUILD raise_at_call.so rules.cfg sample33.fixture ROW
#   ROW: a row's name, or "programs" for the check of the build's programs.
#   file_faults.sh --rows   the rows' names, one a line (CMake registers a
#                           ctest test for each)
set -u
here=$(cd "$(dirname "$0")" && pwd)

# Up to this many calls of one kind each is failed in turn; of more, $spread
# spread over the run, the first and the last among them.
dense=200
spread=100

# ---- the rows ---------------------------------------------------------------------
# NAME PROGRAM: the program's path in the build. Each row has run_NAME (its
# command in the case directory, which holds the inputs the row's "inputs"
# names), and the patterns of the names its own temporaries and its input
# carry (temp_NAME, in_NAME: shell patterns of a name's last component, '|'
# between them; "" where it has none).
rows=(
  "cap           keldo"
  "cap_trc       keldo"
  "migration     keldo"
  "debug         keldo"
  "fixture_tar   keldo_fixture"
  "fixture_dir   keldo_fixture"
  "dbfixture     tools/dbfixture"
  "dbcheck       tools/dbfixture"
  "tar_c         tools/keldo_tar"
  "tar_x         tools/keldo_tar"
  "dump          keldo_dump"
  "fsshell_copy  tools/fsshell"
  "fsshell_tree  tools/fsshell"
  "fsdiag_sst    tools/fsdiag"
  "fsdiag_cache  tools/fsdiag"
)

# ROW KIND WHERE: a kind another table fails at every call of the row's run.
covered=(
  "migration read  read_faults.sh: every read of a migration of the sample fails (EIO, and a read that ends early)"
  "debug     read  read_faults_debug.sh: every read of a debug session, its console's input too, fails"
  "dump      read  tests/unit/tools/keldo_dump/keldo_dump_test.sh: every reading call of keldo_dump fails"
)

# The programs without a row, each a place (a program's path in the build, or
# a folder ending in "/") and why.
exempt=(
  "tests/unit/         GoogleTest programs: their files are the tests' own scratch, ctest reads their status"
  "tests/fuzz/         fuzz targets, run on their corpora by the fuzz build"
  "bench/              benchmarks, run by hand to time the code"
  "keldo_testdom       keldo's own main, end and file layers with the test-only application: keldo's rows cover them"
  "tools/testdom_dump  reads a test container for testdom_run.sh: it writes only its standard output and the node's zone file, as keldo's rows do"
  "tools/board_probe   starts the node for the board's tests, which provoke its failures themselves"
  "tools/exec_probe    starts the node for the executive's tests, which provoke its failures themselves"
  "tools/logprobe      starts the node for the log's tests, which provoke its failures themselves"
  "tools/scc_probe     starts the node for the serial channel's tests, which provoke its failures themselves"
)

if [ "${1:-}" = --rows ]; then
  for line in "${rows[@]}"; do echo "${line%% *}"; done
  exit 0
fi
build=$1 raiser=$2 CFG=$3 sample=$4 only=$5
log_file=run.log
. "$here/case_lib.sh"

# ---- the rows' runs, each in its case directory ---------------------------------
# Standard output goes to std.out (an output compared as the files are),
# standard error to std.err (the preload's line and the reasons); TMPDIR is
# the case's "tmp".
K=$build/keldo
run_cap() { "$K" -cap -cfg rules.cfg -log cap.log; }
run_cap_trc() { "$K" -cap -trc -cfg rules.cfg -log cap.log; }
# Two hops, the trace, and a tag line rewritten into the configuration.
run_migration() { "$K" -in s33.tar -cfg rules.cfg -from A3.300 -to A3.500 -loopback 1 -trc -out out.tar -log run.log; }
# A session that changes a table and writes every kind of export.
run_debug() { "$K" -dbg -in s33.tar -out mod.tar -log d.log <session; }
run_fixture_tar() { "$build/keldo_fixture" sample.fixture new.tar; }
run_fixture_dir() { "$build/keldo_fixture" sample.fixture newdir; }
run_dbfixture() { "$build/tools/dbfixture" make good.fix C1; }
run_dbcheck() { "$build/tools/dbfixture" check C; }
run_tar_c() { "$build/tools/keldo_tar" c k.tar T; }
run_tar_x() { "$build/tools/keldo_tar" x t.tar X; }
run_dump() { "$build/keldo_dump" s33.tar; }
run_fsshell_copy() { "$build/tools/fsshell" -c "copy s/f c" D; }
run_fsshell_tree() { "$build/tools/fsshell" -c "copy -r s t" D; }
run_fsdiag_sst() { "$build/tools/fsdiag" -kib 4096 S fs_sst; }
run_fsdiag_cache() { "$build/tools/fsdiag" E cache; }

keldo_temps='.tmp_*|.tar_*|.tree_*|.pair_*'
temp_cap=$keldo_temps in_cap='rules.cfg'
temp_cap_trc=$keldo_temps in_cap_trc='rules.cfg'
temp_migration=$keldo_temps in_migration=''
temp_debug=$keldo_temps in_debug=''
temp_fixture_tar='.keldo_fixture*|.tar_*|.tmp_*' in_fixture_tar='sample.fixture'
temp_fixture_dir='.keldo_fixture*|.tar_*|.tmp_*' in_fixture_dir='sample.fixture'
temp_dbfixture='.tmp_*|.dbfixture*' in_dbfixture='good.fix'
temp_dbcheck='' in_dbcheck='config|T|U'
temp_tar_c='.tar_*|.tmp_*' in_tar_c='a|b'
temp_tar_x='.tmp_*' in_tar_x='t.tar'
temp_dump='keldo_dump.*|*' in_dump=''
temp_fsshell_copy='.tmp_*' in_fsshell_copy='f'
temp_fsshell_tree='.tmp_*' in_fsshell_tree='f|g'
temp_fsdiag_sst='pid|.tmp_*' in_fsdiag_sst=''
temp_fsdiag_cache='pid|.tmp_*' in_fsdiag_cache='writeTest'

# The inputs each row's case directory starts with (copied from the
# script's base directory), and those of them the row must never change.
inputs_cap="rules.cfg cap.log" keep_cap=""
inputs_cap_trc="rules.cfg cap.log" keep_cap_trc=""
inputs_migration="rules.cfg s33.tar out.tar" keep_migration="s33.tar"
inputs_debug="s33.tar session data xml t.dml t.sql all.sql MGSL_Table" keep_debug="s33.tar session"
inputs_fixture_tar="sample.fixture new.tar" keep_fixture_tar="sample.fixture"
inputs_fixture_dir="sample.fixture" keep_fixture_dir="sample.fixture"
inputs_dbfixture="good.fix" keep_dbfixture="good.fix"
inputs_dbcheck="C" keep_dbcheck="C"
inputs_tar_c="T k.tar" keep_tar_c="T"
inputs_tar_x="t.tar" keep_tar_x="t.tar"
inputs_dump="s33.tar" keep_dump="s33.tar"
inputs_fsshell_copy="D" keep_fsshell_copy="D/s"
inputs_fsshell_tree="D" keep_fsshell_tree="D/s"
inputs_fsdiag_sst="S" keep_fsdiag_sst=""
inputs_fsdiag_cache="E" keep_fsdiag_cache="E/writeTest"

# ---- the programs of the build -----------------------------------------------------
programs_check() {  # BUILD_NINJA
  local program
  title="the programs of $1"
  programs_have_places "$1" "$(for line in "${rows[@]}"; do read -r _ program <<<"$line"; echo "$program"; done
    for line in "${exempt[@]}"; do echo "${line%% *}"; done)"
  for line in "${covered[@]}"; do
    read -r name _ <<<"$line"
    grep -q "^$name " <<<"$(printf '%s\n' "${rows[@]}")" || note "covered: $name is no row"
  done
  [ "$fail" = 0 ] && echo "ok   $title: each has a row or a reason"
}
# The check proven: a build that links one program more, of no row, fails it
# naming that program.
programs_self() {
  local out
  sed -n '/_EXECUTABLE_LINKER__/{p;q}' "$build/build.ninja" | sed 's%^build [^ :]*%build tools/newtool%' >planted.ninja
  cat "$build/build.ninja" >>planted.ninja
  out=$(fail=0; programs_check planted.ninja)
  title="a program of the build without a row"
  [[ $out == *"FAIL "*"tools/newtool: no row in file_faults.sh"* ]] || note "not named: $out"
  [ "$case_failed" = 0 ] && echo "ok   $title is named"
}

# ---- inputs ------------------------------------------------------------------------
make_base() {
  mkdir base && cd base || exit 1
  cp "$CFG" rules.cfg && cp "$sample" sample.fixture
  "$build/keldo_fixture" sample.fixture s33.tar >/dev/null || { echo "FAIL fixture"; exit 1; }
  printf '%s\n' dm 'dm_select_table (TableName=MGSL_Table); dm_add_record (mgIfNbr=2);' 'table2dml t.dml MGSL_Table' \
    'table2xml MGSL_Table' 'table2sql t.sql MGSL_Table dm' db2xml 'db2sql all.sql dm' exit exit >session
  # The files the rows replace stand already: older exports of the container
  # before the session's change, an older archive, log and copy.
  mkdir data
  sed '2d' session | "$K" -dbg -in s33.tar -out old.tar -log old.log >/dev/null 2>&1 &&
    rm old.tar old.log || { echo "FAIL the older exports"; exit 1; }
  echo "old bytes" >out.tar && cp out.tar new.tar && cp out.tar k.tar && echo "old log" >cap.log
  printf 'table T max=3\nfield a ulong 4\nfield s string 8\nrecord 0 a=1 s="ab"\nrecord 2 a=3\nend\n' >good.fix
  "$build/tools/dbfixture" make good.fix C || { echo "FAIL dbfixture make"; exit 1; }
  mkdir -p T/sub && echo top >T/a && echo below >T/sub/b
  "$build/tools/keldo_tar" c t.tar T >/dev/null || { echo "FAIL keldo_tar"; exit 1; }
  mkdir -p D/s/u E && echo hello >D/s/f && echo world >D/s/u/g && echo old >D/c
  head -c 512000 /dev/zero | tr '\0' 'w' >E/writeTest
  # fs_sst makes, writes and removes a "writeTest" of its own: its directory holds none.
  mkdir S
  cd ..
}

# ---- one row's runs ----------------------------------------------------------------
# A case directory: the row's inputs, a TMPDIR of its own.
fresh_case() {  # DIR
  rm -rf "$1" && mkdir "$1" && mkdir "$1/tmp" || exit 1
  (cd base && cp -a $inputs "../$1/")
}
# The row's run in the current directory, with ENV... in its environment.
run_row() {  # ENV...
  (export TMPDIR="$PWD/tmp" "$@"; "run_$name") >std.out 2>std.err </dev/null
}
# What two runs share of the case directory: every name, and every file's
# bytes, but for what differs from run to run by nature: a log's times and run
# keys, an archive's headers (its members' names and bytes stand for it),
# fsdiag's "pid" (the process's number).
snapshot() {
  local path
  find . -mindepth 1 -path ./std.err -prune -o -print | LC_ALL=C sort | while read -r path; do
    if [ -L "$path" ]; then
      echo "link $path"
    elif [ -d "$path" ]; then
      echo "dir $path"
    elif [[ $path == */pid ]]; then
      echo "pid $path"
    elif [[ $path == *.tar ]]; then
      echo "tar $path $(tar -tf "$path" 2>&1 | cksum) $(tar -xOf "$path" 2>&1 | cksum)"
    elif [[ $path == *.log || $path == */dmErrorLog ]]; then
      echo "log $path $(sed -E -e 's/[0-9a-f]+_[0-9a-f]+/KEY/g' -e 's/(Start time :|End Time :|time +:).*/\1T/' \
        -e 's/[A-Z][a-z][a-z] [A-Z][a-z][a-z] [ 0-9][0-9] [0-9:]{8} [0-9]{4}/T/g' "$path" | cksum)"
    else
      echo "file $path $(cksum <"$path")"
    fi
  done
}
# The row's clean run: its status, its snapshot, and its counts of each kind.
clean_run() {
  fresh_case clean
  (cd clean && run_row LD_PRELOAD="$raiser" KELDO_RAISE=COUNT KELDO_RAISE_OMIT='std.out|std.err' \
      KELDO_RAISE_COUNTS="$work/counts" \
      KELDO_RAISE_COUNT="write,fsync,close,mkdir,rename:*;unlink:${temps:-/};read:${ins:-/}"
    echo $? >../clean.status; snapshot >../clean.snap)
  clean_status=$(<clean.status)
  # A second clean run: the snapshot must hold from run to run, else the row compares nothing.
  fresh_case again
  (cd again && run_row; [ "$?" = "$clean_status" ] && snapshot >../again.snap)
  cmp -s clean.snap again.snap || {
    note "two clean runs differ: $(diff clean.snap again.snap 2>&1 | head -c 600)"
    return 1
  }
  rm -rf again
}
# The Ns at which a kind of CALLS calls is failed, one a line.
points() {  # CALLS
  local calls=$1 i
  if [ "$calls" -le "$dense" ]; then
    seq 1 "$calls"
  else
    for ((i = 0; i < spread; ++i)); do echo $((1 + i * (calls - 1) / (spread - 1))); done | uniq
  fi
}
# The host's reason each kind's error stands for.
reason_of() {  # ERROR
  case $1 in ENOSPC) echo "No space left on device" ;; EIO) echo "Input/output error" ;; esac
}
# Whether standard error or output, or a record of a log of the case or of
# standard error, says REASON (a record wraps its lines).
named() {  # REASON
  local log_file
  file_holds std.err "$1" || file_holds std.out "$1" && return 0
  # A program without a log of its own says its ERROR RECORDs on standard error.
  for log_file in std.err $(find . -name '*.log'); do records_hold "$1" && return 0; done
  return 1
}
# One faulted run: the Nth call of the kind fails. Its status for the runner:
# 0 judged sound, else failed.
fault_row() {  # KIND:ERROR:PATTERNS N
  local kind error patterns n=$2 dir status snap path
  IFS=: read -r kind error patterns <<<"$1"
  dir=case_${kind}_$n
  title="$name: $error at $kind $n"
  case_failed=0
  fresh_case "$dir"
  cd "$dir" || return 1
  run_row LD_PRELOAD="$raiser" KELDO_RAISE="$error" KELDO_RAISE_AT="$kind" KELDO_RAISE_NAME="$patterns" \
    KELDO_RAISE_OMIT='std.out|std.err' KELDO_RAISE_NTH="$n"
  status=$?
  snap=$(snapshot)
  if [ "$status" = "$clean_status" ]; then
    [ "$snap" = "$(<../clean.snap)" ] ||
      note "status $status as a clean run, but not its files: $(diff <(echo "$snap") ../clean.snap | head -c 600)"
  else
    # A failure names the reason and leaves its input and nothing of its own.
    named "$(reason_of "$error")" ||
      note "status $status (clean $clean_status) without [$(reason_of "$error")]: $(head -c 400 std.err)"
    for path in $keep; do
      diff <(grep " ./$path[ /]" <<<"$snap") <(grep " ./$path[ /]" ../clean.snap) >/dev/null ||
        note "its input $path changed"
    done
    left=$(comm -23 <(awk '{ print $2 }' <<<"$snap" | sort) <(awk '{ print $2 }' ../clean.snap | sort) | head -c 300)
    [ -z "$left" ] || note "status $status, and left what a clean run does not: $left"
  fi
  cd "$work" || return 1
  # A developer's look at a failed case: KELDO_FAULTS_KEEP names a directory that gets it.
  [ "$case_failed" = 0 ] || [ -z "${KELDO_FAULTS_KEEP:-}" ] || cp -a "$dir" clean "$KELDO_FAULTS_KEEP/" 2>/dev/null
  rm -rf "$dir"
  [ "$case_failed" = 0 ]
}
# Runs fault_row for each N of the kind, as many at once as rows_at_once:
# whether every run was judged sound.
fault_kind() {  # KIND ERROR PATTERNS CALLS
  local fault=$1:$2:$3 n pids=() at_once bad=0
  at_once=$(rows_at_once)
  for n in $(points "$4"); do
    (fault_row "$fault" "$n") </dev/null &
    pids+=($!)
    if [ "${#pids[@]}" -ge "$at_once" ]; then
      wait "${pids[0]}" || bad=1
      pids=("${pids[@]:1}")
    fi
  done
  for n in "${pids[@]}"; do wait "$n" || bad=1; done
  [ "$bad" = 0 ] || fail=1
  return "$bad"
}
# The count of a kind the clean run made (its first group: write, fsync,
# close, mkdir, rename; then unlink; then read).
count_of() {  # KIND
  awk -v kind="$1" '$1 == kind { print $2 + 0; exit }' counts
}

run_table_row() {
  local line program kind error patterns calls where
  for line in "${rows[@]}"; do
    read -r name program <<<"$line"
    [ "$name" = "$only" ] && break
  done
  [ "$name" = "$only" ] || { echo "FAIL no row $only"; exit 1; }
  temps=$(eval echo "\"\$temp_$name\"") ins=$(eval echo "\"\$in_$name\"")
  inputs=$(eval echo "\"\$inputs_$name\"") keep=$(eval echo "\"\$keep_$name\"")
  make_base
  title="$name: the clean run"
  clean_run || end_script
  echo "ok   $name: clean status $clean_status, counts $(tr -s '\n' ' ' <counts)"
  for kind in "write ENOSPC *" "fsync EIO *" "close EIO *" "mkdir EIO *" "rename EIO *" \
    "unlink EIO ${temps:-}" "read EIO ${ins:-}"; do
    read -r kind error patterns <<<"$kind"
    where=$(printf '%s\n' "${covered[@]}" | awk -v n="$name" -v k="$kind" '$1 == n && $2 == k { $1 = $2 = ""; print; exit }')
    if [ -n "$where" ]; then
      echo "ok   $name: $kind covered by$where"
      continue
    fi
    calls=$(count_of "$kind")
    if [ -z "$patterns" ] || [ "${calls:-0}" = 0 ]; then
      echo "ok   $name: no $kind call of its files to fail"
      continue
    fi
    fault_kind "$kind" "$error" "$patterns" "$calls" &&
      echo "ok   $name: $error at each of $(points "$calls" | wc -l) of its $calls ${kind}s"
  done
}

if [ "$only" = programs ]; then
  programs_check "$build/build.ninja"
  programs_self
else
  run_table_row
fi
end_script
