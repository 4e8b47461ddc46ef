/*
 * MgchEqsl from 3.3 to 3.4 runs as three table rows in order. ZAVO_EQSL is copied with its new
 * provider fields zeroed, BOARD_EQSL is copied with the Zorv port taken from the board identity,
 * and ZAVO_OAM is created with one record. Each row can also run alone through its migrateTable_
 * method. The check then validates the 3.4 IP-settings and board records.
 */
#include "rules/eqsl/MgchEqslMigr_R33V_To_R34V.h"

#include "rules/common/MigrFrame.h"
#include "rules/eqsl/EqslRecords.h"
#include "rules/eqsl/EqslRules.h"

namespace {

// Equal to maxVlan, so the added record passes eqslVlanInRange.
constexpr d_ULong oamVlan = 4093;
constexpr d_ULong lnxPortMask = 0xFF00;
constexpr unsigned lnxPortShift = 8;

// The provider side starts unset.
void zavoRule(const MigrZAVO_EQSLTbl33V&, MigrZAVO_EQSLTbl34V& rec) {
  rec.set_prIpadd(0);
  rec.set_prntMsk(0);
  rec.set_prVlan(0);
}

// The Zorv port is bits 8 to 15 of the board's identity.
void boardRule(const MigrBOARD_EQSLTbl33V& old, MigrBOARD_EQSLTbl34V& rec) {
  // Example: BoardId 0x1203 gives (0x1203 & 0xFF00) >> 8 = 0x12, which is port 18 and inside the 1
  // to 24 the 3.4 check accepts. After the mask and shift the value is at most 255, so the cast to
  // d_Octet loses nothing.
  rec.set_LnxPort(static_cast<d_Octet>((old.get_BoardId() & lnxPortMask) >> lnxPortShift));
}

// ZAVO_OAM with its one record; a record that cannot be made fails the step.
MigrCode::MigrationStatus addOamTable(const d_Database*, d_Database* to, const MigrTableDesc& d, Ostream& log) {
  // The record is made in the new database only; the old one is not read.
  d_Extent<MigrZAVO_OAMTbl34V> extent(to);
  d_Ref<MigrZAVO_OAMTbl34V> record = extent.newObject();
  // Both failure paths write the descriptor's record-failure line before failing.
  if (!record.isValid()) {
    migrFrame_recordFailed(extent, d, log);
    return MigrCode::migrStatFail;
  }
  record->set_oVlan(oamVlan);
  if (!extent.saveObject(record)) {
    migrFrame_recordFailed(extent, d, log);
    return MigrCode::migrStatFail;
  }
  // Written only after the record is saved.
  log << d.closing << endl;
  return MigrCode::migrStatOK;
}

// zavoRule runs on each copied record.
const MigrTableRow zavoTable = {
    .announcement = " migarte the ZAVO_EQSL table from VOZUR release3.3 to 3.4",
    .copy = migrFrame_tableCopy<MigrZAVO_EQSLTbl33V, MigrZAVO_EQSLTbl34V, zavoRule>,
    .table = {
        .notFound = "isClassSchemaPresent returned false: ZAVO_EQSL Table not found.",
        .layoutFailure = "Migration failure for ZAVO_EQSL table in MgchEqsl subsystem",
        .layoutDiffers = "Layout of ZAVO_EQSLTbl33V IN THE OLD  DB DIFFERENT",
        .handleTest = "newZAVO_EQSLEntry.isValid()",
        .closing = " record migarted in the ZAVO_EQSL table from VOZUR release3.3 to 3.4",
        .oldCountText = " record found in old table",
    },
};

// boardRule fills the one field the 3.3 layout lacks.
const MigrTableRow boardTable = {
    .announcement = " migarte the BOARD_EQSL table from VOZUR release3.3 to 3.4",
    .copy = migrFrame_tableCopy<MigrBOARD_EQSLTbl33V, MigrBOARD_EQSLTbl34V, boardRule>,
    .table = {
        .notFound = "isClassSchemaPresent returned false: BOARD_EQSL Table not found.",
        .layoutFailure = "Migration failure for BOARD_EQSL table in MgchEqsl subsystem",
        .layoutDiffers = "Layout of BOARD_EQSLTbl33V IN THE OLD  DB DIFFERENT",
        .handleTest = "newBOARD_EQSLEntry.isValid()",
        .closing = " record migarted in the BOARD_EQSL table from VOZUR release3.3 to 3.4",
        .oldCountText = " record found in old table",
    },
};

// Only handleTest and closing are set, since addOamTable reads no old table.
const MigrTableRow oamTable = {
    .announcement = " migarte the ZAVO_OAM table from VOZUR release3.3 to 3.4",
    .copy = addOamTable,
    .table = {
        .handleTest = "newZAVO_OAMEntry.isValid()",
        .closing = " Add  new table ZAVO_OAM with a record OAM VLAN 4093 in release VOZUR 3.4.",
    },
};

// The order of the full step; each row can also run alone.
const MigrTableRow* const tables[] = {&zavoTable, &boardTable, &oamTable};

// Only the IP settings and the boards are checked; ZAVO_OAM has no check.
const MigrCheckRow checks[] = {
    {
        .check = migrFrame_tableCheck<MigrZAVO_EQSLTbl34V, eqslVlanValid<MigrZAVO_EQSLTbl34V>>,
        .table = {.okText = " consistency checked OK in ZAVO_EQSL34V  table from release VOZUR3.3",
                  .stickyValidity = false},
    },
    {
        .check = migrFrame_tableCheck<MigrBOARD_EQSLTbl34V, eqslBoard34Valid<MigrBOARD_EQSLTbl34V>>,
        .table = {.okText = " consistency checked OK in BOARD_EQSL  table", .stickyValidity = false},
    },
};

}  // namespace

MigrCode::MigrationStatus MgchEqslMigr_R33V_To_R34V::migrationFunction(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRows(from, to, tables);
}

MigrCode::MigrationStatus MgchEqslMigr_R33V_To_R34V::migrateTable_ZAVO_EQSL(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRow(from, to, zavoTable);
}

MigrCode::MigrationStatus MgchEqslMigr_R33V_To_R34V::migrateTable_BOARD_EQSL(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRow(from, to, boardTable);
}

MigrCode::MigrationStatus MgchEqslMigr_R33V_To_R34V::migrateTable_ZAVO_OAM(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRow(from, to, oamTable);
}

MigrCode::MigrationStatus MgchEqslMigr_R33V_To_R34V::consistencyCheckFunction(d_Database* desired) {
  // Each row checks the 3.4 table the migration wrote.
  return migrFrame_checkRows(desired, checks);
}
