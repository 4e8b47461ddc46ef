#!/usr/bin/env bash
# The MgchEqsl steps through the real keldo run: containers written by
# keldo_fixture, the result read back with keldo_dump, the trace and the log
# checked. Every case runs in a fresh directory with a copy of the test
# configuration and must leave no work directory or zone file behind.
# Arguments: keldo, keldo_fixture, keldo_dump, the test configuration.
set -u
K=$(realpath "$1")
FIXTURE=$(realpath "$2")
DUMP=$(realpath "$3")
CFG=$(realpath "$4")
log_file=run.log
. "$(dirname "$0")/case_lib.sh"

label=$(printf 'n%.0s' $(seq 36))

# The test configuration, or a working copy of it ("4.5 copy"): MgchEqsl
# leaves 4.2 for 4.5 where the others go to 4.3, so the copy leads 4.2
# straight to 4.5; and it leaves 4.4.07 out, a release between the two that
# the engine would otherwise head for.
config() {
  if [ -n "${copy45:-}" ]; then
    sed 's/{A4\.200,A4\.300}/{A4.200,A4.500}/; s/ {A4\.407,A5\.200},//' "$CFG"
  else
    cat "$CFG"
  fi
}

# Runs keldo from F to T on the container that desc writes; the status
# lands in $status.
run() {  # TITLE FROM TO
  title=$1
  case_failed=0
  cd "$work"
  rm -rf case && mkdir case && cd case
  config >rules.cfg
  desc >desc.txt
  "$FIXTURE" desc.txt in.tar || { note "keldo_fixture failed"; return; }
  "$K" -in in.tar -out out.tar -cfg rules.cfg -log run.log -trc -from "$2" -to "$3" >out 2>err
  status=$?
}
trc_has() { grep -qF -- "$1" trc.log || note "trc.log without [$1]"; }
trc_line() { tr -d '\r' <trc.log | grep -qxF -- "$1" || note "trc.log without the line [$1]"; }
no_output() { [ -e out.tar ] && note "wrote out.tar"; }
absent_table() {  # TABLE
  [ "$("$DUMP" out.tar "$1" 2>&1)" = "keldo_dump: out.tar: no table $1" ] || note "$1 still in the output"
}
dump_has() {  # TABLE LINE: a whole line of the table's dump
  "$DUMP" out.tar "$1" | grep -qxF -- "$2" || note "$1 without [$2]: $("$DUMP" out.tar "$1")"
}
header_has() {  # TABLE WORDS: the table's header line holds the words
  "$DUMP" out.tar "$1" | grep "^table " | grep -qF -- "$2" || note "$1 header: $("$DUMP" out.tar "$1" | grep "^table ")"
}

# ---- 3.3: the IP settings, one board, one node; every 3.3 container holds
# an empty MGI table for MgchMgsl. Variables: board_add (an extra field of
# the board table).
desc() {
  echo "container version=A3.300 name=site1"
  echo "table MigrMGIMGSL33V"
  echo "table MigrZAVO_EQSLTbl33V"
  echo "rec xlIpadd=1 xlntMsk=2 xlnxHop=3 xlVlan=100"
  echo "table MigrBOARD_EQSLTbl33V${board_add:+ add=$board_add}"
  echo "rec BoardId=0xA05 BrdType=2"
  echo "table MigrR33V_EQSLTbl34V"
  echo "rec R33VNId=7 NodeIp=8 NextHop=9 Userlab=\"$label\""
}

run "3.3 to A3.400" A3.300 A3.400
expect_status 0
dump_has BOARD_EQSL34V "rec 0 BoardId=2565 BrdType=2 LnxPort=10"
dump_has ZAVO_EQSL34V "rec 0 xlIpadd=1 xlntMsk=2 xlnxHop=3 xlVlan=100 prIpadd=0 prntMsk=0 prVlan=0"
dump_has ZAVO_OAM "rec 0 oVlan=4093"
for table in BOARD_EQSL ZAVO_EQSL; do absent_table $table; done
dump_has R33V_EQSL "rec 0 R33VNId=7 NodeIp=8 NextHop=9 Userlab=\"$label\""
trc_line " Add  new table ZAVO_OAM with a record OAM VLAN 4093 in release VOZUR 3.4."
trc_line "  1 out of 1 records consistency checked OK in BOARD_EQSL  table"
# The plain configuration refuses the one step it has no path for.
[ "$(records | grep -c "Invalid Reg by MgchEqsl")" = 1 ] || note "MgchEqsl refusals: $(records | grep "Invalid Reg")"
has_record "!!WARNING!!Invalid Reg by MgchEqsl from 4.2 to 4.5"
grep -q "register mgsl_eqsl when we are compiled in to zavo keldo" trc.log &&
  [ "$(grep -n "register mgsl_eqsl" trc.log | cut -d: -f1)" -lt "$(grep -n "register mgsl_mgi" trc.log | cut -d: -f1)" ] ||
  note "MgchEqsl not registered first"
done_case

run "3.3 to A3.500" A3.300 A3.500
expect_status 0
dump_has EQSL_NODE "rec 0 NodeId=7 NodeIp=8 NextHop=9 Userlab=\"$label\""
dump_has EQSL_BOARD "rec 0 BoardId=2565 BrdType=2 LnxPort=10"
dump_has EQSL_XLES "rec 0 xlIpadd=1 xlntMsk=2 xlnxHop=3 xlVlan=100 prIpadd=0 prntMsk=0 prVlan=0"
for table in ZAVO_EQSL34V BOARD_EQSL34V R33V_EQSL ZAVO_OAM; do absent_table $table; done
trc_line "1 records consistency checked OK in the EQSL_NODE Table from release VOZUR 3.4"
done_case

board_add=extra:UC run "3.3 board table with an extra field" A3.300 A3.400
expect_status 1
trc_has "Migration failure for BOARD_EQSL table in MgchEqsl subsystem"
trc_has "Layout of BOARD_EQSLTbl33V IN THE OLD  DB DIFFERENT"
has_record "MgchEqsl migration failed"
no_output
done_case

# ---- 3.4: a board out of both ranges fails the 3.5 check.
desc() {
  echo "container version=A3.400 name=site1"
  echo "table MigrBOARD_EQSLTbl34V"
  echo "rec BoardId=1 BrdType=1 LnxPort=86"
}
run "3.4 board of type 1 on port 86" A3.400 A3.500
expect_status 2
trc_line "Board Type: 1"
trc_line "Zorv port Type: 86"
trc_line "  0 out of 1 records consistency checked OK in EQSL_BOARD  table"
has_record "MgchEqsl consistency checking failed"
no_output
done_case

# ---- The board table in another layout at 3.7 and at 4.1.
board_version=A3.700 board_class=MigrEQSL_BOARDTbl35V
desc() {
  echo "container version=$board_version name=site1"
  echo "table $board_class add=extra:UC"
  echo "rec BoardId=1 BrdType=2 LnxPort=1"
}
run "3.7 board table with an extra field" A3.700 A4.000
expect_status 1
trc_line "R4.0Old EQSL_BOARD TABLE is inconsistent with input one"
has_record "MgchEqsl migration failed"
no_output
done_case

board_version=A4.100 board_class=MigrEQSL_BOARDTbl41V
run "4.1 board table with an extra field" A4.100 A4.200
expect_status 1
trc_line "R4.2Old EQSL_BOARD TABLE is inconsistent with input one"
has_record "MgchEqsl migration failed"
no_output
done_case

# ---- 4.2 to 4.5 through the 4.5 copy: the first of the boards is of type 7.
desc() {
  echo "container version=A4.200 name=site1"
  echo "table MigrEQSL_BOARDTbl42V"
  echo "rec BoardId=1 BrdType=7 LnxPort=1"
  for i in $(seq 2 "$boards"); do echo "rec BoardId=$i BrdType=2 LnxPort=1"; done
}
copy45=1 boards=104 run "4.2 with 104 boards to A4.500" A4.200 A4.500
expect_status 0
header_has EQSL_BOARD "max=104 reclen=16"
dump_has EQSL_BOARD "rec 0 BoardId=1 BrdType=10 LnxPort=1"
header_has EQSL_BOARD "records=104"
trc_line "104 records consistency checked OK in the EQSL_BOARD Table from release VOZUR 4.1"
done_case

copy45=1 boards=105 run "4.2 with 105 boards to A4.500" A4.200 A4.500
expect_status 1
trc_line "   ERROR: newTblEntry.isValid() failed: max nbr of object/records reached"
has_record "MgchEqsl migration failed"
log_line "The tool is exiting with status 1"
no_output
done_case

# ---- 5.1 to 5.2 behind the product guard. Variables: shelf (the shelf
# type; "none" no EqShelf, "empty" an empty one), xles (an EQSL_XLES),
# node35 (an EQSL_NODE in the 3.5 layout).
desc() {
  echo "container version=A5.100 name=site1"
  case "$shelf" in
    none) ;;
    empty) echo "table MigrShelfR33" ;;
    *) echo "table MigrShelfR33"; echo "rec Type=$shelf" ;;
  esac
  if [ -n "${xles:-}" ]; then
    echo "table MigrEQSL_XLESTbl35V"
    echo "rec xlIpadd=1 xlntMsk=2 xlnxHop=3 xlVlan=100 prIpadd=4 prntMsk=5 prVlan=0"
  fi
  if [ -n "${node35:-}" ]; then
    echo "table MigrEQSL_NODETbl35V"
    echo "rec NodeId=1"
  fi
}
shelf=8236 xles=1 run "5.1 RIDA with its IP settings" A5.100 A5.200
expect_status 0
trc_line "Host Shelf Type 0x202c"
trc_line "RIDA's database, normal mgch_eqsl mig continue"
header_has EQSL_XLES "reclen=104"
dump_has EQSL_XLES "rec 0 xlIpadd=1 xlntMsk=2 xlnxHop=3 xlVlan=100 prIpadd=4 prntMsk=5 prVlan=0 IPMode=2 DhcpOpt=\"\""
trc_line "  1 out of 1 records consistency checked OK in EQSL_XLES  table from release VOZUR5.2"
done_case

shelf=8234 run "5.1 Plon without IP settings" A5.100 A5.200
expect_status 0
trc_line "plon's database"
trc_line "this is R52, so create all eqsl tables"
header_has EQSL_NODE "reclen=88 first=240 records=0"
header_has EQSL_XLES "reclen=104 first=400 records=0"
trc_line "  0 out of 0 records consistency checked OK in EQSL_XLES  table from release VOZUR5.2"
done_case

# A Plon node table in another layout is replaced: the database reports the
# loss of persistent data.
shelf=8234 node35=1 run "5.1 Plon without IP settings, node table of 3.5" A5.100 A5.200
expect_status 3
trc_line "this is R52, so create all eqsl tables"
has_record "Delete Extent(EQSL_NODE) because of different schema"
no_output
done_case

for shelf in none empty; do
  run "5.1 without IP settings, EqShelf $shelf" A5.100 A5.200
  expect_status 0
  trc_line "orva-v's db"
  trc_line "has no eqsl sub-system's table, skip migration for voice"
  trc_line "orva-v' db in nt need no consistency check of EQSL, quit"
  grep -q "Host Shelf Type" trc.log && note "a shelf type logged"
  absent_table EQSL_XLES
  done_case
done

exit $fail
