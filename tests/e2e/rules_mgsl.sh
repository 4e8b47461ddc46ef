#!/usr/bin/env bash
# The MgchMgsl steps from 3.3 to 5.5 through the real keldo run: containers
# written by keldo_fixture from one template, the result read back with
# keldo_dump, the trace and the log checked. Every case runs in a fresh
# directory with a copy of the test configuration and must leave no work
# directory or zone file behind.
# Arguments: keldo, keldo_fixture, keldo_dump, the test configuration, the
# README's sample description, the header of the CDE profile tags.
set -u
K=$(realpath "$1")
FIXTURE=$(realpath "$2")
DUMP=$(realpath "$3")
CFG=$(realpath "$4")
SAMPLE=$(realpath "$5")
TAGS=$(realpath "$6")
log_file=run.log
. "$(dirname "$0")/case_lib.sh"
. "$(dirname "$0")/rules_lib.sh"

label=$(printf 'u%.0s' $(seq 36))

# The "full" container: the 3.3 MGI table and, already in their 3.4 layout,
# the MGI list, the SGI table and the MEGACO extension table. Variables
# change it: version, add (an extra field of the MGI table), no33 (leave the
# MGI table out), only33 (nothing else), the checked fields, ext_recs.
mgi_values() {
  echo "MGIId=1 peerMg=2 MGCVLAN=3 SGId=4 MGIIP=167772161 priIP=6 secIP=7 nextHop=8 subnet=9" \
       "MGIPort=${MGIPort:-2944} priPort=11 secPort=12 userLab=\"$label\" mgcType=${mgcType:-12}" \
       "admst=${admst:-1} IPConf=${IPConf:-1} PRTConf=5 SRTConf=6"
}
ext_record() {
  echo "rec MGIId=1 TmFmtTp=${TmFmtTp:-1} PtFmtS=\"pt\" MAXRtr=7 ActHbMd=1 PsvHbMd=3 RTRMD=${RTRMD:-0} RTRTM=${RTRTM:-99}"
}
full_desc() {
  echo "container version=${version:-A3.300} name=site1"
  if [ -z "${no33:-}" ]; then
    echo "table ${mgi_class:-MigrMGIMGSL33V}${add:+ add=$add}"
    echo "rec $(mgi_values)"
  fi
  [ -n "${only33:-}" ] && return
  echo "table MigrMGSLMGITbl34V"
  echo "rec idMGI=1"
  echo "table MigrMGSLSGITbl34V"
  echo "rec MGIId=1 SGIId=2 SGIIP=3 priAIP=4 secAIP=5 SGIPort=2905 priPort=6 secPort=7 SGUlab=\"sg\" admst=1"
  echo "table MigrMegacoExtTbl34V"
  for _ in $(seq "${ext_recs:-1}"); do ext_record; done
}
write_desc() { full_desc; }

# What a case adds to its directory before keldo runs (a profile, say).
prepare_case() { :; }

absent_table() {  # ARCHIVE TABLE
  local got
  got=$("$DUMP" "$1" "$2" 2>&1)
  [ $? = 1 ] || note "$2 still in the output"
  [ "$got" = "keldo_dump: $1: no table $2" ] || note "dump of absent $2: [$got]"
}
out_version_is() {  # VERSION
  "$DUMP" out.tar | head -n 1 | grep -q "^container version=$1 name=" || note "header: $("$DUMP" out.tar | head -n 1)"
}

# ---- "full" from 3.3 to 3.5.
run "full to A3.500" A3.300 A3.500
expect_status 0
out_version_is A3.500
for table in MGSL_MGIInfo MGSL_MGI MGSL_SGIInfo MGSL_MGIExt; do
  [ "$(records_of out.tar $table)" = 1 ] || note "$table without its one record"
done
"$DUMP" out.tar MGSL_MGIInfo | grep -qxF "rec 0 $(mgi_values) MgcExt=0" ||
  note "MGSL_MGIInfo: $("$DUMP" out.tar MGSL_MGIInfo)"
"$DUMP" out.tar MGSL_MGIExt | grep -q "^rec 0 .* RTRMD=1 RTRTM=4000$" || note "MGSL_MGIExt: $("$DUMP" out.tar MGSL_MGIExt)"
"$DUMP" out.tar MGSL_MGI | grep -qx "rec 0 idMGI=1" || note "MGSL_MGI: $("$DUMP" out.tar MGSL_MGI)"
for table in MGIMGSL_33V MGIMGSLTbl34V MGSL_Table SGIMGSLTable MegacoExtTbl; do absent_table out.tar $table; done
trc_line " migarte the MGIMGSLTbl table from VOZUR release3.3 to 3.4"
trc_line "1 records migarted in the MGIMGSLTbl table from VOZUR release3.3 to 3.4"
trc_line " the number of record0"
trc_line "  1 out of 1 records consistency checked OK in MGSL_MGIInfo table"
trc_line "  1 out of 1 records consistency checked OK in MGSL_MGIExt table"
log_line "Conversion & consistency checking of the database is Completed "
done_case

# ---- The 3.3 MGI table alone.
only33=1 run "3.3 MGI table only" A3.300 A3.500
expect_status 0
trc_has "isClassSchemaPresent returned false: MGSL_Table  not found."
trc_line "  MegacoExtTbl not found"
trc_line "  0 out of 0 records consistency checked OK in MGSL_MGIExt table"
done_case

# ---- Values out of range fail the check of the target; the bounds pass.
bad_value() {  # NAME=VALUE TABLE
  eval "$1 run \"full with $1\" A3.300 A3.500"
  expect_status 2
  log_line "Consistency ckecking failed"
  has_record "MgchMgsl consistency checking failed"
  trc_line "  0 out of 1 records consistency checked OK in $2 table"
  no_output
  done_case
}
for v in mgcType=13 MGIPort=1024 MGIPort=65535 admst=2 IPConf=2; do bad_value $v MGSL_MGIInfo; done
bad_value TmFmtTp=0 MGSL_MGIExt
for v in mgcType=12 MGIPort=1025 MGIPort=65534; do
  eval "$v run \"full with $v\" A3.300 A3.500"
  expect_status 0
  trc_line "  1 out of 1 records consistency checked OK in MGSL_MGIInfo table"
  done_case
done

# ---- The old MGI table in another layout, or missing.
add=extra:UC run "MGI table with an extra field" A3.300 A3.500
expect_status 1
trc_has "Migration failure for MGIMGSLTbl33V table in MgchMgsl subsystem"
trc_has "Layout of MGIMGSLTbl33V IN THE OLD  DB DIFFERENT"
log_line "Migration failed"
has_record "MgchMgsl migration failed"
no_output
done_case

no33=1 run "full without MGIMGSL_33V" A3.300 A3.500
expect_status 1
trc_has "isClassSchemaPresent returned false: MGIMGSLTable_33v Table not found."
no_output
done_case

# ---- Two extension records into a table of one.
version=A3.400 mgi_class=MigrMGIMGSLTbl34V ext_recs=2 RTRMD=1 RTRTM=100 run "3.4 two extension records" A3.400 A3.500
expect_status 1
trc_line " the number of record1"
trc_line "   ERROR: MGSLMGIExtTbl35VEntry.isValid() failed: max nbr of object/records reached"
trc_line "   ERROR: 2 records found in old table"
trc_line "   ERROR: 1 records  migrated to new table"
log_line "The tool is exiting with status 1"
no_output
done_case

# ---- A sound 3.4 container checked where it stands.
version=A3.400 mgi_class=MigrMGIMGSLTbl34V only33=1 run "3.4 check only" A3.400 A3.400
expect_status 0
log_line "Consistency checking on the database is successful"
no_output
done_case

# ---- The README's sample: a 3.3 container that reaches 3.5.
write_desc() { cat "$SAMPLE"; }
run "the README sample" A3.300 A3.500
expect_status 0
out_version_is A3.500
done_case

# ---- From 3.5 on: the "r35" container, the media-gateway profile where a
# case configures one.
tag() { sed -n "s/.*$1 = \"\([^\"]*\)\".*/\1/p" "$TAGS"; }
MG=$(tag cdeMediaGatewayTag)
ARCHIVE_TAG=$(tag cdeArchiveTag)
[ ${#MG} = 4 ] && [ ${#ARCHIVE_TAG} = 4 ] || { echo "FAIL: no profile tags in $TAGS"; exit 1; }
PROFILE='DSCP_voice 2E\nmaxWaitingDelay 7\nprovisionalResponse 2000\n'
pattern=$(printf 'p%.0s' $(seq 48))
# Variables change it: no_sgi (leave the SGI table out), ext_add (an extra
# field of the extension table), ActHbMd.
r35_desc() {
  echo "container version=A3.500 name=site1"
  echo "table MigrMGIMGSLTbl35V"
  echo "rec MGIId=1 MGIPort=2000 mgcType=5 admst=1 userLab=\"$label\""
  echo "table MigrMGSLMGITbl35V"
  echo "rec idMGI=1"
  if [ -z "${no_sgi:-}" ]; then
    echo "table MigrMGSLSGITbl35V"
    echo "rec MGIId=1 SGIId=2 SGIIP=3 SGIPort=2905 SGUlab=\"sg\" admst=1"
  fi
  echo "table MigrMGSLMGIExtTbl35V${ext_add:+ add=$ext_add}"
  echo "rec MGIId=1 TmFmtTp=1 PtFmtS=\"$pattern\" TMAX=2000 MNWDLY=200 MAXRtr=8 ActHbMd=${ActHbMd:-2}" \
       "ActHbTm=100 PsvHbMd=1 PsvHbTm=100 RTRMD=1 RTRTM=200"
}
write_desc() { r35_desc; }
# cde_line: the configuration names "cde"; profile: the profile lies there;
# cde_tar: the profile lies there packed by GNU tar as the CDE archive.
prepare_case() {
  [ -n "${cde_line:-}" ] && echo "CDE_FILE_PATH cde" >>rules.cfg
  if [ -n "${profile:-}" ]; then
    mkdir -p cde && printf "$PROFILE" >"cde/${MG}0001.cde"
  fi
  if [ -n "${cde_tar:-}" ]; then
    mkdir -p stage cde && printf "$PROFILE" >"stage/${MG}0001.cde"
    tar -cf "cde/${ARCHIVE_TAG}0001.tar" -C stage "${MG}0001.cde" || note "GNU tar failed"
  fi
}
reclen_of() {  # ARCHIVE TABLE
  "$DUMP" "$1" "$2" | sed -n 's/^table .* reclen=\([0-9]*\) .*$/\1/p'
}
field_is() {  # ARCHIVE TABLE FIELD VALUE: the value of the field in the table's first record
  local got
  got=$("$DUMP" "$1" "$2" | sed -n "s/^rec 0.* $3=\([^ ]*\).*$/\1/p")
  [ "$got" = "$4" ] || note "$2 $3=[$got], expected [$4]"
}
reclen_is() {  # ARCHIVE TABLE RECLEN
  [ "$(reclen_of "$1" "$2")" = "$3" ] || note "$2 reclen [$(reclen_of "$1" "$2")], expected $3"
}

cde_line=1 profile=1 run "r35 with its profile to A4.100" A3.500 A4.100
expect_status 0
out_version_is A4.100
reclen_is out.tar MGSL_MGIInfo 128
field_is out.tar MGSL_MGIInfo MGRDscp 46
field_is out.tar MGSL_MGIInfo userLab "\"$label\""
reclen_is out.tar MGSL_MGIExt 196
for fv in MWDly=7 PrvRSP=2000 ActHbTm=10 EvReqID=0 "PtFmtS=\"$pattern\""; do
  field_is out.tar MGSL_MGIExt "${fv%%=*}" "${fv#*=}"
done
reclen_is out.tar MGSL_SGIInfo 104
reclen_is out.tar MGSL_MGI 12
[ "$(grep -c "Start to apply MigrReadCDE object" trc.log)" = 1 ] || note "the reader not announced once"
trc_line "Got the CDE file path: cde"
trc_line "dscp_val=46"
trc_line "1 records migarted in the MGSLMGIExtTbl  from VOZUR R3.5V to R3.6V"
trc_line "1 records migarted in the MGSLMGIExtTbl  from VOZUR R3.7V to R4.0V"
trc_line "1 records migarted in the SGIMGSLTable  from VOZUR release4.0 to 4.1"
trc_line " consistency checked OK in MGSLSGITbl table"
done_case

# ---- Without a profile the defaults hold.
defaults_hold() {
  expect_status 0
  field_is out.tar MGSL_MGIExt MWDly 5
  field_is out.tar MGSL_MGIExt PrvRSP 1000
  field_is out.tar MGSL_MGIInfo MGRDscp 0
  trc_line "  1 out of 1 records consistency checked OK in MGSLMGIExtTbl table"
  trc_line "  1 out of 1 records consistency checked OK in MGSL_MGIInfo table"
}
run "r35 without CDE_FILE_PATH" A3.500 A3.600
defaults_hold
log_line "Can't find CDE_FILE_PATH at configure file"
trc_line "Read CDE_FILE_PATH information fail!!!"
done_case

cde_line=1 run "r35 without the profile directory" A3.500 A3.600
defaults_hold
log_line "==Get CDE file list fail!!!"
trc_line "Get CDE file list fail !!!"
done_case

# ---- The profile inside the CDE archive, unpacked by the run.
cde_line=1 cde_tar=1 run "r35 with the profile in the CDE archive" A3.500 A3.600
expect_status 0
log_line "==extractFromTarFile ok!"
field_is out.tar MGSL_MGIInfo MGRDscp 46
done_case

# ---- Active heartbeat mode 1 passes 3.5 and fails the 3.6 check.
ActHbMd=1 run "r35 with active heartbeat mode 1" A3.500 A3.600
expect_status 2
trc_line "  0 out of 1 records consistency checked failed in MGSLMGIExtTbl table"
grep -q "in MGSL_MGIInfo table" trc.log && note "MGSL_MGIInfo checked after the failure"
log_line "Consistency ckecking failed"
has_record "MgchMgsl consistency checking failed"
no_output
done_case

# ---- The extension table in another layout fails the migration; the
# interface table is still migrated.
ext_add=extra:UC run "r35 extension table with an extra field" A3.500 A3.600
expect_status 1
trc_has "Migration failure for MGSLMGIExtTbl  in MgchMgsl subsystem"
trc_has "Layout of MGSLMGIExtTbl IN THE OLD  DB DIFFERENT"
trc_line "1 records migarted in the MGIMGSLTbl table from VOZUR release3.5 to 3.6"
log_line "Migration failed"
no_output
done_case

# ---- Without the SGI table 4.1 holds it empty.
no_sgi=1 run "r35 without the SGI table" A3.500 A4.100
expect_status 0
reclen_is out.tar MGSL_SGIInfo 104
[ "$(records_of out.tar MGSL_SGIInfo)" = 0 ] || note "MGSL_SGIInfo: $("$DUMP" out.tar MGSL_SGIInfo)"
done_case

# ---- From 3.3 through every step.
write_desc() { full_desc; }
run "full to A4.100" A3.300 A4.100
expect_status 0
out_version_is A4.100
[ "$(grep -c "Current Migration Step" trc.log)" = 6 ] || note "not six hops: $(grep "Current Migration Step" trc.log)"
done_case

# ---- A second extension record stops the run at 3.5.
version=A3.400 mgi_class=MigrMGIMGSLTbl34V ext_recs=2 RTRMD=1 RTRTM=100 run "3.4 two extension records to A4.100" \
  A3.400 A4.100
expect_status 1
trc_line "   ERROR: MGSLMGIExtTbl35VEntry.isValid() failed: max nbr of object/records reached"
grep -q "Current Migration Step : from  DB Version - A3.500" trc.log && note "went on from A3.500"
no_output
done_case

# ---- From 4.1 on: the "r41" and "r46" containers, the voice fields of 4.2
# and the start timer of 5.1 from the profiles a case writes.
D1=$(tag cdeFirstDtmfTag)
[ ${#D1} = 4 ] || { echo "FAIL: no DTMF profile tag in $TAGS"; exit 1; }
label64=$(printf 'u%.0s' $(seq 64))
PROFILE_M='rfc2833_payloadtype 101\nstart_timer 30\nlong_timer 40\nshort_timer 6\ndata_jitter 80 20 40\nephemeralTermPrefix RTP/\nephemeral_termid 100 200\ninfinite_dial_start_timer yes\n'
ext41_values="MGIId=1 TmFmtTp=1 TMAX=2000 MNWDLY=200 MAXRtr=8 ActHbMd=2 ActHbTm=10 PsvHbMd=1 PsvHbTm=10 RTRMD=1"
ext41_values="$ext41_values RTRTM=200 MWDly=5 PrvRSP=1000 EvReqID=3 EvList=\"ab\""
r41_desc() {
  echo "container version=A4.100 name=site1"
  echo "table MigrMGIMGSLTbl41V"
  echo "rec MGIId=1 mgcType=5 MGIPort=2000 priPort=0 secPort=65535 admst=1 userLab=\"$label64\""
  echo "table MigrMGSLMGITbl35V"
  echo "rec idMGI=1"
  echo "table MigrMGSLSGITbl41V"
  echo "rec MGIId=1 SGIId=2 SGIPort=0 priPort=0 secPort=9000 SGUlab=\"sg\""
  echo "table MigrMGSLMGIExtTbl40V"
  echo "rec $ext41_values"
}
# Variables change it: sgi_add (an extra field of the SGI table), no_ext
# (leave the extension table out), mgcType, PtFmtS.
r46_desc() {
  echo "container version=A4.600 name=site1"
  echo "table MigrMGIMGSLTbl44V"
  echo "rec MGIId=1 mgcType=${mgcType:-5} MGIPort=2000 priPort=2944 secPort=0 thiPort=65535 TRTConf=1 MGMType=2" \
       "MGDName=\"localhost\" MGSVCRF=1 MGPName=\"AGW\""
  echo "table MigrMGSLMGITbl35V"
  echo "rec idMGI=1"
  echo "table MigrMGSLSGITbl44V${sgi_add:+ add=$sgi_add}"
  echo "rec MGIId=1 SGIId=2 thiAIP=10 ThiConf=1 SGUlab=\"sg\""
  [ -n "${no_ext:-}" ] && return
  echo "table MigrMGSLMGIExtTbl42V"
  echo "rec $ext41_values RlsType=1 PtFmtS=\"${PtFmtS:-AL}\" PldType=101 Process=1 StTimer=30 LTimer=20 STimer=5"
}
# mg_profile, d1_profile: the media-gateway and first DTMF profiles, named
# by the configuration. past_43: the Alarm domain leaves 4.3 for the branch
# 4.3.01, so a run from 4.3 to 4.4 takes a configuration without that path
# (Alarm's step 4.3 to 4.3.01 is then refused at registration).
prepare_case() {
  [ -n "${past_43:-}" ] && drop_path A4.300 A4.301
  [ -n "${mg_profile:-}${d1_profile:-}" ] || return 0
  echo "CDE_FILE_PATH cde" >>rules.cfg
  mkdir -p cde
  [ -n "${mg_profile:-}" ] && printf "$mg_profile" >"cde/${MG}0001.cde"
  [ -n "${d1_profile:-}" ] && printf "$d1_profile" >"cde/${D1}0001.cde"
  return 0
}
voice_fields="PldType StTimer LTimer STimer MaxDaJB MinDaJB IntDaJB EphTmPr EphTmMn EphTmMx"

write_desc() { r41_desc; }
past_43=1 mg_profile=$PROFILE_M d1_profile='dtmf_processing rfc2833\n' run "r41 with its profiles to A4.400" A4.100 A4.400
expect_status 0
out_version_is A4.400
reclen_is out.tar MGSL_MGIInfo 456
for fv in MGMType=2 'MGDName="localhost"' MGSVCRF=1 'MGPName="AGW"' priPort=2944 secPort=2944 thiPort=2944 \
          TRTConf=0 "userLab=\"$label64\""; do
  field_is out.tar MGSL_MGIInfo "${fv%%=*}" "${fv#*=}"
done
reclen_is out.tar MGSL_MGIExt 280
for fv in PldType=101 Process=2 StTimer=30 LTimer=40 STimer=6 MaxDaJB=80 MinDaJB=20 IntDaJB=40 'EphTmPr="RTP/"' \
          EphTmMn=100 EphTmMx=200 RlsType=1 EvReqID=0; do
  field_is out.tar MGSL_MGIExt "${fv%%=*}" "${fv#*=}"
done
reclen_is out.tar MGSL_SGIInfo 108
for fv in priPort=9900 secPort=9000 thiPort=9900; do field_is out.tar MGSL_SGIInfo "${fv%%=*}" "${fv#*=}"; done
for line in PldType=101 Process=rfc2833 StTimer=30 LTimer=40 STimer=6 MaxDaJB=80 MinDaJB=20 IntDaJB=40 \
            EphTmPr=RTP/ EphTmMn=100 EphTmMx=200; do
  trc_line "$line"
done
trc_line "old priPort is:0new priPort is: 2944"
trc_line "old priPort is:0new priPort is: 9900"
trc_line "1 records migarted in the MGSL_MGIInfo table from VOZUR release4.3 to 4.4"
trc_line "  1 out of 1 records consistency checked OK in MGSLMGITbl table"
done_case

run "r41 without CDE_FILE_PATH to A4.200" A4.100 A4.200
expect_status 0
for field in $voice_fields Process; do
  grep -qF "$field can't be read from src cde files, set it to " trc.log || note "no default line for $field"
done
trc_line "  1 out of 1 records consistency checked OK in MGSLMGITbl table"
trc_line "  1 out of 1 records consistency checked OK in MGSLMGIExtTbl table"
done_case

mg_profile='start_timer 70000\n' run "r41 with a start timer over 16 bits" A4.100 A4.200
expect_status 2
trc_line "StTimer=70000"
trc_line "  0 out of 1 records consistency checked failed in MGSLMGIExtTbl table"
log_line "Consistency ckecking failed"
has_record "MgchMgsl consistency checking failed"
no_output
done_case

write_desc() {
  echo "container version=A4.200 name=site1"
  echo "table MigrMGIMGSLTbl42V"
  echo "rec MGIId=1 mgcType=5 MGIPort=2000 MGMType=6 MGDName=\"localhost\" MGSVCRF=3 MGPName=\"AGW\""
  echo "table MigrMGSLSGITbl41V"
  echo "rec MGIId=1 SGIId=2"
}
run "4.2 interface with bad management values" A4.200 A4.300
expect_status 2
trc_line "consistency check:MG Type error:6"
trc_line "consistency check:MG SVCRF error:3"
trc_line "  0 out of 1 records consistency checked failed in MGSLMGITbl table"
no_output
done_case

write_desc() { r46_desc; }
mg_profile=$PROFILE_M run "r46 with its profile to A5.100" A4.600 A5.100
expect_status 0
out_version_is A5.100
reclen_is out.tar MGSL_MGIInfo 464
for fv in priPort=2944 secPort=2944 thiPort=2944 quaPort=2944 quaIP=0 TRTConf=1 QRTConf=0 ESAMGC=2; do
  field_is out.tar MGSL_MGIInfo "${fv%%=*}" "${fv#*=}"
done
reclen_is out.tar MGSL_SGIInfo 116
for fv in quaPort=9900 quaAIP=0 QuaConf=0 thiAIP=10 ThiConf=1; do field_is out.tar MGSL_SGIInfo "${fv%%=*}" "${fv#*=}"; done
reclen_is out.tar MGSL_MGIExt 280
field_is out.tar MGSL_MGIExt StTimer 0
field_is out.tar MGSL_MGIExt PtFmtS '"AL"'
trc_line "the quaIP is:0"
trc_line "new quaAIP is: 0"
trc_line "1 records migarted in the SGIMGSLTable  from VOZUR release4.6to 5.0"
trc_line "Start to Migrate MGSLMGIExtTbl from MGSLMGIExtTbl42V to MGSLMGIExtTbl51V"
trc_line "temp_sttimer=1"
trc_line "StTimer= 0"
trc_line "1 records migarted in the MGSLMGIExtTbl  from VOZUR R5.0V to R5.1V"
trc_line "  1 out of 1 records consistency checked OK in MGSLMGITbl table"
trc_line "  1 out of 1 records consistency checked OK in MGSLMGIExtTbl table"
done_case

sgi_add=extra:UC run "r46 SGI table with an extra field" A4.600 A5.000
expect_status 1
trc_has "Migration failure for SGIMGSLTable  in MgchMgsl subsystem"
trc_has "Layout of SGIMGSLTable IN THE OLD  DB DIFFERENT"
trc_line "1 records migarted in the MGSL_MGIInfo table from VOZUR release4.6 to 5.0"
log_line "Migration failed"
has_record "MgchMgsl migration failed"
no_output
done_case

mgcType=18 run "r46 with mgcType 18" A4.600 A5.100
expect_status 2
trc_line "  0 out of 1 records consistency checked failed in MGSLMGITbl table"
grep -q "in MGSLMGIExtTbl table" trc.log && note "MGSLMGIExtTbl checked after the failure"
no_output
done_case

PtFmtS=$(printf 'p%.0s' $(seq 50)) run "r46 with a pattern of 50" A4.600 A5.100
expect_status 2
trc_line "  1 out of 1 records consistency checked OK in MGSLMGITbl table"
trc_line "  0 out of 1 records consistency checked failed in MGSLMGIExtTbl table"
no_output
done_case

no_ext=1 run "r46 without the extension table" A4.600 A5.100
expect_status 0
trc_line "isClassSchemaPresent returned false: MGSLMGIExtTbl not found."
absent_table out.tar MGSL_MGIExt
trc_line "  0 out of 0 records consistency checked OK in MGSLMGIExtTbl table"
done_case

# ---- From 5.1 on: G and E are sound interface and extension values; the
# container takes its tables from variables: version, shelf (the EqShelf
# type, "none" for no shelf table), mgi and ext (the classes of MGSL_MGIInfo
# and MGSL_MGIExt, unset: left out), mgi_base (the interface fields for a
# layout without ESAMGC), mgi_set and ext_set (fields changed or added),
# ext_empty (the extension table without its record), lists (the MGI list
# and the SGI table too).
D255=$(printf 'd%.0s' $(seq 255))
P64=$(printf 'p%.0s' $(seq 64))
G50='mgcType=5 MGIPort=2000 MGMType=2 MGDName="localhost" MGSVCRF=1 MGPName="AGW"'
G="$G50 ESAMGC=2"
E='TmFmtTp=1 PtFmtS="AL" TMAX=2000 MNWDLY=200 MAXRtr=8 RlsType=1 ActHbMd=2 ActHbTm=10 PsvHbMd=1 PsvHbTm=10'
E="$E RTRMD=1 RTRTM=200 MWDly=5 PrvRSP=1000 PldType=101 Process=1 StTimer=30 LTimer=20 STimer=5"
set_fields() {  # FIELDS CHANGE...: the fields with each NAME=VALUE in place or added
  local line=$1 kv
  shift
  for kv in "$@"; do
    if echo " $line" | grep -q " ${kv%%=*}="; then
      line=$(echo "$line" | sed "s/\(^\| \)${kv%%=*}=[^ ]*/\1$kv/")
    else
      line="$line $kv"
    fi
  done
  echo "$line"
}
r5_desc() {
  echo "container version=${version:-A5.100} name=site1"
  [ "${shelf:-8236}" = none ] || printf 'table MigrShelfR33\nrec Type=%s\n' "${shelf:-8236}"
  if [ -n "${mgi:-}" ]; then
    echo "table $mgi"
    # shellcheck disable=SC2086
    echo "rec MGIId=1 $(set_fields "${mgi_base:-$G}" ${mgi_set:-})"
  fi
  if [ -n "${lists:-}" ]; then
    printf 'table MigrMGSLMGITbl35V\nrec idMGI=1\ntable MigrMGSLSGITbl50V\nrec MGIId=1 SGIId=2\n'
  fi
  if [ -n "${ext:-}" ]; then
    echo "table $ext"
    # shellcheck disable=SC2086
    [ -n "${ext_empty:-}" ] || echo "rec MGIId=1 $(set_fields "$E" ${ext_set:-})"
  fi
}
write_desc() { r5_desc; }
# run with the assignments VARS in effect: r5run VARS TITLE FROM TO.
r5run() {
  local vars=$1
  shift
  eval "$vars run \"\$1\" \"\$2\" \"\$3\""
}
trc_count() {  # COUNT LINE
  local got
  got=$(tr -d '\r' <trc.log | grep -cxF -- "$2")
  [ "$got" = "$1" ] || note "trc.log without [$2] $1 times ($got)"
}
fields_line() {  # ARCHIVE TABLE
  "$DUMP" "$1" "$2" | grep '^fields '
}

r51="mgi=MigrMGIMGSLTbl51V ext=MigrMGSLMGIExtTbl51V lists=1"
r5run "$r51 mgi_set='MGDName=\"$D255\" MGSVCRF=0 ESAMGC=7' ext_set=RlsType=0" "r51 to A5.500" A5.100 A5.500
expect_status 0
out_version_is A5.500
reclen_is out.tar MGSL_MGIInfo 468
for fv in MGSVCRF=1 ESAMGC=2 IPMode=2 "MGDName=\"$D255\""; do field_is out.tar MGSL_MGIInfo "${fv%%=*}" "${fv#*=}"; done
reclen_is out.tar MGSL_MGIExt 344
fields_line out.tar MGSL_MGIExt | grep -q IPMode && note "MGSL_MGIExt keeps IPMode"
field_is out.tar MGSL_MGIExt RlsType 1
field_is out.tar MGSL_MGIExt DhcpOpt '""'
reclen_is out.tar MGSL_SGIInfo 116
reclen_is out.tar MGSL_MGI 12
trc_line "Host Shelf Type 0x202c"  # every application's guard writes it
trc_count 4 "RIDA's database, normal mgch_mgsl mig continue"
trc_line "Current Migration Step : from  DB Version - A5.300 to DB Version - A5.301"
trc_line "1 records migarted in the MGSLMGIExtTbl  from VOZUR R5.2V to R5.3V"
trc_line "1records migarted in the MGSL_MGIInfo table from VOZUR release5.4 to 5.5"
trc_line "  1 out of 1 records consistency checked OK in MGSLMGITbl table"
log_line "Conversion & consistency checking of the database is Completed "
done_case

r5run "$r51 version=A4.407" "4.4.07 to A5.500" A4.407 A5.500
expect_status 0
out_version_is A5.500
trc_line " migarte the MGSLMGIExtTbl  from VOZUR release 4.4.07v to 5.2v"
done_case

# ---- Without the application's tables: Plon gets them all at 5.2, empty;
# another product is left alone.
shelf=8234 run "Plon shelf only to A5.500" A5.100 A5.500
expect_status 0
trc_line "plon's database"
trc_line "this is R52, so create all Mgch tables"
trc_line "0 records migarted in the MGSLMGIExtTbl  from VOZUR R5.2V to R5.3V"
trc_line "0records migarted in the MGSL_MGIInfo table from VOZUR release5.4 to 5.5"
trc_line "  0 out of 0 records consistency checked OK in MGSLMGITbl table"
for tr in MGSL_MGIInfo:468 MGSL_MGIExt:344 MGSL_MGI:12; do
  reclen_is out.tar "${tr%%:*}" "${tr#*:}"
  [ "$(records_of out.tar "${tr%%:*}")" = 0 ] || note "${tr%%:*} not empty"
done
done_case

shelf=8235 run "other shelf only to A5.500" A5.100 A5.500
expect_status 0
trc_line "orva-v's db"  # every application's guard writes it
trc_count 4 "ignore mgsl migration for db without mgsl sub-system"
trc_line "we are in nt keldo, and for orva-v db, need no consistency check"
"$DUMP" out.tar | grep -q "^table MGSL_" && note "MGSL_ tables in the output"
done_case

# ---- 5.2 to 5.3 resets the fields 5.2 added; its check refuses TMAX 999.
ext52="version=A5.200 ext=MigrMGSLMGIExtTbl52V"
r5run "$ext52 ext_set='RlsType=3 IPMode=1 DhcpOpt=\"opt\"'" "5.2 extension to A5.300" A5.200 A5.300
expect_status 0
for fv in RlsType=1 IPMode=2 'DhcpOpt=""'; do field_is out.tar MGSL_MGIExt "${fv%%=*}" "${fv#*=}"; done
done_case

r5run "$ext52 ext_set='RlsType=3 IPMode=1 DhcpOpt=\"opt\" TMAX=999'" "5.2 extension with TMAX 999" A5.200 A5.300
expect_status 2
trc_line "  0 out of 1 records consistency checked failed in MGSLMGIExtTbl table"
log_line "Consistency ckecking failed"
has_record "MgchMgsl consistency checking failed"
no_output
done_case

# ---- 5.3 to 5.3.01 within one main release: a clone, checked by 5.2 to 5.3.
version=A5.300 ext=MigrMGSLMGIExtTbl53V run "5.3 extension to A5.301" A5.300 A5.301
expect_status 0
log_line "Cloning database from version A5.300 to version A5.301"
trc_line "  1 out of 1 records consistency checked OK in MGSLMGIExtTbl table"
out_version_is A5.301
done_case

# ---- "r5301": the IP mode moves into the interface record.
r5301="version=A5.301 mgi=MigrMGIMGSLTbl51V ext=MigrMGSLMGIExtTbl53V"
r5301_mgi="priPort=0 secPort=65535 thiPort=5060 MGSVCRF=3 ESAMGC=0"
r5run "$r5301 mgi_set='$r5301_mgi' ext_set=IPMode=1" "r5301 to A5.400" A5.301 A5.400
expect_status 0
reclen_is out.tar MGSL_MGIInfo 472
for fv in IPMode=1 priPort=2944 secPort=2944 thiPort=5060 MGSVCRF=1 ESAMGC=2; do
  field_is out.tar MGSL_MGIInfo "${fv%%=*}" "${fv#*=}"
done
reclen_is out.tar MGSL_MGIExt 344
trc_line " migarte the MGSLMGIExtTbl  from VOZUR release 5.3v to 5.4v"
trc_line "Start to Migrate MGSLMGIExtTbl from MGSLMGIExtTbl53V to MGSLMGIExtTbl54V"
trc_line "old priPort is:0new priPort is: 2944"
trc_line "  1 out of 1 records consistency checked OK in MGSLMGITbl table"
trc_line "  1 out of 1 records consistency checked OK in MGSLMGIExtTbl table"
done_case

# An interface record without its extension record fails the run.
for variant in empty absent; do
  if [ $variant = empty ]; then
    r5run "$r5301 mgi_set='$r5301_mgi' ext_empty=1" "r5301 with an empty extension table" A5.301 A5.400
  else
    r5run "$r5301 mgi_set='$r5301_mgi' ext=" "r5301 without the extension table" A5.301 A5.400
    trc_line "isClassSchemaPresent returned false: MGSLMGIExtTbl not found."
  fi
  expect_status 1
  trc_line "   ERROR: no MGSL_MGIExt record for the MGSL_MGIInfo record"
  trc_line "   ERROR: 1 records found in old table"
  trc_line "   ERROR: 0 records  migrated to new table"
  log_line "Migration failed"
  has_record "MgchMgsl migration failed"
  no_output
  done_case
done

# Another product without the extension table skips 5.4, and 5.5 finds the
# interface table in its 5.1 layout.
r5run "$r5301 shelf=8235 ext=" "r5301 of another product without the extension table" A5.301 A5.500
expect_status 1
trc_line "orva-v's db"
trc_line "ignore mgsl migration for db without mgsl sub-system"
trc_line "Migration failure for MGSL_MGIInfo table in MgchMgsl subsystem"
trc_line "Layout of MGSL_MGIInfo IN THE OLD  DB DIFFERENT"
no_output
done_case

# ---- 5.4 to 5.5 narrows the names; its check refuses the flags it copies.
r54="version=A5.400 mgi=MigrMGIMGSLTbl54V ext=MigrMGSLMGIExtTbl54V"
r54_mgi="MGDName=\"${D255}n\" MGPName=\"${P64}q\" secPort=65535 quaPort=0"
r5run "$r54 mgi_set='$r54_mgi'" "5.4 long names to A5.500" A5.400 A5.500
expect_status 0
for fv in "MGDName=\"$D255\"" "MGPName=\"$P64\"" secPort=2944 quaPort=0; do
  field_is out.tar MGSL_MGIInfo "${fv%%=*}" "${fv#*=}"
done
reclen_is out.tar MGSL_MGIExt 344
for fv in TMAX=2000 PldType=101 StTimer=30; do field_is out.tar MGSL_MGIExt "${fv%%=*}" "${fv#*=}"; done
done_case

r5run "$r54 mgi_set='$r54_mgi MGSVCRF=0 ESAMGC=5'" "5.4 flags out of range" A5.400 A5.500
expect_status 2
trc_line "1records migarted in the MGSL_MGIInfo table from VOZUR release5.4 to 5.5"
trc_line "  0 out of 1 records consistency checked failed in MGSLMGITbl table"
no_output
done_case

# ---- A Plon database whose interface table is in the 5.0 layout: making
# the 5.1 table drops it, a loss of stored data that ends the run.
shelf=8234 mgi=MigrMGIMGSLTbl50V mgi_base=$G50 run "Plon with a 5.0 interface table" A5.100 A5.200
expect_status 3
has_record "Delete Extent(MGSL_MGIInfo) because of different schema"
grep -qE "^ user name +: *pelo" run.log || note "no record of user pelo"
log_line "The tool is exiting with status 3"
no_output
done_case

# ---- The capabilities list each step once, in order.
title="-cap"
case_failed=0
cd "$work" && rm -rf case && mkdir case && cd case && cp "$CFG" rules.cfg
"$K" -cap -cfg rules.cfg -log cap.log >out 2>err
status=$?
expect_status 0
edges=$(grep -E '^ *MgchMgsl +A[0-9]\.[0-9]{3} +A[0-9]\.[0-9]{3} *$' cap.log | awk '{print $2, $3}' | tr '\n' ' ')
expected=""
for edge in A3.300:A3.400 A3.400:A3.500 A3.500:A3.600 A3.600:A3.700 A3.700:A4.000 A4.000:A4.100 A4.100:A4.200 \
            A4.200:A4.300 A4.300:A4.400 A4.600:A5.000 A5.000:A5.100 A4.407:A5.200 A5.100:A5.200 A5.200:A5.300 \
            A5.300:A5.301 A5.301:A5.400 A5.400:A5.500; do
  expected="$expected${edge%%:*} ${edge#*:} "
done
[ "$edges" = "$expected" ] || note "edges [$edges], expected [$expected]"
[ "$(grep -cE '^ *MgchMgsl +A[0-9]\.[0-9]{3} *$' cap.log)" = 17 ] || note "not 17 checks: $(cat cap.log)"
grep -q "Invalid Reg by MgchMgsl" cap.log && note "an invalid registration"
done_case

exit $fail
