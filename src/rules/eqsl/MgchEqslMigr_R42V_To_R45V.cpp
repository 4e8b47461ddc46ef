/*
 * Moves the EQSL board table from its 4.2 to its 4.5 layout, renumbering board types with
 * eqslRenumberBoard instantiated for these two record types. It reuses the 4.2 failure text and
 * the board count check, so it reports like the 4.1 to 4.2 step.
 */
#include "rules/eqsl/MgchEqslMigr_R42V_To_R45V.h"

#include "rules/common/MigrFrame.h"
#include "rules/eqsl/EqslRecords.h"
#include "rules/eqsl/EqslRules.h"

namespace {

// The 4.2 wording serves 4.5 as well.
const MigrTableRow boardTable = {
    .announcement = " migarte the BOARD_EQSL table from VOZUR release4.1 to 4.2",
    .copy = migrFrame_tableCopy<MigrEQSL_BOARDTbl42V, MigrEQSL_BOARDTbl45V, eqslRenumberBoard<MigrEQSL_BOARDTbl42V, MigrEQSL_BOARDTbl45V>>,
    .table = eqslRecreate(eqslBoard42Inconsistent),
};

const MigrTableRow* const tables[] = {&boardTable};

// The table is checked as 4.5 records, so the check follows the target layout, not the source one.
const MigrCheckRow checks[] = {
    {
        .check = migrFrame_tableCheck<MigrEQSL_BOARDTbl45V, eqslAnyRecord<MigrEQSL_BOARDTbl45V>>,
        .table = eqslBoardCountCheck,
    },
};

}  // namespace

MigrCode::MigrationStatus MgchEqslMigr_R42V_To_R45V::migrationFunction(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRows(from, to, tables);
}

MigrCode::MigrationStatus MgchEqslMigr_R42V_To_R45V::migrateTable_EQSL_BOARD(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRow(from, to, boardTable);
}

MigrCode::MigrationStatus MgchEqslMigr_R42V_To_R45V::consistencyCheckFunction(d_Database* desired) {
  return migrFrame_checkRows(desired, checks);
}
