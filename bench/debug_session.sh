# Shared by the debug-mode benchmarks, sourced after `set -eu` with the
# script's arguments: [path/to/keldo] [path/to/keldo_fixture]. Makes a
# one-table container in.tar in a fresh working directory (removed at exit)
# and enters it; `session` runs one debug session on in.tar.
. "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/on_exit_lib.sh"
keldo=$(realpath "${1:-build/keldo}")
fixture=$(realpath "${2:-build/keldo_fixture}")
work=$(mktemp -d)
on_exit 'rm -rf "$work";'
cd "$work"

printf 'container version=A4.500 name=BENCH\ntable T0 max=10 fields=n:UL\n' >b.desc
"$fixture" b.desc in.tar >/dev/null

now() { date +%s%N; }
fail=0
# session NAME TARGET_SECONDS LINE PATTERN: one session running LINE on in.tar,
# whose output must match PATTERN; the changed archive becomes in.tar. A
# target of 0 runs the session untimed (set-up). session_ms: the keldo run's
# own wall time in ms.
session() {
  local start end ms
  printf '%s\n' "$3" >cmd
  start=$(now)
  "$keldo" -dbg -in in.tar <cmd >out 2>&1
  end=$(now)
  ms=$(( (end - start) / 1000000 ))
  session_ms=$ms
  grep -qE "$4" out || { echo "FAIL $1: $(tail -c 300 out)"; fail=1; }
  [ -f dmModified.tar ] && mv dmModified.tar in.tar
  [ "$2" = 0 ] && return
  printf '%-10s %6d ms   target %d s   %s\n' "$1" "$ms" "$2" "$([ "$ms" -le $(($2 * 1000)) ] && echo ok || echo MISSED)"
  [ "$ms" -le $(($2 * 1000)) ] || fail=1
}
