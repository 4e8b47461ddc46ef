#!/usr/bin/env bash
# Timed benchmark of the debug mode's DML and XML paths on the real binary:
# "loaddml" of a file adding 20,000 records to a 4-field table (target 10 s),
# then "table2dml" and "table2xml" of that table (target 5 s each), each one
# session of its own. Not part of the test run.
# Usage: bench/debug_bench.sh [path/to/keldo] [path/to/keldo_fixture]
set -eu
. "$(dirname "$0")/debug_session.sh"

{
  printf 'dm_create_table (TableName=B, MaxNbrRecords=20000, Persistency=disk, (FieldName=a, FieldType=UNSIGNED_INT),\n\r'
  printf '(FieldName=b, FieldType=SHORT), (FieldName=c, FieldType=CHAR), (FieldName=s, FieldType=STRING, FieldLength=16));\n\r'
  printf 'dm_select_table (TableName=B);\n\r'
  for i in $(seq 1 20000); do printf 'dm_add_record (a=%d, b=%d, c=65, s="record%d");\n\r' "$i" $((i % 30000)) "$i"; done
} >big.dml

mkdir data
session loaddml 10 "dm loaddml big.dml" "parsed successfully"
session table2dml 5 "dm table2dml out.dml B" "dml file out.dml generated"
session table2xml 5 "dm table2xml B" "xml file B generated"
exit $fail
