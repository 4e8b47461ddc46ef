#!/usr/bin/env bash
# Timed benchmark of keldo's hops against GNU tar, on the largest containers
# the engine takes (a hop opens both databases in one pool of 6000 field
# descriptors and 800 tables), each with 105,000 records:
#   C49   49 tables, 48 of 60 UL fields (248-byte records): heavy records
#   C400  399 tables, 398 of 5 UL fields: many tables (a hop's steps add a
#         table to the new database, and both databases share 800)
#   T2    2 tables, one of 5 UL fields with 10 records: the fixed cost of a run
# the first table of each the empty MGI table of release 3.3 that the MgchMgsl
# steps migrate; written by keldo_fixture and packed with GNU tar. The floor of a case is GNU
# tar unpacking the same archive and packing the unpacked tree again. keldo
# and the floor run alternately RUNS times each (default 7), each command
# timed on its own; every keldo run must end with status 0. The peak RSS comes
# from one more keldo run under /usr/bin/time, untimed. One line per case:
#   case=<name> keldo_ms=<median> floor_ms=<median> ratio=<keldo/floor> rss_mib=<keldo peak RSS>
# Then, for the C400 cases, the system calls a table costs a hop: one keldo run
# of the case and one of T2 with the same hops under build/bench/syscall_count,
# their difference over 397 tables and the hops (a call under 0.05 a table is
# left out), and beside it the calls each table needs:
#   syscalls case=<name> per_table_hop=<n> target=16 <call>=<n> ...
# Not part of the test run.
# Usage: bench/hop_bench.sh [BUILD_DIR]   (default: build)
# In the environment: RUNS, the runs of each; KELDO, another keldo binary to
# time (an older build, say) with the containers of BUILD_DIR's keldo_fixture.
set -eu
. "$(dirname "$0")/../tests/e2e/on_exit_lib.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-build}")
runs=${RUNS:-7}
keldo=$(realpath "${KELDO:-$build/keldo}")
work=$(mktemp -d)
on_exit 'rm -rf "$work";'
cd "$work"
cp "$root/examples/rules.cfg" rules.cfg

. "$root/bench/bench_containers.sh"
keldo_fixture="$build/keldo_fixture"

make_case C49 49 60 105000
make_case C400 399 5 105000
make_case T2 2 5 10

now() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# One keldo run in a fresh directory, its wall time in ns on stdout. keldo is
# timed as the floor's tar is, on its own: a wrapper's start would count.
run_keldo() {
  local archive=$1 to=$2 start end status
  rm -rf k && mkdir k && cd k
  start=$(now)
  set +e
  "$keldo" -in "../$archive" -out out.tar -cfg ../rules.cfg -log run.log -from A3.300 -to "$to" >out.txt 2>&1
  status=$?
  set -e
  end=$(now)
  cd ..
  check_status "$status" "$archive" "$to"
  echo $((end - start))
}

check_status() {
  [ "$1" = 0 ] && return 0
  echo "FAIL: keldo on $2 to $3 ended with $1" >&2
  cat k/out.txt k/run.log >&2 2>/dev/null || true
  exit 1
}

# One more keldo run, untimed, under /usr/bin/time: its peak RSS in KiB on stdout.
rss_keldo() {
  local archive=$1 to=$2 status
  rm -rf k && mkdir k
  set +e
  (cd k && /usr/bin/time -f %M -o ../rss.one "$keldo" -in "../$archive" -out out.tar -cfg ../rules.cfg \
    -log run.log -from A3.300 -to "$to" >out.txt 2>&1)
  status=$?
  set -e
  check_status "$status" "$archive" "$to"
  cat rss.one
}

run_floor() {
  local archive=$1 start end
  rm -rf f && mkdir f
  start=$(now)
  tar -xf "$archive" -C f && tar -cf f.tar -C f .
  end=$(now)
  echo $((end - start))
}

bench_case() {
  local name=$1 archive=$2 to=$3 i
  : >keldo.txt
  : >floor.txt
  for i in $(seq 1 "$runs"); do
    run_keldo "$archive" "$to" >>keldo.txt
    run_floor "$archive" >>floor.txt
  done
  awk -v name="$name" -v k="$(median <keldo.txt)" -v f="$(median <floor.txt)" -v r="$(rss_keldo "$archive" "$to")" \
    'BEGIN { printf "case=%s keldo_ms=%.1f floor_ms=%.1f ratio=%.2f rss_mib=%.1f\n", name, k / 1e6, f / 1e6, k / f, r / 1024 }'
}

bench_case C49_one_hop C49.tar A3.400
bench_case C49_two_hops C49.tar A3.500
bench_case C400_one_hop C400.tar A3.400
bench_case C400_two_hops C400.tar A3.500
bench_case T2_one_hop T2.tar A3.400

# The calls of one keldo run of archive to a version, "<call> <count>" lines.
count_calls() {
  local archive=$1 to=$2 out=$3
  rm -rf k && mkdir k
  (cd k && "$build/bench/syscall_count" "../$out" "$keldo" -in "../$archive" -out out.tar -cfg ../rules.cfg \
    -log run.log -from A3.300 -to "$to" >out.txt 2>&1) || { echo "FAIL: counted keldo run on $archive" >&2; exit 1; }
}

syscall_case() {
  local name=$1 to=$2 hops=$3
  count_calls C400.tar "$to" many.calls
  count_calls T2.tar "$to" few.calls
  awk -v name="$name" -v per="$((397 * hops))" '
    FNR == NR { few[$1] = $2; next }
    { d = ($2 - few[$1]) / per; total += d; if (d >= 0.05 || d <= -0.05) list = list sprintf(" %s=%.2f", $1, d) }
    END { printf "syscalls case=%s per_table_hop=%.2f target=16%s\n", name, total, list }' few.calls many.calls
}

if [ -x "$build/bench/syscall_count" ]; then
  syscall_case C400_one_hop A3.400 1
  syscall_case C400_two_hops A3.500 2
  cat <<'EOF_CALLS'
calls a table needs a hop: unpacking it (open, write, close: 3), the hop's copy (link: 1), the
engine's scan of its header and descriptors (open, read, close: 3, once a run when later opens
reuse them), packing it (lstat, open, read, close: 4), removing the two work trees (unlink: 2): 13
EOF_CALLS
fi
