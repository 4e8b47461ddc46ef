#!/usr/bin/env bash
# The MgchMgsl steps from 3.3 to 3.5 through the real keldo run: containers
# written by keldo_fixture from one template, the result read back with
# keldo_dump, the trace and the log checked. Every case runs in a fresh
# directory with a copy of the test configuration and must leave no work
# directory or zone file behind.
# Arguments: keldo, keldo_fixture, keldo_dump, the test configuration, the
# README's sample description.
set -u
K=$(realpath "$1")
FIXTURE=$(realpath "$2")
DUMP=$(realpath "$3")
CFG=$(realpath "$4")
SAMPLE=$(realpath "$5")
log_file=run.log
. "$(dirname "$0")/case_lib.sh"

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
write_desc() {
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

# Runs keldo from F to T on the container the variables describe; the
# status lands in $status.
run() {  # TITLE FROM TO
  title=$1
  case_failed=0
  cd "$work"
  rm -rf case && mkdir case && cd case
  cp "$CFG" rules.cfg
  write_desc >desc.txt
  "$FIXTURE" desc.txt in.tar || { note "keldo_fixture failed"; return; }
  "$K" -in in.tar -out out.tar -cfg rules.cfg -log run.log -trc -from "$2" -to "$3" >out 2>err
  status=$?
}
trc_has() { grep -qF -- "$1" trc.log || note "trc.log without [$1]"; }
# The database's trace stream ends its lines with a carriage return after the
# newline, so the line after one of its lines begins with that return.
trc_line() { tr -d '\r' <trc.log | grep -qxF -- "$1" || note "trc.log without the line [$1]"; }
no_output() { [ -e out.tar ] && note "wrote out.tar"; }
absent_table() {  # ARCHIVE TABLE
  local got
  got=$("$DUMP" "$1" "$2")
  [ $? = 1 ] || note "$2 still in the output"
  [ "$(echo "$got" | tail -n 1)" = "no table $2" ] || note "dump of absent $2: [$got]"
}
out_version_is() {  # VERSION
  "$DUMP" out.tar | head -n 1 | grep -q "^container version=$1 name=" || note "header: $("$DUMP" out.tar | head -n 1)"
}
records_of() {  # ARCHIVE TABLE: the number of records the dump gives the table
  "$DUMP" "$1" "$2" | sed -n 's/^table .* records=\([0-9]*\)$/\1/p'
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

# ---- The capabilities list the two steps once each.
title="-cap"
case_failed=0
cd "$work" && rm -rf case && mkdir case && cd case && cp "$CFG" rules.cfg
"$K" -cap -cfg rules.cfg -log cap.log >out 2>err
status=$?
expect_status 0
[ "$(grep -cE 'MgchMgsl +A3\.300 +A3\.400' cap.log)" = 1 ] || note "not one 3.3 to 3.4 line: $(cat cap.log)"
[ "$(grep -cE 'MgchMgsl +A3\.400 +A3\.500' cap.log)" = 1 ] || note "not one 3.4 to 3.5 line: $(cat cap.log)"
done_case

exit $fail
