#!/usr/bin/env bash
# Runs one logprobe scenario in a fresh directory and checks the exit status
# and the files byte for byte (dates replaced by <date>).
#   logprobe_case.sh PROBE VERSION BUILD CASE
set -u
. "$(dirname "$0")/../../tests/e2e/on_exit_lib.sh"
probe=$1 version=$2 build=$3 case=$4
work=$(mktemp -d)
on_exit 'rm -rf "$work"'
cd "$work"
# Checks may run in pipeline subshells: a failure leaves a mark file.
mark=$work/.failed

P() { timeout 20 "$probe" "$@" >>out 2>>err; }
normal() { sed -E 's/[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}/<date>/g' "$1"; }
# rep CHAR N: N times CHAR.
rep() { printf "%${2}s" "" | tr ' ' "$1"; }
failed() { echo "FAIL: $*"; touch "$mark"; }
status_is() { [ "$1" = "$2" ] || failed "status $1, expected $2"; }
# same FILE: the file, dates normalised, equals standard input.
same() {
  if ! diff <(cat) <(normal "$1") >diff.txt 2>&1; then failed "$1 differs (< expected, > got)"; cat diff.txt; fi
}
absent() { [ ! -e "$1" ] || failed "$1 exists"; }
lacks() { ! grep -qF -- "$2" "$1" 2>/dev/null || failed "$1 holds \"$2\""; }

header="####################################################
##  Database migration and Consistency tool log file  
##  Version: $version Build: $build
##  Start time :<date>
####################################################"
footer() {
  printf 'The tool is exiting with status %s\n\n%s\n## End Time :<date>\n%s\n' "$1" \
    "####################################################" "####################################################"
}
# record TYPE CLASS USER FILE LINE INFO-LINES...: the status-stream form.
record() {
  printf '\n------------- ERROR RECORD -------------\n time                     :<date>\n'
  printf ' error type               :%s\n error class              :%s\n user name                :%s\n' "$1" "$2" "$3"
  printf ' file name                :%s\n line number              :%s\n' "$4" "$5"
  shift 5
  printf ' error info               :%s\n' "$1"
  shift
  for l in "$@"; do printf '%s\n' "$l"; done
  printf -- '------------------ END ------------------\n'
}
# early TYPE CLASS USER FILE LINE INFO-LINES...: the early-log form.
early() {
  printf -- '------------- ERROR RECORD -------------\n time                     :<date>\n'
  printf ' error type               :%s\n error class              :%s\n user name                :%s\n' "$1" "$2" "$3"
  printf ' file name                :%s\n line number              :%s\n' "$4" "$5"
  shift 5
  printf ' error info               :%s' "$1"
  shift
  for l in "$@"; do printf '\n%s' "$l"; done
  printf -- '\n------------------ END -----------------\n'
}
# info_lines FILE: the info text's lines of the only record, up to its END line.
info_lines() { sed -n '/^ error info/,/^------------------ END/p' "$1" | sed '$d'; }
indent=$(rep ' ' 26)

case $case in
  recov)
    P -sweep 1 -sweep 2 -open run.log 0 0 -switch -report 73729 1 dbg - 0 "No free dbg_link space" \
      -status "" -status "************ Status Report *************" -status "Migration failed"
    status_is $? 0
    { echo "$header"; echo; record 73729 RECOV dbg "" 0 "No free dbg_link space "
      printf '\n************ Status Report *************\nMigration failed\n'; footer 0; } | same run.log
    [ "$(cat sweep.txt)" = 12 ] || failed "sweep.txt: $(cat sweep.txt)"
    absent trc.log ;;
  nonrecov)
    P -sweep 1 -sweep 2 -open run.log 0 0 -switch -report 65547 2 migr m.cpp 42 "archive unreadable" -status never
    status_is $? 3
    { echo "$header"; echo; record 65547 NON_RECOV migr m.cpp 42 "archive unreadable "; footer 3; } | same run.log
    lacks run.log never
    [ "$(cat sweep.txt)" = 12 ] || failed "sweep.txt: $(cat sweep.txt)" ;;
  early)
    P -open run.log 0 0 -report 65543 0 DM_ASRT a.cpp 7 "50% done" -report 65540 2 pelo - 9 -
    status_is $? 3
    { echo "$header"; echo; early 65543 NOTIFY_ONLY DM_ASRT a.cpp 7 "50% done "; early 65540 NON_RECOV pelo "" 9 ""
      footer 3; } | same run.log ;;
  append)
    P -open run.log 1 0 -switch; P -open run.log 1 0 -switch
    status_is $? 0
    { echo "$header"; echo; footer 0; printf '\n\n'; echo "$header"; echo; footer 0; } | same run.log
    P -open run.log 0 0 -switch
    { echo "$header"; echo; footer 0; } | same run.log ;;
  trc)
    P -open run.log 0 1 -switch -trace "step one" -status "status line"
    status_is $? 0
    { echo "$header"; printf 'step one\nstatus line\n'; footer 0; } | same trc.log
    lacks run.log "step one"
    { echo "$header"; echo; printf 'status line\n'; footer 0; } | same run.log
    rm -f trc.log run.log
    P -open run.log 0 0 -switch -trace "step one" -status "status line"
    absent trc.log ;;
  nolog)
    P -open /nonexistent/x.log 0 0
    status_is $? 10
    printf '%s\n' "ERROR opening log file: /nonexistent/x.log. Check the file permissions. Tool is exiting" \
      "/nonexistent/x.log: No such file or directory" | same err ;;
  beforeinit)
    P -sweep 1 -report 73730 2 init - 0 "set-up failed"
    status_is $? 3
    early 73730 NON_RECOV init "" 0 "set-up failed " | same err
    [ "$(cat sweep.txt)" = 1 ] || failed "sweep.txt: $(cat sweep.txt)"
    absent run.log
    P -report 73730 1 init - 0 "set-up failed"
    status_is $? 0 ;;
  classes)
    names=(NOTIFY_ONLY RECOV NON_RECOV HW_ERROR SW_CORRUPT FILE_CORRUPT STACK_CORRUPT SW_WDOG_EXP HOT_RESET
           HOT_RELOAD WARM_RESET COLD_RESET Unknown Unknown Unknown PARITY_ERROR HW_WDOG_EXP MWP_FAULT
           PROC_FAULTS UNKNOWN Unknown)
    for c in $(seq 0 20) 4294967295; do
      rm -f run.log
      P -open run.log 0 0 -switch -report -1 $c u - 0 x
      got=$?
      name=${names[$c]:-Unknown} want=3
      [ "$c" -le 1 ] && want=0
      [ $got = $want ] || failed "class $c: status $got, expected $want"
      { echo "$header"; echo; record 4294967295 "$name" u "" 0 "x "; footer $want; } | same run.log
    done ;;
  wrap)
    check() {  # check FORM INFO EXPECTED-LINES...
      local form=$1 info=$2; shift 2
      rm -f run.log
      if [ "$form" = early ]; then P -open run.log 0 0 -report 1 0 u - 0 "$info"
      else P -open run.log 0 0 -switch -report 1 0 u - 0 "$info"; fi
      if ! diff <(printf '%s\n' "$@") <(info_lines run.log) >diff.txt; then
        failed "$form wrap of ${#info} characters"; cat diff.txt
      fi
    }
    L=" error info               :"
    check stream "$(rep A 60)" "$L$(rep A 52)" "$indent$(rep A 8) "
    check stream "$(rep B 53)" "$L$(rep B 53) "
    check stream "$(rep C 54)" "$L$(rep C 52)" "$indent$(rep C 2) "
    s=$(rep x 53)
    check stream "$(rep x 399)" "$L$(rep x 52)" "$indent$s" "$indent$s" "$indent$s" "$indent$s" "$indent$s" \
      "$indent$s" "$indent$(rep x 29) "
    s=$(rep y 53)
    check stream "$(rep y 400)" "$L$(rep y 52)" "$indent$s" "$indent$s" "$indent$s" "$indent$s" "$indent$s" \
      "$indent$s" "${indent}yyyyyERROR STRING TOO BIG "
    check stream "  two  words " "${L}two words "
    check stream "$(rep a 40) $(rep b 20)" "$L$(rep a 40) " "$indent$(rep b 20) "
    check early "$(rep E 51)" "$L$(rep E 51) "
    check early "$(rep A 60)" "$L$(rep A 51)" "$indent$(rep A 9) " ;;
  *) failed "no case $case" ;;
esac
if [ -e "$mark" ]; then
  for f in out err run.log trc.log; do [ -f $f ] && { echo "--- $f"; cat $f; }; done
  exit 1
fi
exit 0
