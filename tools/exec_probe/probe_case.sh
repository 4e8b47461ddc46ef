#!/usr/bin/env bash
# Runs exec_probe once in a fresh directory and checks how it ended.
#   probe_case.sh PROBE STATUS [--nodebug] [--stderr TEXT] [--stdout TEXT]
#                 [--trc TEXT]... [--no-trc TEXT] -- ARGS...
# Each TEXT is a fixed string that must (or, for --no-trc, must not) appear.
set -u
probe=$1 want=$2
shift 2
env_args=(env -u RTEMS_NODEBUG)
checks=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  case $1 in
    --nodebug) env_args+=(RTEMS_NODEBUG=1) ;;
    --stderr) checks+=("has|err|$2"); shift ;;
    --stdout) checks+=("has|out|$2"); shift ;;
    --trc) checks+=("has|trc.log|$2"); shift ;;
    --no-trc) checks+=("lacks|trc.log|$2"); shift ;;
  esac
  shift
done
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
ulimit -c 0
timeout 10 "${env_args[@]}" "$probe" "$@" >out 2>err
got=$?
fail=0
if [ "$got" != "$want" ]; then echo "FAIL status $got, expected $want"; fail=1; fi
for c in "${checks[@]}"; do
  how=${c%%|*} rest=${c#*|}
  file=${rest%%|*} text=${rest#*|}
  if grep -qF -- "$text" "$file" 2>/dev/null; then found=1; else found=0; fi
  if { [ "$how" = has ] && [ $found = 0 ]; } || { [ "$how" = lacks ] && [ $found = 1 ]; }; then
    echo "FAIL $file $how \"$text\""; fail=1
  fi
done
if [ $fail != 0 ]; then
  echo "--- stdout"; cat out; echo "--- stderr"; cat err
  [ -f trc.log ] && { echo "--- trc.log"; cat trc.log; }
fi
exit $fail
