#!/usr/bin/env bash
# The alarm, trap and system rules through the real keldo run: containers
# written by keldo_fixture, the result read back with keldo_dump, the trace
# and the log checked. Every case runs in a fresh directory with a copy of
# the test configuration and must leave no work directory or zone file behind.
# Arguments: keldo, keldo_fixture, keldo_dump, the test configuration.
set -u
K=$(realpath "$1")
FIXTURE=$(realpath "$2")
DUMP=$(realpath "$3")
CFG=$(realpath "$4")
log_file=run.log
. "$(dirname "$0")/case_lib.sh"
. "$(dirname "$0")/rules_lib.sh"
prepare_case() { :; }

trc_count() {  # LINE N: the line appears N times
  local n
  n=$(tr -d '\r' <trc.log | grep -cxF -- "$1")
  [ "$n" = "$2" ] || note "trc.log has [$1] $n times, expected $2"
}
dump_has() {  # TABLE LINE: the dump of the output's table has the line
  "$DUMP" out.tar "$1" | grep -qxF -- "$2" || note "$1 without [$2]: $("$DUMP" out.tar "$1")"
}
alarm() {  # TYPE NR [SEV SERVAFF REPMODE LOGMODE]
  echo "rec Type=$1 Nr=$2 Sev=${3:-1} ServAff=${4:-0} RepMode=${5:-0} LogMode=${6:-0}"
}
manager() {  # N [EXTMASK]
  echo "rec Addr=$1 Port=$1 Prio=$1 Index=$1 Mask=$1 WinMax=$1 WinTime=$1 MaxBuf=$1 Seconds=$1 AlSever=$1${2:+ ExtMask=$2}"
}

# ---- Alarm 2.2 to 2.3: type 9 up to 4 renumbered; another layout fails.
write_desc() {
  echo "container version=A2.200 name=site1"
  echo "table MigrAlrmTblR22${add:+ add=$add}"
  alarm 9 4
  alarm 8 3
}
run "alarm 2.2" A2.200 A2.300
expect_status 0
dump_has AlrmTbl "rec 0 Type=9 Nr=14 Sev=1 ServAff=0 RepMode=0 LogMode=0"
dump_has AlrmTbl "rec 1 Type=8 Nr=3 Sev=1 ServAff=0 RepMode=0 LogMode=0"
trc_line "All consistency check ok"
done_case

add=extra:UC run "alarm 2.2 in another layout" A2.200 A2.300
expect_status 1
trc_line "Migration failure for AlrmTbl table in Alarm subsystem"
trc_line "Layout of AlrmTbl IN THE OLD DB DIFFERENT"
trc_line "migrate_AlrmTbl(from, to)"
has_record "Alarm migration failed"
no_output
done_case

# ---- Alarm 3.7 to 4.0: the unsupported alarms dropped; the check of 4.0
# fails on severity 0.
write_desc() {
  echo "container version=A3.700 name=site1"
  echo "table MigrAlrmTblR37"
  alarm 68 1
  alarm 2 8
  alarm 10 1 "${sev:-2}" 1 0 1
}
run "alarm 3.7" A3.700 A4.000
expect_status 0
"$DUMP" out.tar AlrmTbl | grep -q "^table AlrmTbl max=0 .* records=1$" || note "AlrmTbl: $("$DUMP" out.tar AlrmTbl)"
# The dropped alarms' new records were made and left unsaved: the kept one
# lies in the third slot.
dump_has AlrmTbl "rec 2 Type=10 Nr=1 Sev=2 ServAff=1 RepMode=0 LogMode=1"
trc_line "QEPW alarm no longer present in R4.0"
trc_line "EquipHolder-Extension Chain Installation Alarm , no longer supported in R4.0"
done_case

sev=0 run "alarm 3.7 with severity 0" A3.700 A4.000
expect_status 2
trc_line " InValid Alarm Sev "
trc_line "Consistency check not ok"
has_record "Alarm consistency checking failed"
no_output
done_case

# ---- Alarm 5.5.02 to 5.6: values out of range dropped, severity 0 kept.
write_desc() {
  echo "container version=A5.502 name=site1"
  echo "table MigrAlrmTblR40"
  alarm 1 1 0
  alarm 1 2 6 0 0 2
}
run "alarm 5.5.02" A5.502 A5.600
expect_status 0
[ "$(records_of out.tar AlrmTbl)" = 1 ] || note "AlrmTbl: $("$DUMP" out.tar AlrmTbl)"
dump_has AlrmTbl "rec 0 Type=1 Nr=1 Sev=0 ServAff=0 RepMode=0 LogMode=0"
trc_line " InValid Alarm Sev "
trc_line " InValid Alarm LogMode "
trc_line "R56 Alarm consistency check ok"
done_case

# ---- TrapMngr 4.1 to 4.0.10: a table already in the 4.0.10 layout is kept;
# a third layout fails.
write_desc() {
  echo "container version=A4.100 name=site1"
  echo "table ${trap_class:-MigrTrapMngrTbl4010V}${add:+ add=$add}"
  manager 7 "${ext-5}"
}
run "trap 4.1 in the 4.0.10 layout" A4.100 A4.200
expect_status 0
trc_line "Dummy migration of TrapMngr as the R4102x DB has required schema"
dump_has TrapMngr "rec 0 Addr=7 Port=7 Prio=7 Index=7 Mask=7 WinMax=7 WinTime=7 MaxBuf=7 Seconds=7 AlSever=7 ExtMask=5"
done_case

trap_class=MigrTrapMngrTbl35V add=extra:UC ext= run "trap 4.1 in a third layout" A4.100 A4.200
expect_status 1
trc_count "Layout of TrapMngr in the R4.1 DB is different from the KELDO definition" 2
has_record "TrapMngr migration failed"
no_output
done_case

# ---- TrapMngr 5.7.01 to 5.8, then TrapIfCtl 5.8 to 6.0.
write_desc() {
  echo "container version=A5.701 name=site1"
  echo "table MigrTrapMngrTbl4010V"
  manager 1 3
  manager 2 4
}
run "trap 5.7.01" A5.701 A5.800
expect_status 0
"$DUMP" out.tar TrapMngr | grep -q "^table TrapMngr max=11 reclen=48 .* records=2$" ||
  note "TrapMngr: $("$DUMP" out.tar TrapMngr)"
dump_has TrapMngr "rec 1 Addr=2 Port=2 Prio=2 Index=2 Mask=2 WinMax=2 WinTime=2 MaxBuf=2 Seconds=2 AlSever=2 ExtMask=4 ExtMsk2=0"
trc_line "2 records migrated from R5.701 TrapMngr -> R5.8.00 TrapMngr"
done_case

write_desc() { echo "container version=A5.800 name=site1"; }
run "empty 5.8" A5.800 A6.000
expect_status 0
[ "$(records_of out.tar trapItfCtlTbl)" = 0 ] || note "trapItfCtlTbl: $("$DUMP" out.tar trapItfCtlTbl)"
trc_line " consistency check of UdroTrap for ORVA R6.0"
done_case

# A "trapItfCtlTbl" in another layout is replaced by the database, which
# reports the loss of persistent data.
write_desc() {
  echo "container version=A5.800 name=site1"
  echo "table MigrTrapItfCtrlTblR60 add=extra:UC"
}
run "5.8 interface-control table in another layout" A5.800 A6.000
expect_status 3
has_record "Delete Extent(trapItfCtlTbl) because of different schema"
no_output
done_case

# ---- UdroSysV 4.1 to 4.2: an identifier that fills the 4.1 field ends the
# run when it is loaded; the table in the 4.2 layout fails the step.
write_desc() {
  echo "container version=A4.100 name=site1"
  echo "table ${sys_class:-MigrMurbPrtSystemMiscTbl41}"
  echo "rec systId=\"$sys_id\""
}
sys_id=ABCDEFGHIJKLMNOPQRSTU run "system identifier of 21 characters" A4.100 A4.200
expect_status 3
has_record "MigrMurbPrtSystemMiscTbl41,62,obj:0x"
has_record "strlen(udroSystemID_m)<=maxUdroSystemIDLength)"
no_output
done_case

sys_class=MigrMurbPrtSystemMiscTbl42 sys_id=NODE-ABC run "system table in the 4.2 layout" A4.100 A4.200
expect_status 1
trc_line "Migration failure for PrtSystemMisc table in UdroSysV subsystem"
trc_line "Layout of PrtSystemMisc IN THE OLD  DB DIFFERENT"
has_record "UdroSysV migration failed"
no_output
done_case

sys_id=NODE-ABC run "system identifier" A4.100 A4.200
expect_status 0
dump_has dmprot/PrtSystemMisc "rec 0 systId=\"NODE-ABC\""
"$DUMP" out.tar dmprot/PrtSystemMisc | grep -q "^table PrtSystemMisc max=1 reclen=76 " ||
  note "PrtSystemMisc: $("$DUMP" out.tar dmprot/PrtSystemMisc)"
trc_line "UdroSystemId:8"
done_case

# ---- The whole database: a 3.7 container W with tables of all six
# applications, taken in two runs (no edge is common to all six).
label36=$(printf 'l%.0s' $(seq 36))
write_desc() {
  echo "container version=A3.700 name=site1"
  echo "table MigrEQSL_BOARDTbl35V"
  echo "rec BoardId=0xA05 BrdType=7 LnxPort=10"
  echo "rec BoardId=0xB05 BrdType=5 LnxPort=11"
  echo "rec BoardId=0xC05 BrdType=2 LnxPort=12"
  echo "table MigrEQSL_XLESTbl35V"
  echo "rec xlIpadd=1 xlntMsk=2 xlnxHop=3 xlVlan=100 prIpadd=4 prntMsk=5 prVlan=0"
  echo "table MigrEQSL_NODETbl35V"
  echo "rec NodeId=7 NodeIp=1 NextHop=2 Userlab=\"$label36\""
  echo "table MigrMGSLMGIExtTbl37V"
  echo "rec MGIId=1 TmFmtTp=1 TMAX=2000 MNWDLY=200 MAXRtr=8 ActHbMd=2 ActHbTm=100 PsvHbMd=1 PsvHbTm=100" \
       "RTRMD=1 RTRTM=200 MWDly=5 PrvRSP=1000 EvReqID=3 EvList=\"ab\""
  echo "table MigrUPSL_UPTbl36V"
  echo "rec portId=1 adSt=1 upType=3 imp=5 electCh=0"
  echo "table MigrTrapMngrTbl35V"
  manager 1
  manager 2
  echo "table MigrMurbPrtSystemMiscTbl41"
  echo "rec systId=\"NODE-ABC\""
  echo "table MigrAlrmTblR37"
  alarm 68 1
  alarm 2 8
  alarm 10 1 2 1 0 1
  alarm 98 3 2 1 0 1
}
subsystems() {  # HEAD: the subsystems of the trace lines beginning with HEAD, in order
  tr -d '\r' <trc.log | sed -n "s/^$1//p" | tr '\n' ' '
}
run "whole database to A4.000" A3.700 A4.000
expect_status 0
[ "$(subsystems "Migrating data for subsystem: ")" = "MgchEqsl MgchMgsl MgchUpsl Alarm " ] ||
  note "migrated: $(subsystems "Migrating data for subsystem: ")"
dump_has AlrmTbl "rec 2 Type=10 Nr=1 Sev=2 ServAff=1 RepMode=0 LogMode=1"
dump_has AlrmTbl "rec 3 Type=98 Nr=3 Sev=2 ServAff=1 RepMode=0 LogMode=1"
[ "$(records_of out.tar AlrmTbl)" = 2 ] || note "AlrmTbl: $("$DUMP" out.tar AlrmTbl)"
dump_has TrapMngr "rec 1 Addr=2 Port=2 Prio=2 Index=2 Mask=2 WinMax=2 WinTime=2 MaxBuf=2 Seconds=2 AlSever=2"
dump_has dmprot/PrtSystemMisc "rec 0 systId=\"NODE-ABC\""
mv out.tar "$work/w40.tar"
done_case

write_desc() { :; }
title="whole database to A4.200"
case_failed=0
cd "$work" && rm -rf case && mkdir case && cd case
cp "$CFG" rules.cfg
"$K" -in "$work/w40.tar" -out out.tar -cfg rules.cfg -log run.log -trc -from A4.000 -to A4.200 >out 2>err
status=$?
expect_status 0
"$DUMP" out.tar | head -n 1 | grep -q "^container version=A4.200 " || note "version: $("$DUMP" out.tar | head -n 1)"
[ "$(subsystems "Migrating data for subsystem: ")" = \
  "MgchEqsl MgchMgsl TrapMngr MgchEqsl MgchMgsl MgchUpsl TrapMngr UdroSysV " ] ||
  note "migrated: $(subsystems "Migrating data for subsystem: ")"
[ "$(subsystems "Consistency checking of data for the subsystem: ")" = \
  "MgchEqsl MgchMgsl MgchUpsl TrapMngr TrapIfCtl UdroSysV Alarm " ] ||
  note "checked: $(subsystems "Consistency checking of data for the subsystem: ")"
"$DUMP" out.tar EQSL_BOARD | sed -n 's/^rec .* BrdType=\([0-9]*\) .*/\1/p' | tr '\n' ' ' | grep -qx "10 8 2 " ||
  note "EQSL_BOARD: $("$DUMP" out.tar EQSL_BOARD)"
"$DUMP" out.tar EQSL_NODE | grep -q "^table EQSL_NODE .*reclen=88 " || note "EQSL_NODE: $("$DUMP" out.tar EQSL_NODE)"
dump_has EQSL_NODE "rec 0 NodeId=7 NodeIp=1 NextHop=2 Userlab=\"$label36\""
"$DUMP" out.tar TrapMngr | grep -q "^table TrapMngr .*reclen=44 " || note "TrapMngr: $("$DUMP" out.tar TrapMngr)"
dump_has TrapMngr "rec 0 Addr=1 Port=1 Prio=1 Index=1 Mask=1 WinMax=1 WinTime=1 MaxBuf=1 Seconds=1 AlSever=1 ExtMask=0"
"$DUMP" out.tar dmprot/PrtSystemMisc | grep -q "^table PrtSystemMisc .*reclen=76 " ||
  note "PrtSystemMisc: $("$DUMP" out.tar dmprot/PrtSystemMisc)"
dump_has dmprot/PrtSystemMisc "rec 0 systId=\"NODE-ABC\""
[ "$(records_of out.tar AlrmTbl)" = 2 ] || note "AlrmTbl: $("$DUMP" out.tar AlrmTbl)"
dump_has AlrmTbl "rec 3 Type=98 Nr=3 Sev=2 ServAff=1 RepMode=0 LogMode=1"
for table in MGSL_MGIExt UPSL_UP; do
  [ "$(records_of out.tar $table)" = 1 ] || note "$table: $("$DUMP" out.tar $table)"
done
done_case

# ---- Capabilities of the six applications: with the path from 4.2 to 4.5
# added every registration holds (60 rows a block, in start-up order); the
# plain configuration refuses the MgchEqsl step 4.2 to 4.5 alone.
cap_rows() { awk '/^    [A-Za-z]+ +A[0-9.]+ +A[0-9.]+$/ { print $1 }' "$1"; }
check_rows() { awk '/^    [A-Za-z]+ +A[0-9.]+$/' "$1" | wc -l; }
title="capabilities"
case_failed=0
cd "$work" && rm -rf case && mkdir case && cd case
sed 's/{A4.200,A4.300},/{A4.200,A4.300}, {A4.200,A4.500},/' "$CFG" >cap.cfg
"$K" -cap -cfg cap.cfg -log cap.log -trc >out 2>err
status=$?
log_file=cap.log
expect_status 0
[ "$(cap_rows cap.log | wc -l)" = 60 ] || note "$(cap_rows cap.log | wc -l) migration rows"
[ "$(check_rows cap.log)" = 60 ] || note "$(check_rows cap.log) check rows"
[ "$(cap_rows cap.log | uniq | tr '\n' ' ')" = "MgchEqsl MgchMgsl MgchUpsl TrapMngr TrapIfCtl UdroSysV Alarm " ] ||
  note "domains in the order $(cap_rows cap.log | uniq | tr '\n' ' ')"
grep -qxF "    TrapMngr            A4.100           A4.200" cap.log || note "no TrapMngr row 4.1 to 4.0.10"
records | grep -q "Invalid Reg" && note "refused registrations: $(records)"
eqsl_at=$(grep -n "register mgsl_eqsl when we are compiled in to zavo keldo" trc.log | cut -d: -f1)
mgi_at=$(grep -n "register mgsl_mgi when we are compiled in to zavo keldo" trc.log | cut -d: -f1)
[ -n "$eqsl_at" ] && [ -n "$mgi_at" ] && [ "$eqsl_at" -lt "$mgi_at" ] || note "registration lines: $eqsl_at $mgi_at"
"$K" -cap -cfg "$CFG" -log plain.log >out 2>err || note "plain capabilities failed"
[ "$(cap_rows plain.log | wc -l)" = 59 ] || note "$(cap_rows plain.log | wc -l) plain migration rows"
log_file=plain.log
[ "$(records | grep -c "Invalid Reg")" = 1 ] || note "plain refusals: $(records)"
has_record "!!WARNING!!Invalid Reg by MgchEqsl from 4.2 to 4.5"
log_file=run.log
done_case

exit $fail
