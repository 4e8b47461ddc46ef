/*
 * Moves the EQSL board table from its 4.1 to its 4.2 layout, passing each record through
 * eqslRenumberBoard. The failure text and the count check are shared objects that the 4.2 to 4.5
 * step also uses, so changing them changes both steps' reporting.
 */
#include "rules/eqsl/MgchEqslMigr_R41V_To_R42V.h"

#include "rules/common/MigrFrame.h"
#include "rules/eqsl/EqslRecords.h"
#include "rules/eqsl/EqslRules.h"

namespace {

const MigrTableRow boardTable = {
    .announcement = " migarte the BOARD_EQSL table from VOZUR release4.1 to 4.2",
    .copy = migrFrame_tableCopy<MigrEQSL_BOARDTbl41V, MigrEQSL_BOARDTbl42V, eqslRenumberBoard<MigrEQSL_BOARDTbl41V, MigrEQSL_BOARDTbl42V>>,
    .table = eqslRecreate(eqslBoard42Inconsistent),
};

const MigrTableRow* const tables[] = {&boardTable};

// Each 4.2 record goes through eqslAnyRecord; the texts come from eqslBoardCountCheck.
const MigrCheckRow checks[] = {
    {
        .check = migrFrame_tableCheck<MigrEQSL_BOARDTbl42V, eqslAnyRecord<MigrEQSL_BOARDTbl42V>>,
        .table = eqslBoardCountCheck,
    },
};

}  // namespace

MigrCode::MigrationStatus MgchEqslMigr_R41V_To_R42V::migrationFunction(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRows(from, to, tables);
}

MigrCode::MigrationStatus MgchEqslMigr_R41V_To_R42V::migrateTable_EQSL_BOARD(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRow(from, to, boardTable);
}

MigrCode::MigrationStatus MgchEqslMigr_R41V_To_R42V::consistencyCheckFunction(d_Database* desired) {
  return migrFrame_checkRows(desired, checks);
}
