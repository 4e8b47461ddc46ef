#!/usr/bin/env bash
# The MgchUpsl steps from 3.4 to 6.0 through the real keldo run: containers
# written by keldo_fixture, the result read back with keldo_dump, the trace
# and the log checked. Every case runs in a fresh directory with a copy of
# the test configuration and must leave no work directory or zone file
# behind. The domain has no step from 3.6 to 3.7, 4.0 to 4.1 or 5.3 to 5.5:
# each run stays inside one stretch.
# Arguments: keldo, keldo_fixture, keldo_dump, the test configuration, the
# header of the CDE profile tags.
set -u
K=$(realpath "$1")
FIXTURE=$(realpath "$2")
DUMP=$(realpath "$3")
CFG=$(realpath "$4")
TAGS=$(realpath "$5")
log_file=run.log
. "$(dirname "$0")/case_lib.sh"

ISDN=$(sed -n 's/.*cdeIsdnTag = "\([^"]*\)".*/\1/p' "$TAGS")
[ ${#ISDN} = 4 ] || { echo "FAIL: no ISDN profile tag in $TAGS"; exit 1; }
dn17=$(printf 'd%.0s' $(seq 17))

# A sound user port of a layout (the class's release decides the fields the
# checks read), "field=value" words replacing or adding fields.
port() {  # CLASS PORTID [FIELD=VALUE...]
  local class=$1 id=$2
  shift 2
  local fields="portId=$id adSt=1 upType=3 imp=5 electCh=0"
  case $class in
    *Tbl42V|*Tbl43V|*Tbl45V|*Tbl51V) fields="$fields clipMod=1" ;;
    *Tbl52V|*Tbl53V|*Tbl5701V) fields="$fields clipMod=1 svAtMgc=1" ;;
  esac
  case $class in *Tbl43V|*Tbl45V|*Tbl51V|*Tbl52V|*Tbl53V|*Tbl5701V) fields="$fields meter=1" ;; esac
  local fv
  for fv in "$@"; do fields=$(echo " $fields " | sed "s/ ${fv%%=*}=[^ ]* / /; s/^ //; s/ \$//")" $fv"; done
  echo "rec $fields"
}
shelf() {  # TYPE [CLASS]
  echo "table ${2:-MigrShelfR33}"
  echo "rec Type=$1"
}
alerts() {  # PORTID...
  echo "table MigrupTCATable50V"
  for id in "$@"; do echo "rec portId=$id tcaEn=2 lossThd=1 jittThd=60 dlyThd=400"; done
}

# The case's container comes from desc (a function writing its tables);
# cde_line names the profile directory "cde", profile the text of the ISDN
# profile there.
run() {  # TITLE FROM TO
  title=$1
  case_failed=0
  cd "$work"
  rm -rf case && mkdir case && cd case
  cp "$CFG" rules.cfg
  { echo "container version=$2 name=site1"; desc; } >desc.txt
  "$FIXTURE" desc.txt in.tar || { note "keldo_fixture failed"; return; }
  [ -n "${cde_line:-}" ] && echo "CDE_FILE_PATH cde" >>rules.cfg
  if [ -n "${profile:-}" ]; then
    mkdir -p cde && printf "$profile" >"cde/${ISDN}0001.txt"
  fi
  "$K" -in in.tar -out out.tar -cfg rules.cfg -log run.log -trc -from "$2" -to "$3" >out 2>err
  status=$?
}
trc_has() { grep -qF -- "$1" trc.log || note "trc.log without [$1]"; }
trc_line() { tr -d '\r' <trc.log | grep -qxF -- "$1" || note "trc.log without the line [$1]"; }
trc_times() {  # N LINE
  [ "$(tr -d '\r' <trc.log | grep -cxF -- "$2")" = "$1" ] || note "trc.log has [$2] not $1 times"
}
no_output() { [ -e out.tar ] && note "wrote out.tar"; }
records_of() { "$DUMP" out.tar "$1" | sed -n 's/^table .* records=\([0-9]*\)$/\1/p'; }
records_are() {  # TABLE N
  [ "$(records_of "$1")" = "$2" ] || note "$1 records [$(records_of "$1")], expected $2"
}
ports_are() {  # TABLE "PORTID..."
  local got
  got=$("$DUMP" out.tar "$1" | sed -n 's/^rec [0-9]* portId=\([0-9]*\) .*$/\1/p' | tr '\n' ' ')
  [ "$got" = "$2 " ] || note "$1 ports [$got], expected [$2]"
}
every_record_has() {  # TABLE FIELD=VALUE...
  local table=$1 fv
  shift
  for fv in "$@"; do
    "$DUMP" out.tar "$table" | grep '^rec ' | grep -vq " $fv\( \|$\)" && note "$table: a record without $fv"
  done
}
absent_table() {
  [ "$("$DUMP" out.tar "$1" 2>&1)" = "keldo_dump: out.tar: no table $1" ] || note "$1 in the output"
}
out_version_is() {
  "$DUMP" out.tar | head -n 1 | grep -q "^container version=$1 name=" || note "header: $("$DUMP" out.tar | head -n 1)"
}

# ---- 3.4 to 3.6.
desc() {
  echo "table MigrUP_UPSL33VTbl34V"
  port MigrUP_UPSL33VTbl34V 1
  port MigrUP_UPSL33VTbl34V 2 upType=4 l1Act=1
}
run "3.4 two ports to A3.600" A3.400 A3.600
expect_status 0
records_are UPSL_UP 2
every_record_has UPSL_UP PtDscp=-1 PtPbit=-1
absent_table UP_UPSL33V
trc_line "2 records migarted in the UP_UPSL table from VOZUR release3.5 to 3.6"
trc_line "  2 out of 2 records consistency checked OK in UP_UPSL table"
done_case

desc() { :; }
run "3.4 without UP_UPSL33V" A3.400 A3.600
expect_status 0
records_are UPSL_UP 0
"$DUMP" out.tar UPSL_UP | grep -q '^fields .* PtDscp:CH PtPbit:CH$' || note "UPSL_UP fields: $("$DUMP" out.tar UPSL_UP)"
trc_line "isClassSchemaPresent returned false: UP_UPSL33V Table not found."
trc_line "   ERROR: 0 records found in old table"
trc_line "   ERROR: 1 records  migrated to new table"
done_case

desc() {
  echo "table MigrUPSL_UPTbl35V add=extra:UC"
  port MigrUPSL_UPTbl35V 1
}
run "3.5 UPSL_UP of another layout" A3.500 A3.600
expect_status 1
trc_line "Migration failure for UP_UPSL table in MgchUpsl subsystem"
trc_line "Layout of UP_UPSL IN THE OLD  DB DIFFERENT"
has_record "MgchUpsl migration failed"
log_line "Migration failed"
no_output
done_case

# ---- Impedance 12 of a type-3 port: out of range at 3.6, in range at 4.0.
desc() {
  echo "table MigrUPSL_UPTbl35V"
  port MigrUPSL_UPTbl35V 1 imp=12
}
run "3.5 impedance 12 to A3.600" A3.500 A3.600
expect_status 2
trc_line "  0 out of 1 records consistency checked OK in UP_UPSL table"
grep -q " error$" trc.log && note "a message line for a silent rule"
has_record "MgchUpsl consistency checking failed"
no_output
done_case

desc() {
  echo "table MigrUPSL_UPTbl36V"
  port MigrUPSL_UPTbl36V 1 imp=12
}
run "3.7 impedance 12 to A4.000" A3.700 A4.000
expect_status 0
trc_line "1 records migarted in the UP_UPSL table from VOZUR release3.7 to 4.0"
done_case

# ---- 4.1 to 5.3 on an RIDA shelf with the ISDN profile.
desc() {
  shelf 8236
  echo "table MigrUPSL_UPTbl40V"
  for id in 8 64 65; do port MigrUPSL_UPTbl40V $id; done
}
cde_line=1 profile='defaultISDNCodec u_law\r\nend\r\n' run "4.1 three ports to A5.300" A4.100 A5.300
expect_status 0
out_version_is A5.300
ports_are UPSL_UP "8 72 17"
every_record_has UPSL_UP clipMod=1 meter=1 'DN=""' isdnCdc=1 svAtMgc=1
ports_are upTCATable "8 72 17"
every_record_has upTCATable tcaEn=2 lossThd=1 jittThd=60 dlyThd=400
trc_line "isdnCodecVal is set it to 1"
trc_times 2 "3 records migarted in the upTCATable table from VOZUR release 5.1 to 5.2"
done_case

# The engine heads for the nearest registered version between the source
# and the target: 4.4.07 lies between 4.4 and 4.5, so a 4.4 container is
# taken past 4.5 here (to 5.3, where the DN keeps 16 of its 17 characters).
desc() {
  echo "table MigrUPSL_UPTbl43V"
  port MigrUPSL_UPTbl43V 1 "DN=\"$dn17\""
}
run "4.4 without CDE_FILE_PATH" A4.400 A5.300
expect_status 0
every_record_has UPSL_UP "DN=\"${dn17:0:16}\"" isdnCdc=0
trc_line "Read CDE_FILE_PATH information fail!!!"
trc_line "defaultISDNCodec can't be read from src cde files, set it to 0"
done_case

desc() {
  echo "table MigrUPSL_UPTbl45V"
  port MigrUPSL_UPTbl45V 1
  echo "table MigrupTCATable50V add=extra:UC"
}
run "4.6 upTCATable of another layout" A4.600 A5.000
expect_status 3
has_record "Delete Extent(upTCATable) because of different schema"
no_output
done_case

desc() {
  shelf 8236
  echo "table MigrUPSL_UPTbl51V"
  port MigrUPSL_UPTbl51V 100
}
run "4.4.07 port 100 to A5.300" A4.407 A5.300
expect_status 0
ports_are UPSL_UP 108
trc_line "1 records migarted in the UP_UPSL table from VOZUR release 5.0 to 5.1"
done_case

# ---- 5.1 to 5.2: an RIDA node's ports above 64 move down by 56.
desc() {
  shelf 8236
  echo "table MigrUPSL_UPTbl51V"
  for id in 64 65 100; do
    if [ $id = 64 ]; then port MigrUPSL_UPTbl51V $id "DN=\"$dn17\"" isdnCdc=2 adSt=${adSt64:-1}
    else port MigrUPSL_UPTbl51V $id "DN=\"$dn17\"" isdnCdc=2; fi
  done
  alerts 64 65 100
}
run "5.1 RIDA ports to A5.200" A5.100 A5.200
expect_status 0
ports_are UPSL_UP "64 9 44"
ports_are upTCATable "64 9 44"
every_record_has UPSL_UP "DN=\"${dn17:0:16}\"" isdnCdc=0 svAtMgc=1
trc_line "  6 out of 6 records consistency checked OK in upTCATable table"
done_case

adSt64=2 run "5.1 RIDA ports, one of them bad" A5.100 A5.200
expect_status 2
trc_line "adst error"
trc_line "  5 out of 6 records consistency checked OK in upTCATable table"
no_output
done_case

# ---- 5.1 without user ports: Plon gets both tables, Orva-V none.
desc() { shelf 8234; }
run "5.1 Plon without ports" A5.100 A5.200
expect_status 0
records_are UPSL_UP 0
records_are upTCATable 0
done_case

desc() { echo "table MigrupTCATable50V"; }
run "5.1 Orva-V without ports" A5.100 A5.300
expect_status 0
absent_table UPSL_UP
trc_line "need no migration of UPSL, so we quit"
done_case

# ---- A shelf table that gives no type: the Orva-V variant.
for shelf_desc in "table MigrShelfR33" "table MigrShelfR33 add=extra:UC
rec Type=8236"; do
  desc() {
    echo "$shelf_desc"
    echo "table MigrUPSL_UPTbl51V"
    port MigrUPSL_UPTbl51V 100
  }
  run "5.1 port 100, shelf [${shelf_desc%%$'\n'*}]" A5.100 A5.200
  expect_status 0
  trc_line "orva-v's db"
  grep -q "Host Shelf Type" trc.log && note "a shelf type was read"
  ports_are UPSL_UP 100
  done_case
done

# ---- 5.5 to 6.0 on an Orva-V node, in two runs: 5.6.02 lies between 5.6.01
# and any later target, and 5.6.01 has no edge to it.
desc() {
  echo "table MigrUPSL_UPTbl53V"
  port MigrUPSL_UPTbl53V 1 svAtMgc=2
  port MigrUPSL_UPTbl53V 2 isdnCdc=3
}
run "5.5 to A5.601" A5.500 A5.601
expect_status 0
records_are UPSL_UP 2
records_are SLUpTbl 0
records_are upLITable 0
trc_line "orva-v's db, migarte the SLUpTbl table from VOZUR release 5.5.02 to 5.6"
trc_line " migarte  from VOZUR release 5.6 to 5.6.01"
done_case

run "5.7 to A6.000" A5.700 A6.000
expect_status 0
out_version_is A6.000
[ "$("$DUMP" out.tar UPSL_UP | sed -n 's/^fields //p' | wc -w)" = 23 ] || note "UPSL_UP: $("$DUMP" out.tar UPSL_UP)"
"$DUMP" out.tar UPSL_UP | grep -q "^rec 0 .* svAtMgc=2 " || note "svAtMgc: $("$DUMP" out.tar UPSL_UP)"
every_record_has UPSL_UP isdnCdc=0 'ReSrv=""'
trc_line "orva-v's database, normal mgch_upsl mig continue"
trc_line " migarte  from VOZUR release 5.8 to 6.0"
done_case

desc() {
  shelf 8234 MigrShelfR5601
  echo "table MigrUPSL_UPTbl53V"
  port MigrUPSL_UPTbl53V 1 svAtMgc=${svAtMgc:-1}
}
# The side entry 5.6.02 cannot be started here: the engine heads for the
# nearest registered version between the source and the target (5.7), which
# 5.6.02 has no edge to; its step is tested in-process. 5.7 takes the same
# guard and rules.
run "5.7 Plon to A6.000" A5.700 A6.000
expect_status 0
trc_line "plon's database, normal mgch_upsl mig continue"
trc_line "getActualShelfType, other types"
done_case

# 5.7 to 5.7.01 is a clone inside one main release: the rule of svAtMgc is
# seen where a 5.3 container is checked.
svAtMgc=3 run "5.3 svAtMgc 3 checked where it stands" A5.300 A5.300
expect_status 2
trc_line "svAtMgc error"
no_output
done_case

desc() {
  echo "table MigrUPSL_UPTbl53V"
  port MigrUPSL_UPTbl53V 1
  echo "table MigrUPSL_upLITbl56V"
  for id in $(seq 50); do echo "rec portId=$id"; done
}
run "5.5.02 with a full upLITable" A5.502 A5.600
expect_status 1
trc_line "   ERROR: newUPLI_UPSLEntry.isValid() failed: max nbr of object/records reached"
log_line "Migration failed"
no_output
done_case

# ---- The capabilities list each step once, in order; a configuration
# without 5.5.02 leaves two of them out with a record each.
cap_lines() { grep -E "MgchUpsl +A[0-9.]{5} +A[0-9.]{5}" cap.log; }
title="-cap"
case_failed=0
cd "$work" && rm -rf case && mkdir case && cd case && cp "$CFG" rules.cfg
"$K" -cap -cfg rules.cfg -log cap.log >out 2>err
status=$?
expect_status 0
edges=$(cap_lines | awk '{print $2 "-" $3}' | tr '\n' ' ')
expected="A3.400-A3.500 A3.500-A3.600 A3.700-A4.000 A4.100-A4.200 A4.200-A4.300 A4.300-A4.400 A4.400-A4.500"
expected="$expected A4.500-A4.600 A4.600-A5.000 A5.000-A5.100 A4.407-A5.200 A5.100-A5.200 A5.200-A5.300"
expected="$expected A5.500-A5.501 A5.501-A5.502 A5.502-A5.600 A5.600-A5.601 A5.601-A5.700 A5.700-A5.701"
expected="$expected A5.602-A5.701 A5.701-A5.800 A5.800-A6.000 "
[ "$edges" = "$expected" ] || note "edges [$edges]"
grep -q "Invalid Reg by MgchUpsl" cap.log && note "an invalid registration"
done_case

title="-cap without 5.5.02"
case_failed=0
log_file=cap.log
sed 's/ {5.5.02,A5.502},//; s/ {A5.501,A5.502},//; s/ {A5.502,A5.600},//' "$CFG" >rules.cfg
"$K" -cap -cfg rules.cfg -log cap.log >out 2>err
status=$?
expect_status 0
[ "$(cap_lines | wc -l)" = 20 ] || note "not 20 edges: $(cap_lines)"
has_record "!!WARNING!!Invalid Reg by MgchUpsl from 5.5.01 to 5.5.02"
has_record "!!WARNING!!Invalid Reg by MgchUpsl from 5.5.02 to 5.6"
done_case

exit $fail
