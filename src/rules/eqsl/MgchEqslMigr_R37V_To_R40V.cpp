/*
 * Rewrites the EQSL board table into its 4.0 layout, reading it with the 3.5 board record type and
 * copying records with no per-record rule. A failing table is handed to eqslRecreate with its
 * message. One row serves both the full run and the per-table method, and the check validates the
 * 4.0 records with eqslBoard40Valid.
 */
#include "rules/eqsl/MgchEqslMigr_R37V_To_R40V.h"

#include "rules/common/MigrFrame.h"
#include "rules/eqsl/EqslRecords.h"
#include "rules/eqsl/EqslRules.h"

namespace {

const MigrTableRow boardTable = {
    .announcement = " migarte the BOARD_EQSL table from VOZUR release3.7 to 4.0",
    .copy = migrFrame_tableCopy<MigrEQSL_BOARDTbl35V, MigrEQSL_BOARDTbl40V>,
    .table = eqslRecreate("R4.0Old EQSL_BOARD TABLE is inconsistent with input one"),
};

const MigrTableRow* const tables[] = {&boardTable};

// Only okText and stickyValidity are set; the other check fields are value-initialized.
const MigrCheckRow checks[] = {
    {
        .check = migrFrame_tableCheck<MigrEQSL_BOARDTbl40V, eqslBoard40Valid<MigrEQSL_BOARDTbl40V>>,
        .table = {.okText = " consistency checked OK in EQSL_BOARD  table", .stickyValidity = false},
    },
};

}  // namespace

MigrCode::MigrationStatus MgchEqslMigr_R37V_To_R40V::migrationFunction(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRows(from, to, tables);
}

MigrCode::MigrationStatus MgchEqslMigr_R37V_To_R40V::migrateTable_EQSL_BOARD(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRow(from, to, boardTable);
}

MigrCode::MigrationStatus MgchEqslMigr_R37V_To_R40V::consistencyCheckFunction(d_Database* desired) {
  return migrFrame_checkRows(desired, checks);
}
