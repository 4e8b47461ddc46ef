#!/usr/bin/env bash
# Checks that two builds of keldo (before and after a change that must not
# change what the tool writes) write the same on the bench containers: for a
# hop and two hops of C49, C400 and T2 (as bench/hop_bench.sh makes them)
# the output archive's files, the log and "trc.log" apart from times, and the
# exit status; for debug sessions on C49 and T2 "db2xml", "db2sql" and
# "table2dml" of one table: the files they wrote, the console output, the
# packed archive's files and the exit status. Prints one line per run and
# "identical" at the end, or the first differences and exit status 1.
# Not part of the test run.
# Usage: bench/identity_check.sh BEFORE_BUILD AFTER_BUILD
#   (build folders; the containers come from AFTER_BUILD's keldo_fixture)
# In the environment: RECORDS, the records of C49 and C400 (default 105000).
set -eu
. "$(dirname "$0")/../tests/e2e/on_exit_lib.sh"
[ $# = 2 ] || { echo "usage: $0 BEFORE_BUILD AFTER_BUILD" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
before=$(realpath "$1")
after=$(realpath "$2")
records=${RECORDS:-105000}
work=$(mktemp -d)
on_exit 'rm -rf "$work";'
cd "$work"
cp "$root/examples/rules.cfg" rules.cfg
. "$root/bench/bench_containers.sh"
keldo_fixture="$after/keldo_fixture"

make_case C49 49 60 "$records"
make_case C400 399 5 "$records"
make_case T2 2 5 10
describe 49 60 "$records" A4.500 >D49.fixture
"$after/keldo_fixture" D49.fixture D49.tar >/dev/null
describe 2 5 10 A4.500 >D2.fixture
"$after/keldo_fixture" D2.fixture D2.tar >/dev/null

# Dates, clock times and elapsed times out of a text file.
untimed() {
  sed -E -e 's/[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}/<date>/g' \
    -e 's/[0-9]{2}:[0-9]{2}:[0-9]{2}/<clock>/g' -e 's/(time *[=:] *)[0-9]+/\1<n>/g' \
    -e 's/^Log :[0-9]+:[0-9]+:/Log :<stamp>:/' "$1"
}

# The files of a run's directory made comparable in place: archives unpacked,
# times taken out of the log, "trc.log" and the container's "dmErrorLog".
settle() {
  local dir=$1 f
  for f in "$dir"/*.tar; do
    [ -f "$f" ] || continue
    mkdir "$f.files" && tar -xf "$f" -C "$f.files" 2>/dev/null && rm "$f"
  done
  find "$dir" -type f \( -name '*.log' -o -name dmErrorLog -o -name out.txt \) | while read -r f; do
    untimed "$f" >"$f.untimed" && mv "$f.untimed" "$f"
  done
}

failed=0
compare() {
  local name=$1
  if diff -r before after >diff.txt 2>&1; then
    echo "same: $name"
  else
    echo "DIFFERENT: $name"
    head -20 diff.txt
    failed=1
  fi
}

hop() {
  local archive=$1 to=$2 build side
  for side in before after; do
    build=${!side}
    rm -rf "$side" && mkdir "$side"
    set +e
    (cd "$side" && "$build/keldo" -in "../$archive" -out out.tar -cfg ../rules.cfg -log run.log -from A3.300 \
      -to "$to" >out.txt 2>&1)
    echo "status $?" >"$side/status"
    set -e
    grep -q "exiting with status 0" "$side/run.log" || { echo "FAILED: $side: $archive to $to"; failed=1; }
    settle "$side"
  done
  compare "$archive to $to"
}

# A session's LINE on ARCHIVE; its console output must match PATTERN (so
# that two failing runs do not pass as the same).
session() {
  local archive=$1 line=$2 pattern=$3 build side
  for side in before after; do
    build=${!side}
    rm -rf "$side" && mkdir "$side" && cp "$archive" "$side/in.tar"
    set +e
    (cd "$side" && printf '%s\n' "$line" | "$build/keldo" -dbg -in in.tar >out.txt 2>&1)
    echo "status $?" >"$side/status"
    set -e
    rm -f "$side/in.tar"
    grep -q "$pattern" "$side/out.txt" || { echo "FAILED: $side: $archive: $line"; failed=1; }
    settle "$side"
  done
  compare "$archive: $line"
}

for archive in C49.tar C400.tar T2.tar; do
  hop "$archive" A3.400
  hop "$archive" A3.500
done
for archive in D49.tar D2.tar; do
  session "$archive" "dm db2xml" "xml database generated"
  session "$archive" "dm db2sql all.sql dm" "SQL database generated"
  session "$archive" "dm table2dml b0.dml B0" "dml file b0.dml generated"
done
[ "$failed" = 0 ] && echo identical
exit "$failed"
