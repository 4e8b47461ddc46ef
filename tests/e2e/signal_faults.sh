#!/usr/bin/env bash
# A stop signal at any moment of a run ends it as its program says it ends
# by a signal, or, once its outcome was decided, changes nothing; it never
# crashes it. One table over every program and mode the build links (read
# from BUILD/build.ninja, as file_faults.sh reads them, whose rows it shares:
# fault_rows_lib.sh): a program with neither a row nor a line of
# exempt_programs (case_lib.sh) saying why fails it, and so does a line that
# names no program of the build.
#
# A row runs its program once clean, counting its calls of each kind (the
# preload raise_at_call with KELDO_RAISE=COUNT) on any name but standard
# output and error: open, mkdir, write, fsync, close, rename, unlink. Then,
# for each kind, at every N the clean run made, or, where it made more than
# $dense, at $spread of them spread evenly, the first and the last among
# them, it runs twice more, the preload raising SIGINT, then SIGTERM, in the
# process right after its Nth such call succeeded. Each run must end
#   - by the signal as the program's end of it is given (signal_ends): its
#     status and its line on standard error, its input as it was, each of
#     its outputs what stood there before the run (nothing, for a new name)
#     or the clean run's whole output, and no name left that the clean run
#     does not leave (a scratch directory, a temporary, a zone file) but
#     for those its end by a signal keeps (signal_leaves),
#   - or, its outcome decided when the signal came, as the clean run: its
#     status, and every file of its directory byte for byte the clean run's
#     (as file_faults.sh compares them); a signal that came before the
#     output took its name (before the clean run's last rename onto a name of
#     signal_decides, as the clean run's counts at that rename tell:
#     raise_at_call's KELDO_RAISE_MARK) decided nothing and must end the run,
#   - and never by a crash: a status of 11 or of 128+N for a signal N other
#     than the one raised (134, 139), or a crash's words on standard error
#     (crash_marks), fail the run whatever else holds.
# A row none of whose runs ended by the signal fails: a program that took the
# signals and never acted on them would pass as one whose outcome was decided.
#
#   signal_faults.sh BUILD raise_at_call.so rules.cfg sample33.fixture ROW
#   ROW: a row's name; "programs" for the check of the build's programs;
#        "self" for the judge shown on a program without its signals taken
#        (raise_at_call's KELDO_RAISE_DEFAULT) and on planted crashes;
#        "output" for a stop signal while a program prints to a slow or a
#        stalled reader.
#   signal_faults.sh --rows   the rows' names, one a line (CMake registers a
#                             ctest test for each)
set -u
. "$(dirname "$0")/fault_rows_lib.sh"

# Up to this many calls of one kind each is followed by the signals in turn;
# of more, $spread spread over the run, the first and the last among them.
dense=16
spread=16

# PROGRAM STATUS LINE: how each row's program ends by a stop signal N, as the
# README gives it.
signal_ends=(
  "keldo            3      Stray Handler N"
  "keldo_fixture    3      Stray Handler N"
  "keldo_dump       128+N  keldo_dump: ended by signal N"
  "tools/keldo_tar  128+N  keldo_tar: ended by signal N"
  "tools/dbfixture  128+N  dbfixture: ended by signal N"
  "tools/fsshell    128+N  fsshell: ended by signal N"
  "tools/fsdiag     128+N  fsdiag: ended by signal N"
)
# ROW NAMES: the names (patterns of a name's last component, '|' between
# them) a rename onto which gives a row's output its name, the last such
# rename of the clean run deciding the outcome (README, "Every program's
# end"): a signal that came before it must end the run by the signal.
# dbfixture's files take their names one after another once the first took
# its own, which decides. A row without a line writes no output that takes a
# name so (its product printed, checked, or made where it stands).
signal_decides=(
  "migration     out.tar"
  "debug         mod.tar"
  "fixture_tar   new.tar"
  "fixture_dir   newdir"
  "dbfixture     config"
  "tar_c         k.tar"
  "fsshell_copy  c"
  "fsshell_tree  f|g"
)
# ROW PATHS: what a row's end by a signal leaves beside what its clean run
# leaves, as the README gives it (a shell pattern of ./PATHs of its case
# directory): fsdiag keeps the files its diagnostic made, never "pid", a
# temporary or the zone file.
signal_leaves=(
  "fsdiag_sst    ./S/*"
  "fsdiag_cache  ./E/*"
)
# What a crash leaves on standard error.
crash_marks=("Stray Handler 11" "terminate called" "Segmentation fault" "AddressSanitizer")

open_table "$@"
counting="open,mkdir,write,fsync,close,rename,unlink:*"
# A signal is raised after the Nth call that succeeded: the clean run counts those alone.
count_succeeded=1
# The signals raised, and their numbers.
declare -A numbers=([INT]=$(kill -l INT) [TERM]=$(kill -l TERM))
# Words raise_at_call takes beside the table's own (the self-test's).
raise_also=()

# PROGRAM's end by a stop signal: "STATUS LINE", N standing for the signal's number.
signal_end_of() {  # PROGRAM
  printf '%s\n' "${signal_ends[@]}" | awk -v p="$1" '$1 == p { $1 = ""; sub(/^ +/, ""); print; exit }'
}
# A crash of the run that ended with STATUS, signal NUMBER raised, named.
crashed() {  # STATUS NUMBER
  local mark err=""
  if [ "$1" = 11 ] || { [ "$1" -gt 128 ] && [ "$1" != $((128 + $2)) ]; }; then
    note "crashed: status $1"
  fi
  { err=$(<std.err); } 2>/dev/null
  for mark in "${crash_marks[@]}"; do
    [[ $err != *"$mark"* ]] || note "crashed: [$mark] on standard error"
  done
}
# Whether the Nth call of KIND came before the clean run's rename that
# decided the row's outcome (none decides where the row has no such rename).
before_decided() {  # KIND N
  local decided
  [ -n "$decides" ] || return 1
  decided=$(awk -v kind="decided:$1" '$1 == kind { print $2 + 0; exit }' "$work/counts")
  [ "$2" -le "${decided:-0}" ]
}
# The run in the current directory that ended with STATUS, SIGNAL raised
# after the Nth call of KIND: ended by it (noted in by_signal) or, once its
# outcome was decided, as the clean run, and never crashed. The program's end
# by a signal is the row's "ends" (signal_end_of).
judge_signal_run() {  # SIGNAL STATUS KIND N
  local number want line
  number=${numbers[$1]}
  read -r want line <<<"$ends"
  want=$((${want//N/$number})) line=${line//N/$number}
  crashed "$2" "$number"
  if [ "$2" = "$want" ] && file_has_line std.err "$line"; then
    : >"$work/by_signal"
    failed_run_leaves "$2"
  elif [ "$2" = "$clean_status" ] && before_decided "$3" "$4"; then
    note "status $2 as the clean run, though the signal came before its output took its name (not $want)"
    as_clean_run "$2"
  elif [ "$2" = "$clean_status" ]; then
    as_clean_run "$2"
  else
    [ "$2" = "$want" ] || note "status $2, not $want (its end by signal $number) nor $clean_status (the clean run's)"
    [ "$2" != $((128 + number)) ] || [ "$want" = "$2" ] || note "died of signal $number itself"
    file_has_line std.err "$line" || note "no line [$line] on standard error: $(head -c 300 std.err)"
    failed_run_leaves "$2"
  fi
}
# One run: SIGNAL raised right after the Nth call of KIND. Its status for the
# runner: 0 judged sound, else failed.
signal_case() {  # KIND:SIGNAL N
  local kind sig n=$2 dir
  IFS=: read -r kind sig <<<"$1"
  dir=case_${kind}_${sig}_$n
  title="$name: SIG$sig after $kind $n"
  case_begin "$dir"
  run_row LD_PRELOAD="$raiser" KELDO_RAISE="$sig" KELDO_RAISE_AT="$kind" KELDO_RAISE_NAME='*' \
    KELDO_RAISE_OMIT='std.out|std.err' KELDO_RAISE_NTH="$n" "${raise_also[@]}"
  judge_signal_run "$sig" $? "$kind" "$n"
  case_end "$dir"
}
# Both signals after the Nth call of KIND.
signal_row() {  # KIND N
  local bad=0
  signal_case "$1:INT" "$2" || bad=1
  signal_case "$1:TERM" "$2" || bad=1
  return "$bad"
}
# Some run of the row ended by the signal.
some_run_by_signal() {
  title="$name: its runs"
  [ -e by_signal ] || note "none ended by the signal: a program that takes its signals and never acts on them passes no row"
}

# The row ROW's base and clean run, and its program's end by a signal.
start_signal_row() {  # ROW
  select_row "$1"
  ends=$(signal_end_of "$program")
  may_leave=$(printf '%s\n' "${signal_leaves[@]}" | awk -v row="$1" '$1 == row { print $2 }')
  decides=$(printf '%s\n' "${signal_decides[@]}" | awk -v row="$1" '$1 == row { print $2 }')
  start_row "$counting" "${decides:+rename:$decides}"
}

run_table_row() {
  local kind calls
  start_signal_row "$only"
  for kind in open mkdir write fsync close rename unlink; do
    calls=$(count_of "$kind")
    if [ "${calls:-0}" = 0 ]; then
      echo "ok   $name: no $kind call to raise the signals after"
      continue
    fi
    fault_kind signal_row "$kind" "$calls" &&
      echo "ok   $name: SIGINT and SIGTERM after each of $(points "$calls" | wc -l) of its $calls ${kind}s"
  done
  some_run_by_signal
}

# Every row's program has its end by a signal.
signal_ends_check() {
  local line program
  title="the rows' programs' ends by a signal"
  for line in "${rows[@]}"; do
    read -r _ program <<<"$line"
    [ -n "$(signal_end_of "$program")" ] || note "$program: no line of signal_ends"
  done
  [ "$case_failed" = 0 ] && echo "ok   $title: each has one"
}

# The judge shown: the migration's run stopped by SIGTERM after its third
# mkdir (its work directories and zone file stand by then) passes, and fails
# where the signal meets its default action, as in a program that never took
# it, naming what it lacks, and where it is ignored after the archive's last
# fsync before it took its name, as in a program that took its signals and
# never acted on them (status 0 and the new archive, as the clean run);
# planted crashes and a row without a run ended by the signal are named.
judged() {  # WANTED... : the FAIL lines of the last command, each WANTED among them
  local want
  for want in "$@"; do [[ $out == *"$want"* ]] || note "not named: [$want] in [$out]"; done
}
signal_self() {
  local out fsyncs
  start_signal_row migration
  title="a stop signal taken" && out=$(signal_case mkdir:TERM 3) || note "failed: $out"
  rm -rf case_*
  title="a stop signal met by its default action"
  out=$(raise_also=(KELDO_RAISE_DEFAULT=1) && signal_case mkdir:TERM 3) && note "passed: $out"
  judged "status 143, not 3" "died of signal 15 itself" "no line [Stray Handler 15]" "left what a clean run does not"
  [ "$case_failed" = 0 ] && echo "ok   a stop signal taken passes, met by its default action is named"
  title="a stop signal ignored before the output took its name"
  fsyncs=$(awk '$1 == "decided:fsync" { print $2 + 0 }' counts)
  out=$(raise_also=(KELDO_RAISE_IGNORE=1) && signal_case fsync:TERM "$fsyncs") && note "passed: $out"
  judged "status 0 as the clean run, though the signal came before its output took its name"
  [ "$case_failed" = 0 ] && echo "ok   $title (fsync $fsyncs) is named"
  cp -a clean planted && cd planted && title="planted crashes" || exit 1
  echo "Stray Handler 11" >std.err
  out=$(judge_signal_run TERM "$clean_status" rename 1000000)
  judged "crashed: [Stray Handler 11] on standard error"
  out=$(judge_signal_run TERM 139 rename 1000000)
  judged "crashed: status 139"
  cd "$work" && rm -f by_signal && out=$(some_run_by_signal)
  judged "none ended by the signal"
  [ "$case_failed" = 0 ] && echo "ok   $title and a row without a run ended by the signal are named"
}

# ---- output ------------------------------------------------------------------
# A stop signal while a program prints much ends its output at once: whether
# its reader is slow (pipe_reader slow: 64 KiB every 50 ms, the signal once
# BYTES were read, then read on at that pace) or takes nothing (stall: the
# signal once the program stands still in its output, and nothing read until
# it ended), it ends by the signal as signal_ends gives it, at most
# $output_bound bytes printed after the signal, and leaves nothing of its own.
# NAME MODE SIGNAL BYTES PROGRAM: each NAME's command is output_NAME, run in a
# case directory that holds D.tar (a dump of 16 MB, 49 tables), "session"
# (its standard input: a debug session printing 30 tables of D.tar), F/big (a
# file of 2 MB) and R/seed. fsdiag's random test prints too slowly for a slow
# reader to lag behind it: a stalled one only.
output_bound=1048576
output_cases=(
  "dump     slow   INT   1048576  keldo_dump"
  "dump     stall  TERM  1048576  keldo_dump"
  "fsshell  slow   TERM  262144   tools/fsshell"
  "fsshell  stall  INT   262144   tools/fsshell"
  "debug    slow   INT   131072   keldo"
  "debug    stall  TERM  131072   keldo"
  "fsdiag   stall  INT   1        tools/fsdiag"
)
output_dump() { command=("$build/keldo_dump" D.tar); }
output_fsshell() { command=("$build/tools/fsshell" -c "dump big" F); }
output_debug() { command=("$build/keldo" -dbg -in D.tar -out m.tar -log d.log); }
output_fsdiag() { command=("$build/tools/fsdiag" -checks 1000000000 R random1); }

# The inputs every output case starts with, in "output".
make_output_inputs() {
  local t
  . "$(dirname "$0")/../../bench/bench_containers.sh"
  mkdir -p output/F output/R output/tmp && cd output || exit 1
  describe 49 60 45000 >D.fixture && "$build/keldo_fixture" D.fixture D.tar >/dev/null && rm D.fixture ||
    { echo "FAIL the output cases' container"; exit 1; }
  { echo dm; for t in $(seq 0 29); do echo "pt B$t"; done; echo exit; echo exit; } >session
  seq 1 300000 >F/big && echo 12345 >R/seed
  cd ..
}
# One case: NAME's command read as MODE says, SIGNAL sent after BYTES.
output_case() {  # NAME MODE SIGNAL BYTES PROGRAM
  local got status after want line left command
  title="output of $1 to a $2 reader, SIG$3"
  case_failed=0
  rm -rf case && cp -a output case && cd case || exit 1
  "output_$1"
  got=$(TMPDIR=$PWD/tmp "$build/tests/e2e/pipe_reader/pipe_reader" "$2" "$3" "$4" "${command[@]}" <session 2>std.err)
  read -r _ status _ after <<<"$got"
  read -r want line <<<"$(signal_end_of "$5")"
  want=$((${want//N/${numbers[$3]}})) line=${line//N/${numbers[$3]}}
  if [[ $got != "status "*" after "* ]]; then
    note "$got"
  else
    [ "$status" = "$want" ] || note "status $status, not $want"
    [ "$after" -le "$output_bound" ] || note "printed $after bytes after the signal, more than $output_bound"
  fi
  file_has_line std.err "$line" || note "no line [$line] on standard error: $(head -c 300 std.err)"
  left=$(work_names m.tar R/pid tmp/*)
  [ -z "$left" ] || note "left: $left"
  cd "$work" && rm -rf case
  [ "$case_failed" = 0 ] && echo "ok   $title: ended by the signal, $after bytes printed after it"
}
signal_output() {
  local line
  make_output_inputs
  for line in "${output_cases[@]}"; do output_case $line; done
}

case $only in
  output) signal_output ;;
  programs)
    programs_check "$build/build.ninja"
    programs_self
    signal_ends_check ;;
  self) signal_self ;;
  *) run_table_row ;;
esac
end_script
