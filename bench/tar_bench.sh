#!/usr/bin/env bash
# Timed benchmark of the tar writer and reader (through tools/keldo_tar)
# against GNU tar on a 100 MB tree: 2,000 files of 50 KB in 20 directories.
# Targets: each direction under 3 s and at most 3 times GNU tar's time.
# Not part of the test run. Usage: bench/tar_bench.sh [path/to/keldo_tar]
set -eu
. "$(dirname "$0")/../tests/e2e/on_exit_lib.sh"
keldo_tar=$(realpath "${1:-build/tools/keldo_tar}")
work=$(mktemp -d)
on_exit 'rm -rf "$work";'
cd "$work"

mkdir src
for d in $(seq 1 20); do
  mkdir "src/d$d"
  for f in $(seq 1 100); do head -c 51200 /dev/urandom >"src/d$d/f$f"; done
done

now() { date +%s%N; }
# seconds of one command, as a decimal
timed() {
  local start end
  start=$(now)
  "$@" >/dev/null 2>&1
  end=$(now)
  echo "$(( (end - start) / 1000000 ))" | awk '{ printf "%.3f", $1 / 1000 }'
}

sync
pack_k=$(timed "$keldo_tar" c k.tar src)
pack_g=$(timed tar cf g.tar -C src .)
mkdir gx
unpack_k=$(timed "$keldo_tar" x k.tar kx)
unpack_g=$(timed tar xf g.tar -C gx)
diff -r src kx >/dev/null || { echo "FAIL: unpacked tree differs"; exit 1; }

fail=0
report() {  # report DIRECTION OURS GNU
  local verdict
  verdict=$(awk -v k="$2" -v g="$3" 'BEGIN { print (k < 3 && k <= 3 * g) ? "ok" : "MISSED" }')
  printf '%-7s keldo_tar %6ss   GNU tar %6ss   %s\n' "$1" "$2" "$3" "$verdict"
  [ "$verdict" = ok ] || fail=1
}
report pack "$pack_k" "$pack_g"
report unpack "$unpack_k" "$unpack_g"
exit $fail
