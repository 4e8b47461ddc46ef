# Shared by the end-to-end scripts that run keldo case by case, each case in a
# fresh directory: the scratch directory "work" (the script's working
# directory from here on, removed at exit), failures noted per case, the
# log's error records, what a run must not leave behind. Sourced after the
# script has set log_file, the name of the run's log in the case directory.
fail=0
title=""
case_failed=0
status=0
. "$(dirname "${BASH_SOURCE[0]}")/on_exit_lib.sh"
work=$(mktemp -d)
# Only the shell that set it removes the directory, not a child forked for a background job
# (wait_until's timer): on_exit_lib.sh.
on_exit 'chmod -R u+rwx "$work"; rm -rf "$work";'
cd "$work"
umask 022
note() { echo "FAIL $title: $*"; fail=1; case_failed=1; }
expect_status() { [ "$status" = "$1" ] || note "status $status, expected $1; log: $(tail -n 20 "$log_file")"; }
# The error infos of the log as awk reads them: each ends in a call of
# record(INFO), the wrap undone, a run of blanks one blank, none at either end.
# One awk a question: the fault tables ask it at every row.
records_awk='/^ error info +:/ { sub(/^ error info +:/, ""); info = $0; on = 1; next }
  on && /^-+ END -+$/ { on = 0; gsub(/ +/, " ", info); sub(/^ /, "", info); sub(/ $/, "", info); record(info); next }
  on { info = info " " $0 }'
# The error infos of the log, one a line.
records() { awk "function record(info) { print info } $records_awk" "$log_file"; }
# Whether a record holds TEXT wherever the log wrapped its lines (a long
# word, such as a path in a deep TMPDIR, is cut mid-word: blanks are left
# out on both sides).
records_hold() {  # TEXT
  want=$1 awk "BEGIN { want = ENVIRON[\"want\"]; gsub(/ /, \"\", want) }
    function record(info) { gsub(/ /, \"\", info); if (index(info, want) || want == \"\") held = 1 }
    $records_awk
    END { exit !held }" "$log_file"
}
# The work names a run makes in its directory, which none may leave for good,
# and those PATTERNs too (found by the shell's own glob).
work_names() {  # [PATTERN...]
  local name
  for name in from_* to_* baseDir_* prozone_* .tmp_* .tar_* .pair_* "$@"; do
    if [ -e "$name" ] || [ -L "$name" ]; then printf '%s ' "$name"; fi
  done
}
# Whether FILE holds TEXT, has a line that is TEXT, has a line that begins
# with TEXT: read by the shell itself, no process started (the tables ask at
# every row).
file_holds() {  # FILE TEXT
  local all
  { all=$(<"$1"); } 2>/dev/null || return 1
  [[ $all == *"$2"* ]]
}
file_has_line() {  # FILE TEXT: a line that is TEXT and nothing more
  local all
  { all=$(<"$1"); } 2>/dev/null || return 1
  [[ $'\n'$all$'\n' == *$'\n'"$2"$'\n'* ]]
}
line_begins() {  # FILE TEXT
  local all
  { all=$(<"$1"); } 2>/dev/null || return 1
  [[ $'\n'$all == *$'\n'"$2"* ]]
}
has_record() { records_hold "$1" || note "no record [$1]; records: $(records)"; }
log_line() { grep -qxF -- "$1" "$log_file" || note "$log_file without the line [$1]"; }
no_leftovers() {
  local left
  left=$(ls -d from_* to_* prozone_* 2>/dev/null)
  [ -z "$left" ] || note "left behind: $left"
}
# A wait for a moment of a program the test runs in the background, and
# that program's own limit: the wait gives up after $wait_limit seconds (a
# timer of its own, no clock read), however slow the machine is, and a
# program that must not hang is ended (timeout -s KILL, an input held open)
# only after $run_limit seconds, long after any wait before it gave up.
wait_limit=120
run_limit=300
# Polls CONDITION (a command) until it holds: false once the process PID
# ended without it, or once $wait_limit seconds passed.
wait_until() {  # PID CONDITION...
  local pid=$1 timer held=1
  shift
  sleep "$wait_limit" >/dev/null 2>&1 </dev/null &
  timer=$!
  until "$@" && held=0; do
    kill -0 "$pid" 2>/dev/null || { "$@" && held=0; break; }
    kill -0 "$timer" 2>/dev/null || break
    sleep 0.05
  done
  kill "$timer" 2>/dev/null
  wait "$timer" 2>/dev/null
  return "$held"
}
# Run keys of this host: $dead, of a process that is gone, and $live, of a
# sleeping process $sleeper (the case kills it).
run_keys() {
  local host
  host=$(hostid | sed 's/^0*//')
  dead=${host:-0}_$(printf '%x' "$(sh -c 'echo $$')")
  sleep 300 &
  sleeper=$!
  live=${host:-0}_$(printf '%x' "$sleeper")
}
# A case in a fresh directory "case" with the configuration $CFG as
# "rules.cfg" (scripts that set CFG) and a copy of each FILE (a name in the
# work directory, or a path).
start_case() {  # TITLE [FILE...]
  title=$1
  case_failed=0
  shift
  cd "$work"
  rm -rf case && mkdir case && { [ "$#" = 0 ] || cp -a -- "$@" case; } && cd case
  [ -z "${CFG:-}" ] || cp "$CFG" rules.cfg
}
done_case() {
  no_leftovers
  [ "$case_failed" = 0 ] && echo "ok   $title"
}
# How to enter a mount namespace of one's own, where a small tmpfs can fill
# up: through a user namespace, or as the superuser, where user namespaces
# are barred (some containers), a mount namespace alone. Empty where the host
# allows neither: the cases that need it are then skipped (skip_case), and the
# script ends as skipped (status 77, end_script) unless a case failed.
mount_ns=""
for way in "unshare -rm" "unshare -m"; do
  $way true 2>/dev/null && { mount_ns=$way; break; }
done
# Rows a table runs side by side: the processors this process may use (its
# affinity, as the test command may be pinned to some of the machine's), at
# most KELDO_ROWS_AT_ONCE (the process slots ctest gives the test).
rows_at_once() {
  local cores cap
  cores=$(nproc)
  cap=${KELDO_ROWS_AT_ONCE:-$cores}
  echo $((cores < cap ? cores : cap))
}
skipped=0
skip_case() { echo "skip $title: $*"; skipped=1; }
end_script() {
  [ "$fail" = 0 ] && [ "$skipped" = 1 ] && exit 77
  exit "$fail"
}
# The programs of the build that no table over every program (stdout_faults.sh,
# file_faults.sh, signal_faults.sh) gives a row, each a place (a program's path
# in the build, or a folder ending in "/") and why: programs no operator runs,
# whose output, files and signals their own tests judge.
exempt_programs=(
  "tests/unit/         GoogleTest programs: ctest runs them and reads their status; their output and files are the test's own"
  "tests/fuzz/         fuzz targets, run on their corpora by the fuzz build"
  "tests/e2e/          the end-to-end tests' own helpers (pipe_reader: a reader of another program's output)"
  "bench/              benchmarks, run by hand to time the code"
  "keldo_testdom       keldo's own main, end, file layers and stop handling with the test-only application: keldo's rows cover them"
  "tools/testdom_dump  prints a test container's records for testdom_run.sh, which compares them whole; it writes its standard output and the node's zone file, and, given an empty or missing folder C, makes C/config, C/dm and C/dmprot there"
  "tools/board_probe   starts the node for the board's tests, which read all it prints and provoke its failures and signals themselves"
  "tools/exec_probe    starts the executive for its tests, which read all it prints and provoke its failures and signals themselves"
  "tools/logprobe      starts the node for the log's tests, which read all it prints and provoke its failures and signals themselves"
  "tools/scc_probe     starts the node for the serial channel's tests, which read all it prints and provoke its failures and signals themselves"
)
# Whether every program BUILD_NINJA links has a place among PROGRAMS (one a
# line: the programs of the calling table's rows, each its path in the build)
# or exempt_programs; a place that names no program the build links is stale.
# The tables that hold every program of the build ask it.
programs_have_places() {  # BUILD_NINJA PROGRAMS
  local linked program place places line
  linked=$(sed -n 's/^build \([^ :]*\)[^:]*: [A-Z]*_EXECUTABLE_LINKER__.*/\1/p' "$1" 2>/dev/null)
  [ -n "$linked" ] || note "no program found (a Ninja build tree, built, is needed)"
  places=$2$'\n'$(for line in "${exempt_programs[@]}"; do echo "${line%% *}"; done)
  for program in $linked; do
    while read -r place; do
      [[ $place == */ && $program == "$place"* || $program == "$place" ]] && continue 2
    done <<<"$places"
    note "$program: no row in $(basename "$0") and no line of exempt_programs (case_lib.sh) saying why"
  done
  while read -r place; do
    [[ $place == */ ]] || grep -qxF -- "$place" <<<"$linked" || note "$place: the build links no such program"
  done <<<"$places"
}
