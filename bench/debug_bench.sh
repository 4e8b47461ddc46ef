#!/usr/bin/env bash
# Timed benchmark of the debug mode's DML and XML paths on the real binary:
# "loaddml" of a file adding 20,000 records to a 4-field table (target 10 s),
# then "table2dml" and "table2xml" of that table (target 5 s each), each one
# session of its own. Not part of the test run.
# Usage: bench/debug_bench.sh [path/to/keldo] [path/to/keldo_fixture]
set -eu
keldo=$(realpath "${1:-build/keldo}")
fixture=$(realpath "${2:-build/keldo_fixture}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

printf 'container version=A4.500 name=BENCH\ntable T0 max=10 fields=n:UL\n' >b.desc
"$fixture" b.desc in.tar >/dev/null
{
  printf 'dm_create_table (TableName=B, MaxNbrRecords=20000, Persistency=disk, (FieldName=a, FieldType=UNSIGNED_INT),\n\r'
  printf '(FieldName=b, FieldType=SHORT), (FieldName=c, FieldType=CHAR), (FieldName=s, FieldType=STRING, FieldLength=16));\n\r'
  printf 'dm_select_table (TableName=B);\n\r'
  for i in $(seq 1 20000); do printf 'dm_add_record (a=%d, b=%d, c=65, s="record%d");\n\r' "$i" $((i % 30000)) "$i"; done
} >big.dml

now() { date +%s%N; }
fail=0
# session NAME TARGET_SECONDS LINE: one session running LINE on the archive in.tar.
session() {
  local start end ms
  printf '%s\n' "$3" >cmd
  start=$(now)
  "$keldo" -dbg -in in.tar <cmd >out 2>&1
  end=$(now)
  ms=$(( (end - start) / 1000000 ))
  grep -qE "$4" out || { echo "FAIL $1: $(tail -c 300 out)"; fail=1; }
  [ -f dmModified.tar ] && mv dmModified.tar in.tar
  printf '%-10s %6d ms   target %d s   %s\n' "$1" "$ms" "$2" "$([ "$ms" -le $(($2 * 1000)) ] && echo ok || echo MISSED)"
  [ "$ms" -le $(($2 * 1000)) ] || fail=1
}
mkdir data
session loaddml 10 "dm loaddml big.dml" "parsed successfully"
session table2dml 5 "dm table2dml out.dml B" "dml file out.dml generated"
session table2xml 5 "dm table2xml B" "xml file B generated"
exit $fail
