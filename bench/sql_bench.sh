#!/usr/bin/env bash
# Timed benchmark of the debug mode's SQL paths on the real binary, on one
# 8-field table of 50,000 records: "db2sql" of its location (target 10 s),
# "loadsql" of that export (target 30 s), and a DELETE matching 5,000 of the
# records (target 5 s), each one session of its own. Not part of the test run.
# Usage: bench/sql_bench.sh [path/to/keldo] [path/to/keldo_fixture]
set -eu
. "$(dirname "$0")/debug_session.sh"

{
  echo "CREATE TABLE B (a BIGINT, b SMALLINT, c CHAR, d TINYINT, e INT, f INT, g TIMESTAMP, s VARCHAR(16));"
  awk 'BEGIN { for (i = 1; i <= 50000; ++i) printf "INSERT INTO B VALUES(%d,%d,%s,%d,%d,%d,%d,'"'"'record%d'"'"');\n", i, i % 30000, "'"'"'A'"'"'", i % 10, i % 10, -i, i, i }'
} >big.sql
printf 'INSERT INTO MappingTable VALUES('"'"'B'"'"','"'"'disk'"'"',50000);\n' | cat - big.sql >big2.sql

session setup 0 "dm loadsql big2.sql" "table B created"
session db2sql 10 "dm db2sql all.sql dm" "SQL database generated"
session loadsql 30 "dm loadsql all.sql" "table B created"
printf 'DELETE FROM B WHERE d=3;\n' >del.sql
session delete 5 "dm loadsql del.sql" "nbr of records removed :5000"
exit $fail
