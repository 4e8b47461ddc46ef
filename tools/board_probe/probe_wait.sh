#!/usr/bin/env bash
# board_probe wait: blocked in a host wait, SIGUSR1 is reported as a stray
# signal and the probe goes on waiting; the final signal (TERM unless given,
# with its number), a stop request, ends the wait and the probe at its stop
# point with status 3.
#   probe_wait.sh PROBE [SIGNAL NUMBER]
set -u
. "$(dirname "$0")/../../tests/e2e/on_exit_lib.sh"
probe=$1 endsig=${2:-TERM} endnum=${3:-15}
work=$(mktemp -d)
pid=
on_exit '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"'
cd "$work"
fail() { echo "FAIL $*"; echo "--- stdout"; cat out; echo "--- stderr"; cat err; exit 1; }
# Waits up to 5 s for a fixed string in a file.
await() {
  for _ in $(seq 100); do grep -qF -- "$2" "$1" && return 0; sleep 0.05; done
  return 1
}
# A script's background job starts with SIGINT ignored, which the probe keeps: here it is at its default.
env --default-signal=INT "$probe" wait >out 2>err &
pid=$!
await out ready || fail "no \"ready\""
kill -USR1 "$pid"
await err "Stray Handler 10" || fail "no \"Stray Handler 10\" after SIGUSR1"
sleep 0.2
kill -0 "$pid" 2>/dev/null || fail "ended after SIGUSR1"
kill -"$endsig" "$pid"
wait "$pid"
status=$?
pid=
[ "$status" = 3 ] || fail "status $status after SIG$endsig, expected 3"
grep -qF "Stray Handler $endnum" err || fail "no \"Stray Handler $endnum\""
exit 0
