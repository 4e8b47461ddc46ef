#!/usr/bin/env bash
# The SQL export, import and console of the debug mode on the real binary:
# the sample export, sqlite3 loading a whole export, the round trip, the
# language's messages, held drops, refusals and the console.
# Arguments: keldo, keldo_fixture, keldo_dump, dbfixture, the folder of this script's data.
set -u
keldo=$1
fixture=$2
dump=$3
dbfixture=$4
log_file=logfile.log
here=$(cd "$(dirname "$0")" && pwd)
. "$here/case_lib.sh"

K=$work/keldo
ln -s "$keldo" "$K"
dbg() {
  "$K" -dbg "$@" <in >out 2>err
  status=$?
}
start_case() {
  title=$1
  case_failed=0
  rm -rf "$work/case" && mkdir "$work/case" && cd "$work/case" && cp "$2" g.tar
}
finish_case() { done_case; cd "$work"; }
out_has() { grep -qF -- "$1" out || note "output without [$1]: $(tail -c 400 out | tr '\r' '~')"; }
out_lacks() { grep -qF -- "$1" out && note "output with [$1]"; }
# The output holds the text (printf escapes) in one piece.
out_holds() {
  local whole want
  whole=$(cat out; echo .)
  want=$(printf '%b' "$1"; echo .)
  want=${want%.}
  [[ "$whole" == *"$want"* ]] || note "output without [$1]: $(tr '\r' '~' <out | tail -c 600)"
}
clean_log() { grep -q "ERROR RECORD" logfile.log && note "error record in the log"; }

# ---- Fixtures: t.tar (T0, T), sqlfix.tar (T0..T4 and an index table) ----
printf 'container version=A4.500 name=DBG\ntable T0 max=10 fields=n:UL,t:S6\nrec n=7 t="xy"\n' >g.desc
"$fixture" g.desc g.tar >/dev/null || { echo "FAIL fixture"; exit 1; }
mkdir fx && cd fx && cp ../g.tar .
{
  echo 'dm dm_create_table (TableName=T, MaxNbrRecords=100, Persistency=disk, (FieldName=a, FieldType=UNSIGNED_INT, FieldLength=4, FieldInit=1), (FieldName=s, FieldType=STRING, FieldLength=8));'
  echo 'dm dm_select_table (TableName=T); dm_add_record (a=5, s="ab");'
} >in
dbg -in g.tar && cp dmModified.tar "$work/t.tar"
printf 'dm loaddml %s/data/sqlfix.dml\ndm db2sql first.sql dm\n' "$here" >in
dbg -in g.tar
t1=$(tr -d '\r' <first.sql | sed -n "s/^INSERT INTO dm.MappingTable VALUES(\([0-9]*\),'T1'.*/\1/p")
mkdir c && tar xf dmModified.tar -C c 2>/dev/null
printf 'keepconfig\ntable idxTable_dm id=0x420 max=20\nfield tableId ushort 2\nfield idxName string 32\nfield indices string 200\nrecord 0 tableId=%s idxName="ab" indices="u"\nrecord 1 tableId=%s idxName="abc" indices="u,sh"\nend\n' "$t1" "$t1" >idx.fix
"$dbfixture" make idx.fix c && tar cf "$work/sqlfix.tar" -C c config dm dmprot || { echo "FAIL sqlfix.tar"; exit 1; }
cd "$work"

# ---- 1. The sample export ----
start_case "table2sql" "$work/t.tar"
printf 'dm table2sql t.sql T dm\n' >in
dbg -in g.tar
expect_status 0
out_has "SQL database generated"
id=$(tr -d '\r' <t.sql | sed -n "s/^INSERT INTO dm.MappingTable VALUES(\([0-9]*\),'T'.*/\1/p")
printf '%s\n\r' 'ATTACH DATABASE "dm" AS dm;' 'BEGIN;' 'DROP TABLE dm.MappingTable;' \
  'CREATE TABLE dm.MappingTable(id INT,tableName varchar(50),persistency varchar(20),maxRecords INT,PRIMARY KEY(id));' \
  'DROP TABLE dm.MappingFields;' \
  'CREATE TABLE dm.MappingFields(tableId INT,fieldId INT,fieldName varchar(50),fieldType varchar(10),defaultvalue INT,PRIMARY KEY(tableId,fieldId));' \
  "INSERT INTO dm.MappingTable VALUES($id,'T','disk',100);" "INSERT INTO dm.MappingFields VALUES($id,1,'a','uint',1);" \
  "INSERT INTO dm.MappingFields VALUES($id,2,'s','string(8)',null);" 'DROP TABLE dm.T;' 'CREATE TABLE dm.T(' \
  '  [a] BIGINT default 1,' '  [s] VARCHAR(8)' ');' '' 'INSERT INTO dm.T VALUES(' "5,'ab');" '' 'COMMIT;' >expected
cmp -s t.sql expected || note "t.sql differs: $(tr '\r' '~' <t.sql)"
[ -n "$id" ] || note "no table id"
finish_case

# ---- 2. sqlite3 loads the exports after two rewrites ----
# check_sqlite SQLFILE FOLDER TABLES: loads the export into a scratch
# database and compares the rows of the tables (a regular expression) with
# the dump of sqlfix.tar.
check_sqlite() {
  local sqlfile=$1 folder=$2 tables=$3 t cols query
  rm -rf sc && mkdir sc
  tr -d '\r' <"$sqlfile" | sed -e 's/^DROP TABLE /DROP TABLE IF EXISTS /' \
    -e 's/^CREATE INDEX \([A-Za-z0-9_]*\) on \([A-Za-z0-9_]*\)\.\([A-Za-z0-9_]*\)/CREATE INDEX \2.\1 ON \3/' >sc/n.sql
  (cd sc && sqlite3 -bail :memory: <n.sql >/dev/null 2>sqlite.err) || note "sqlite3 refused $sqlfile: $(cat sc/sqlite.err)"
  "$dump" g.tar >dump.txt
  awk -v folder="$folder" '$1 == "folder" { on = ($2 == folder); next } { if (folder == "dm" || on) print }' dump.txt |
    awk '$1 == "table" { t = $2 } $1 == "fields" { printf "%s", t; for (i = 2; i <= NF; i++) { split($i, p, ":"); printf " %s", p[1] } print "" }' |
    while read -r t cols; do
      query="SELECT 'ROW', '$t'"
      # The export writes a name holding '.' between double quotes inside the brackets.
      for c in $cols; do case $c in *.*) query="$query, quote([\"$c\"])" ;; *) query="$query, quote([$c])" ;; esac; done
      echo "$query FROM [$t] ORDER BY rowid;"
    done >sc/q.sql
  (cd sc && sqlite3 -separator ' ' "$folder" <q.sql >rows.txt 2>q.err)
  awk -v folder="$folder" -v want_tables="$tables" -f "$here/sql_compare.awk" dump.txt sc/rows.txt >cmp.txt ||
    note "$sqlfile: $(head -n 5 cmp.txt)"
}
start_case "sqlite3" "$work/sqlfix.tar"
printf 'dm db2sql dm.sql dm\ndm db2sql p.sql dmprot\ndm db2sql x.sql foo\n' >in
dbg -in g.tar
expect_status 0
out_has "dbName should be dm|dmprot|dmRO|rs"
check_sqlite dm.sql dm '^(T0|T1|T2|T3|idxTable_dm)$'
check_sqlite p.sql dmprot '^T4$'
for line in "CREATE INDEX ab on dm.T1 (u);" "CREATE INDEX abc on dm.T1 (u,sh);"; do
  tr -d '\r' <dm.sql | grep -qxF "$line" || note "dm.sql without $line"
done
[ "$(tr -d '\r' <p.sql | grep -c '^CREATE TABLE dmprot\.T')" = 1 ] || note "p.sql: $(grep -a 'CREATE TABLE' p.sql)"
[ "$(tr -d '\r' <x.sql | wc -l)" = 7 ] && tr -d '\r' <x.sql | tail -n 1 | grep -qx "COMMIT;" || note "x.sql: $(cat x.sql)"
finish_case

# ---- 3. Round trip ----
start_case "round trip" "$work/sqlfix.tar"
printf 'dm db2sql a.sql dm\ndm loadsql a.sql\ndm db2sql b.sql dm\n' >in
dbg -in g.tar
expect_status 0
cmp -s a.sql b.sql || note "a.sql and b.sql differ: $(diff <(tr -d '\r' <a.sql) <(tr -d '\r' <b.sql) | head -n 5)"
"$dump" g.tar >d1
"$dump" dmModified.tar >d2
cmp -s d1 d2 || note "dumps differ: $(diff d1 d2 | head -n 5)"
for t in T0 T1 T2 T3; do out_holds "table $t dropped.\r\ntable $t created.\r\n"; done
[ "$(grep -c "SQL error: command currently disabled" out)" = 2 ] || note "command currently disabled: $(grep -c disabled out)"
out_holds "SQL error: could not create table idxTable_dm: invalid table name\r\nSQL error: table idxTable_dm not dropped: the CREATE TABLE after it failed.\r\n"
out_has "SQL error: table idxTable_dm was not re-created, insert ignored."
out_lacks "parse error"
clean_log
finish_case

# ---- 4. The language ----
s1='CREATE TABLE Q (a INT, s VARCHAR(8));
INSERT INTO Q VALUES(5,'"'ab'"');
INSERT INTO Q VALUES(6,'"'abc'"');
SELECT * FROM Q WHERE s='"'ab'"';
DELETE FROM Q WHERE s='"'ab'"';
UPDATE Q SET a=1;
UPDATE Q SET a<9 WHERE s='"'abc'"';
SELECT * FROM Q;
SELECT * FROM MappingTable WHERE tableName>'"'Q'"';
DROP TABLE MappingTable;
BEGIN;
.help'
help_text='.dump TABLE      Dump the database in an SQL text format\r\n.help            Show this message\r\n.schema TABLE    Show the CREATE statements\r\n.tables          List names of tables\r\n\r\nSQL commands:\r\nDROP TABLE table-name;\r\nSELECT * FROM table-name [WHERE expr];\r\n  expr :: key=value [and|or key=value];\r\nCREATE TABLE table-name (column-def[,column-def]);\r\n  column-def :: name datatype\r\n  datatype :: tinyint,char,smallint,int,varchar(n)\r\n  other table parameters, see MappingTable & MappingFields\r\nINSERT INTO table-name VALUES (value-list);\r\n  value-list:: value [,value];\r\nDELETE FROM table-name [WHERE expr];\r\nUPDATE table-name SET assignment[,assignment][WHERE expr];\r\n  assignment::column-name=value\r\nCREATE INDEX index-name ON table-name (column-name[,column-name]);\r\nDROP INDEX index-name;\r\n'
start_case "language" "$work/sqlfix.tar"
echo "$s1" >s1.sql
printf 'dm loadsql s1.sql\n' >in
dbg -in g.tar
expect_status 0
out_holds ">table Q created.\r\nINSERT INTO Q VALUES(\n\r5,'ab');\n\rnbr of records removed :1\r\nSQL error: where qualification missing.\r\nupdated done\r\nINSERT INTO Q VALUES(\n\r9,'abc');\n\rSQL error: only equal operator can be specified\r\nSQL error: meta table MappingTable is not dropped but ignored.\r\nbegin ignored transactions are not supported.\r\n$help_text>"
finish_case

# ---- 5. A parse error ends the run ----
start_case "parse error" "$work/sqlfix.tar"
printf 'CREATE TABLE R (a INT);\nINSERT INTO R VALUES(1);\nSELECT a,b,c FROM R;\nINSERT INTO R VALUES(2);\n' >r.sql
printf 'dm loadsql r.sql\ndm pt R\n' >in
dbg -in g.tar
out_holds ">table R created.\r\nSQL error: error encountered at line 3: parse error\r\n>"
[ "$(tr -d '\r' <out | grep -c '^a : ')" = 1 ] || note "R: $(grep -a 'a : ' out)"
finish_case

# ---- 6. Held drops ----
start_case "held drops" "$work/sqlfix.tar"
printf 'DROP TABLE T3;\nCREATE TABLE T3 (a INT, b FLOAT);\n' >h1.sql
printf "INSERT INTO MappingTable VALUES('T3','volatile',10);\nDROP TABLE T3;\nCREATE TABLE T3 (a INT);\nINSERT INTO T3 VALUES(1);\n" >h2.sql
printf 'dm loadsql h1.sql\ndm loadsql h2.sql\n' >in
dbg -in g.tar
out_holds ">SQL error: error encountered at line 2: parse error\r\nSQL error: table T3 not dropped: the CREATE TABLE after it failed.\r\n>"
out_holds ">SQL error: could not create table T3: persistency level error\r\nSQL error: table T3 not dropped: the CREATE TABLE after it failed.\r\nSQL error: table T3 was not re-created, insert ignored.\r\n>"
"$dump" dmModified.tar | grep -q "^table T3 .*records=2$" || note "T3: $("$dump" dmModified.tar | grep '^table T3')"
finish_case

# ---- 7. Exact names ----
start_case "exact names" "$work/sqlfix.tar"
printf "DELETE FROM T1 WHERE s='ab';\nDROP INDEX ab;\n" >e.sql
printf 'dm loadsql e.sql\n' >in
dbg -in g.tar
out_has "nbr of records removed :1"
"$dump" dmModified.tar >d
grep -q 's="abc"' d || note "T1 lost abc"
grep -q 's="ab" ' d && note "T1 kept ab"
[ "$(grep -c 'idxName=' d)" = 1 ] && grep -q 'idxName="abc"' d || note "idxTable_dm: $(grep idxName d)"
finish_case

# ---- 8. Refusals after s1.sql in the same session ----
start_case "refusals" "$work/sqlfix.tar"
echo "$s1" >s1.sql
printf '%s\n' 'SELECT * FROM ABCDEFGHIJKLMNOP;' 'CREATE TABLE idxTable_dm (a INT);' 'CREATE TABLE ABCDEFGHIJKLMN (a INT);' \
  'CREATE TABLE W (abcdefghi INT);' 'CREATE TABLE W (a INT, a INT);' 'CREATE TABLE W (s VARCHAR(600));' \
  "INSERT INTO Q VALUES(NULL,'x');" "INSERT INTO Q VALUES(1,'abcdefghi');" 'SELECT * FROM Q WHERE a=NULL;' \
  'SELECT * FROM Q WHERE s=5;' "DELETE FROM Q WHERE s='abcdefghij';" >r.sql
printf 'dm loadsql s1.sql\ndm loadsql r.sql\ndm sql\ndm loadsql dump.sql\n' >in
printf '.dump Q\n' >dump.sql
dbg -in g.tar
expect_status 0
length_lines='SQL error: invalid length for string value for Q.s\r\n           maximum string length is 8\r\n'
out_holds ">SQL error: table ABCDEFGHIJKLMNOP does not exist.\r\nSQL error: could not create table idxTable_dm: invalid table name\r\nSQL error: could not create table ABCDEFGHIJKLMN: invalid table name\r\nSQL error: could not create table W: field name too long \r\nSQL error: could not create table W: field name already defined\r\nSQL error: could not create table W: max record length exeeded\r\nSQL error: Null values are not allowed in table Q\r\n${length_lines}SQL error: Null values are not allowed in table Q\r\nSQL error: String input expected for string field Q.s\r\n${length_lines}>"
# ---- 9. The console reads nothing on the host ----
out_holds '>Enter ".help" for instructions \n\rend read sql commands\n\r>'
out_holds ">CREATE TABLE Q(\n\r  [a] INT,\n\r  [s] VARCHAR(8)\n\r);\n\r\n\rINSERT INTO Q VALUES(\n\r9,'abc');\n\r\n\r>"
clean_log
finish_case

exit $fail
