#!/usr/bin/env bash
# Timed benchmark of a whole migration: keldo_testdom takes a container from
# A3.300 to A4.500 in 4 hops; the container is padded with 100 MB of files
# (2,000 files of 50 KB in 20 directories), which every hop copies and then
# moves into place. Target: the whole run under 30 s. Per hop it reports the
# copy (hop start to "Current Migration Step"), the steps (to "Conversion
# Step Completed") and the replacement (to the hop's closing rule), read from
# the trace file's lines as they appear.
# Not part of the test run.
# Usage: bench/migration_bench.sh [BUILD_DIR]   (default: build)
set -eu
. "$(dirname "$0")/../tests/e2e/on_exit_lib.sh"
build=$(realpath "${1:-build}")
kt=$build/keldo_testdom
fixture=$build/tools/dbfixture
work=$(mktemp -d)
poller=""
on_exit '[ -n "$poller" ] && kill "$poller" 2>/dev/null; rm -rf "$work";'
cd "$work"

cat >fixture.txt <<'EOF'
config name=empty version=A3.300
table TESTTBL dir=dm id=0x0400 max=10 level=1
field a uchar 1
field b ulong 4
field c short 2
field s string 6
record 0 b=0 s="3.3"
record 1 b=0 s="3.3"
record 2 b=0 s="3.3"
end
EOF
"$fixture" make fixture.txt db >/dev/null
for d in $(seq 1 20); do
  mkdir -p "db/pad/d$d"
  for f in $(seq 1 100); do head -c 51200 /dev/urandom >"db/pad/d$d/f$f"; done
done
tar -cf in.tar -C db .
cat >t.cfg <<'EOF'
START_PATH_CFG
releasetodbversion = [ {3.3,A3.300}, {3.4,A3.400}, {3.5,A3.500}, {4.4,A4.400}, {4.4.07,A4.407}, {4.5,A4.500} ]
cloningpaths = [ {A4.400,A4.407} ]
migrpaths = [ {A3.300,A3.400}, {A3.400,A3.500}, {A3.500,A4.400}, {A4.400,A4.500} ]
END_PATH_CFG
EOF

now() { date +%s%N; }
# Stamps every new line of trc.log with the time it was first seen.
stamp_trace() {
  local seen=0 n
  while :; do
    n=$( (wc -l <trc.log) 2>/dev/null || echo 0)
    if [ "$n" -gt "$seen" ]; then
      t=$(now)
      sed -n "$((seen + 1)),${n}p" trc.log | while IFS= read -r line; do echo "$t $line"; done >>stamps.txt
      seen=$n
    fi
    sleep 0.005
  done
}

sync
: >stamps.txt
stamp_trace &
poller=$!
start=$(now)
"$kt" -in in.tar -trc -cfg t.cfg -out out.tar >out.txt 2>&1 || { echo "FAIL: the run ended with $?"; exit 1; }
end=$(now)
sleep 0.05
kill "$poller" 2>/dev/null || true
poller=""
grep -qx "Migration finished with code 0" out.txt || { echo "FAIL: $(cat out.txt)"; exit 1; }
[ "$(grep -c 'Migrating data for subsystem: TestDom' trc.log)" = 4 ] || { echo "FAIL: not 4 steps"; exit 1; }

awk '
  function ms(t) { return t / 1000000 }
  / Migrating from DB Version - / { hop++; from[hop] = $1; next }
  / Current Migration Step : /    { copied[hop] = $1; next }
  / Conversion Step Completed$/   { stepped[hop] = $1; done = 1; next }
  done && / -+$/                  { replaced[hop] = $1; done = 0 }
  END {
    for (h = 1; h <= hop; h++)
      printf "hop %d   copy %7.0f ms   steps %7.0f ms   replacement %7.0f ms\n", h,
             ms(copied[h] - from[h]), ms(stepped[h] - copied[h]), ms(replaced[h] - stepped[h])
  }' stamps.txt
total=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.2f", (e - s) / 1e9 }')
verdict=$(awk -v t="$total" 'BEGIN { print (t < 30) ? "ok" : "MISSED" }')
echo "whole run (unpack, 4 hops, check, archive of 100 MB): ${total} s (target < 30 s)   $verdict"
[ "$verdict" = ok ]
