#!/usr/bin/env bash
# Runs a probe program once in a fresh directory and checks how it ended.
#   probe_case.sh PROBE STATUS [options...] -- ARGS...
# STATUS is the exit status expected, or "nonzero". Options; each TEXT is a
# fixed string:
#   --nodebug                             run with RTEMS_NODEBUG=1 (else unset)
#   --stdout TEXT / --no-stdout TEXT      must / must not appear on stdout
#   --stderr TEXT / --no-stderr TEXT      the same on stderr
#   --trc TEXT / --no-trc TEXT            the same in "trc.log"
#   --stderr-count TEXT N                 appears on exactly N lines of stderr
#   --stderr-lines N                      stderr has exactly N lines
set -u
. "$(dirname "$0")/../tests/e2e/on_exit_lib.sh"
probe=$1 want=$2
shift 2
env_args=(env -u RTEMS_NODEBUG)
checks=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  case $1 in
    --nodebug) env_args+=(RTEMS_NODEBUG=1) ;;
    --stdout) checks+=("has|out|$2"); shift ;;
    --no-stdout) checks+=("lacks|out|$2"); shift ;;
    --stderr) checks+=("has|err|$2"); shift ;;
    --no-stderr) checks+=("lacks|err|$2"); shift ;;
    --trc) checks+=("has|trc.log|$2"); shift ;;
    --no-trc) checks+=("lacks|trc.log|$2"); shift ;;
    --stderr-count) checks+=("count$3|err|$2"); shift 2 ;;
    --stderr-lines) checks+=("lines$2|err|"); shift ;;
  esac
  shift
done
shift
work=$(mktemp -d)
on_exit 'rm -rf "$work"'
cd "$work"
ulimit -c 0
timeout 10 "${env_args[@]}" "$probe" "$@" >out 2>err
got=$?
fail=0
if [ "$want" = nonzero ]; then
  if [ "$got" = 0 ] || [ "$got" = 124 ]; then echo "FAIL status $got, expected non-zero"; fail=1; fi
elif [ "$got" != "$want" ]; then
  echo "FAIL status $got, expected $want"; fail=1
fi
for c in "${checks[@]}"; do
  how=${c%%|*} rest=${c#*|}
  file=${rest%%|*} text=${rest#*|}
  case $how in
    has) grep -qF -- "$text" "$file" 2>/dev/null || { echo "FAIL $file lacks \"$text\""; fail=1; } ;;
    lacks) ! grep -qF -- "$text" "$file" 2>/dev/null || { echo "FAIL $file has \"$text\""; fail=1; } ;;
    count*) n=$(grep -cF -- "$text" "$file")
            [ "$n" = "${how#count}" ] || { echo "FAIL $file has \"$text\" $n times"; fail=1; } ;;
    lines*) n=$(wc -l <"$file")
            [ "$n" = "${how#lines}" ] || { echo "FAIL $file has $n lines"; fail=1; } ;;
  esac
done
if [ $fail != 0 ]; then
  echo "--- stdout"; cat out; echo "--- stderr"; cat err
  [ -f trc.log ] && { echo "--- trc.log"; cat trc.log; }
fi
exit $fail
