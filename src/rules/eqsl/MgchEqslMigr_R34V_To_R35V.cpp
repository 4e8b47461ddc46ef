/*
 * MgchEqsl from 3.4 to 3.5 runs as four rows in order. The IP settings and boards move to their
 * 3.5 tables unchanged, the node table is copied with its identity moved from R33VNId to NodeId,
 * and ZAVO_OAM is deleted. The check validates the VLANs and each board's type and port, logging
 * each broken board rule, and only counts the nodes.
 */
#include "rules/eqsl/MgchEqslMigr_R34V_To_R35V.h"

#include "rules/common/MigrFrame.h"
#include "rules/eqsl/EqslRecords.h"
#include "rules/eqsl/EqslRules.h"

namespace {

// Only the identity is set here; the 3.5 layout has no field named R33VNId.
void nodeRule(const MigrR33V_EQSLTbl34V& old, MigrEQSL_NODETbl35V& rec) { rec.set_NodeId(old.get_R33VNId()); }

// ZAVO_OAM leaves the database.
MigrCode::MigrationStatus dropOamTable(const d_Database*, d_Database* to, const MigrTableDesc&, Ostream&) {
  // The extent is deleted from the new database, and no 3.5 table receives its VLAN.
  d_Extent<MigrZAVO_OAMTbl34V>(to).deleteExtent(true, false);
  return MigrCode::migrStatOK;
}

// No field rule is needed: both IP-settings layouts are built from EQSL_XLES34_FIELDS.
const MigrTableRow xlesTable = {
    .announcement = " migarte the ZAVO_EQSL table from VOZUR release3.4 to 3.5",
    .copy = migrFrame_tableCopy<MigrZAVO_EQSLTbl34V, MigrEQSL_XLESTbl35V>,
    .table = {
        .notFound = "isClassSchemaPresent returned false: ZAVO_EQSL Table not found.",
        .layoutFailure = "Migration failure for ZAVO_EQSL table in MgchEqsl subsystem",
        .layoutDiffers = "Layout of ZAVO_EQSL IN THE OLD  DB DIFFERENT",
        .handleTest = "EQSL_XLES35VEntry.isValid()",
        .closing = " record migarted in the EQSL_XLES table from VOZUR release3.4 to 3.5",
        .oldCountText = " record found in old table",
    },
};

// The same holds for the boards, whose layouts are both built from EQSL_BOARD34_FIELDS.
const MigrTableRow boardTable = {
    .announcement = " migarte the BOARD_EQSL table from VOZUR release3.4 to 3.5",
    .copy = migrFrame_tableCopy<MigrBOARD_EQSLTbl34V, MigrEQSL_BOARDTbl35V>,
    .table = {
        .notFound = "isClassSchemaPresent returned false: BOARD_EQSL Table not found.",
        .layoutFailure = "Migration failure for BOARD_EQSL table in MgchEqsl subsystem",
        .layoutDiffers = "Layout of BOARD_EQSL IN THE OLD  DB DIFFERENT",
        .handleTest = "EQSL_BOARD35VEntry.isValid()",
        .closing = " record migarted in the EQSL_BOARD table from VOZUR release3.4 to 3.5",
    },
};

// nodeRule carries the identity across the renamed field.
const MigrTableRow nodeTable = {
    .announcement = " migarte the EQSL_NODE table from VOZUR release3.4 to 3.5",
    .copy = migrFrame_tableCopy<MigrR33V_EQSLTbl34V, MigrEQSL_NODETbl35V, nodeRule>,
    .table = {
        .notFound = "isClassSchemaPresent returned false: R33V_EQSL Table not found.",
        .layoutFailure = "Migration failure for ZAVO_EQSL table in MgchEqsl subsystem",
        .layoutDiffers = "Layout of ZAVO_EQSL IN THE OLD  DB DIFFERENT",
        .handleTest = "EQSL_NODE35VEntry.isValid()",
        .closing = " record migarted in the EQSL_NODE table from VOZUR release3.4 to 3.5",
        .oldCountText = " record found in old table",
    },
};

// The descriptor is empty, since dropOamTable writes no line.
const MigrTableRow oamTable = {
    .announcement = " migarte the ZAVO_OAM table from VOZUR release3.4 to 3.5",
    .copy = dropOamTable,
    .table = {},
};

// The drop runs last, after the three copies.
const MigrTableRow* const tables[] = {&xlesTable, &boardTable, &nodeTable, &oamTable};

// Board checks go through eqslBoardLogged, so each broken rule writes its value.
const MigrCheckRow checks[] = {
    {
        .check = migrFrame_tableCheck<MigrEQSL_XLESTbl35V, eqslVlanValid<MigrEQSL_XLESTbl35V>>,
        .table = {.okText = " consistency checked OK in EQSL_XLES  table from release VOZUR3.4",
                  .stickyValidity = false},
    },
    {
        .check = migrFrame_tableCheck<MigrEQSL_BOARDTbl35V, eqslBoard35Valid<MigrEQSL_BOARDTbl35V>>,
        .table = {.okText = " consistency checked OK in EQSL_BOARD  table", .stickyValidity = false},
    },
    {
        .check = migrFrame_tableCheck<MigrEQSL_NODETbl35V, eqslAnyRecord<MigrEQSL_NODETbl35V>>,
        .table = {.okText = " records consistency checked OK in the EQSL_NODE Table from release VOZUR 3.4",
                  .countOnly = true},
    },
};

}  // namespace

MigrCode::MigrationStatus MgchEqslMigr_R34V_To_R35V::migrationFunction(const d_Database* from, d_Database* to) {
  // Runs the four rows; the migrateTable_ methods below run one each.
  return migrFrame_migrateRows(from, to, tables);
}

MigrCode::MigrationStatus MgchEqslMigr_R34V_To_R35V::migrateTable_EQSL_XLES(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRow(from, to, xlesTable);
}

MigrCode::MigrationStatus MgchEqslMigr_R34V_To_R35V::migrateTable_EQSL_BOARD(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRow(from, to, boardTable);
}

MigrCode::MigrationStatus MgchEqslMigr_R34V_To_R35V::migrateTable_EQSL_NODE(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRow(from, to, nodeTable);
}

MigrCode::MigrationStatus MgchEqslMigr_R34V_To_R35V::migrateTable_ZAVO_OAM(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRow(from, to, oamTable);
}

MigrCode::MigrationStatus MgchEqslMigr_R34V_To_R35V::consistencyCheckFunction(d_Database* desired) {
  // The checks read the 3.5 tables the migration wrote.
  return migrFrame_checkRows(desired, checks);
}
