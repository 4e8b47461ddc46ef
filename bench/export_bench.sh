#!/usr/bin/env bash
# Timed benchmark of the debug mode's exports against the tools people check
# them with, on the real binary:
#   db2xml     "db2xml" of C49 (49 tables, 48 of 60 UL fields, 105,000
#              records) against xmllint --noout of the files it wrote
#   db2sql     "db2sql" of C49's dm tables against sqlite3 loading that
#              script after the two rewrites the README gives
#   dml_scan   a DML select (a "loaddml" file) matching none of the 65,536
#              records (the most a table takes) of the one data table of S1,
#              of C49's 60 fields, against sqlite3 counting with the same
#              condition in the database S1's loaded export made
# Each keldo session (start, command, the archive packed at "exit") and its
# peer run alternately RUNS times (default 3), each command timed on its own
# (not the copy of the input archive before a session). One line per case:
#   case=<name> keldo_ms=<median> peer_ms=<median> ratio=<keldo/peer> target=<ratio>
# Not part of the test run.
# Usage: bench/export_bench.sh [path/to/keldo] [path/to/keldo_fixture]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/debug_session.sh"
. "$root/bench/bench_containers.sh"
runs=${RUNS:-3}
command -v xmllint >/dev/null && command -v sqlite3 >/dev/null ||
  { echo "xmllint and sqlite3 are needed (scripts/install-deps.sh)"; exit 1; }

describe 49 60 105000 A4.500 >c49.desc
"$fixture" c49.desc c49.tar >/dev/null
describe 2 60 65536 A4.500 >s1.desc
"$fixture" s1.desc s1.tar >/dev/null
printf 'dm_select_table (TableName=B0);\n\rdm_select_record (f0=1);\n\r' >scan.dml

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# The rewrites that let sqlite3 load an export.
for_sqlite() {
  sed -e 's/DROP TABLE /DROP TABLE IF EXISTS /' \
    -e 's/CREATE INDEX \([A-Za-z0-9_]*\) on \([A-Za-z0-9_]*\)\.\([A-Za-z0-9_]*\)/CREATE INDEX \2.\1 ON \3/' "$1"
}
# ms COMMAND...: runs the command, prints its wall time in ms.
ms() {
  local start end
  start=$(now)
  "$@" >/dev/null 2>&1 || { echo "FAIL: $*" >&2; exit 1; }
  end=$(now)
  echo $(((end - start) / 1000000))
}
# One session of LINE on ARCHIVE (the archive it packs is dropped), output
# checked against PATTERN.
keldo_run() {
  cp "$1" in.tar
  session "$2" 0 "$3" "$4"
  [ "$fail" = 0 ] || exit 1
}

xml_peer() { find xml -type f -exec xmllint --noout {} +; }
sql_peer() { rm -f dm && for_sqlite all.sql | sqlite3; }
scan_peer() { sqlite3 dm 'SELECT count(*) FROM B0 WHERE f0=1;'; }

bench_case() {
  local name=$1 archive=$2 line=$3 pattern=$4 peer=$5 target=$6 i
  : >keldo.txt
  : >peer.txt
  for i in $(seq 1 "$runs"); do
    keldo_run "$archive" "$name" "$line" "$pattern"
    echo "$session_ms" >>keldo.txt
    ms "$peer" >>peer.txt
  done
  awk -v name="$name" -v k="$(median <keldo.txt)" -v p="$(median <peer.txt)" -v t="$target" \
    'BEGIN { printf "case=%s keldo_ms=%d peer_ms=%d ratio=%.2f target=%s\n", name, k, p, k / (p > 0 ? p : 1), t }'
}

bench_case db2xml c49.tar "dm db2xml" "xml database generated" xml_peer 1.5
bench_case db2sql c49.tar "dm db2sql all.sql dm" "SQL database generated" sql_peer 1.5
# The scan's peer counts in the database S1's own export makes.
keldo_run s1.tar s1sql "dm db2sql all.sql dm" "SQL database generated"
sql_peer
bench_case dml_scan s1.tar "dm loaddml scan.dml" "not able to select record" scan_peer 2.0
