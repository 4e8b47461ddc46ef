#!/usr/bin/env bash
# Timed benchmark of the debug mode's SQL paths on the real binary, on one
# 8-field table of 50,000 records: "db2sql" of its location (target 10 s),
# "loadsql" of that export (target 30 s), and a DELETE matching 5,000 of the
# records (target 5 s), each one session of its own. Not part of the test run.
# Usage: bench/sql_bench.sh [path/to/keldo] [path/to/keldo_fixture]
set -eu
keldo=$(realpath "${1:-build/keldo}")
fixture=$(realpath "${2:-build/keldo_fixture}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

printf 'container version=A4.500 name=BENCH\ntable T0 max=10 fields=n:UL\n' >b.desc
"$fixture" b.desc in.tar >/dev/null
{
  echo "CREATE TABLE B (a BIGINT, b SMALLINT, c CHAR, d TINYINT, e INT, f INT, g TIMESTAMP, s VARCHAR(16));"
  awk 'BEGIN { for (i = 1; i <= 50000; ++i) printf "INSERT INTO B VALUES(%d,%d,%s,%d,%d,%d,%d,'"'"'record%d'"'"');\n", i, i % 30000, "'"'"'A'"'"'", i % 10, i % 10, -i, i, i }'
} >big.sql
printf 'INSERT INTO MappingTable VALUES('"'"'B'"'"','"'"'disk'"'"',50000);\n' | cat - big.sql >big2.sql

now() { date +%s%N; }
fail=0
# session NAME TARGET_SECONDS LINE PATTERN: one session running LINE on in.tar;
# its output must match PATTERN.
session() {
  local start end ms
  printf '%s\n' "$3" >cmd
  start=$(now)
  "$keldo" -dbg -in in.tar <cmd >out 2>&1
  end=$(now)
  ms=$(( (end - start) / 1000000 ))
  grep -qE "$4" out || { echo "FAIL $1: $(tail -c 300 out)"; fail=1; }
  [ -f dmModified.tar ] && mv dmModified.tar in.tar
  [ "$2" = 0 ] && return
  printf '%-10s %6d ms   target %d s   %s\n' "$1" "$ms" "$2" "$([ "$ms" -le $(($2 * 1000)) ] && echo ok || echo MISSED)"
  [ "$ms" -le $(($2 * 1000)) ] || fail=1
}
session setup 0 "dm loadsql big2.sql" "table B created"
session db2sql 10 "dm db2sql all.sql dm" "SQL database generated"
session loadsql 30 "dm loadsql all.sql" "table B created"
printf 'DELETE FROM B WHERE d=3;\n' >del.sql
session delete 5 "dm loadsql del.sql" "nbr of records removed :5000"
exit $fail
