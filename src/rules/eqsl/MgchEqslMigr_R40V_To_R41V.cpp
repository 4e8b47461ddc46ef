/*
 * Moves the EQSL node table to its 4.1 layout: records are read as 3.5 node records and written as
 * 4.1 ones, with nodeRule carrying the user label into the wider field. A failing table is handed
 * to eqslRecreate, and the check then runs the 4.1 records through eqslAnyRecord with count-check
 * texts.
 */
#include "rules/eqsl/MgchEqslMigr_R40V_To_R41V.h"

#include "rules/common/MigrFrame.h"
#include "rules/eqsl/EqslRecords.h"
#include "rules/eqsl/EqslRules.h"

namespace {

// Shared by the recreate row and the count check, so both report the same text.
constexpr const char* nodeInconsistent = "R4.1Old EQSL_NODE TABLE is inconsistent with input one";

// The label keeps at most 36 characters in its wider field.
void nodeRule(const MigrEQSL_NODETbl35V& old, MigrEQSL_NODETbl41V& rec) { rec.set_Userlab(old.get_Userlab()); }

const MigrTableRow nodeTable = {
    .announcement = " migarte the NODE_EQSL table from VOZUR release4.0 to 4.1",
    .copy = migrFrame_tableCopy<MigrEQSL_NODETbl35V, MigrEQSL_NODETbl41V, nodeRule>,
    .table = eqslRecreate(nodeInconsistent),
};

const MigrTableRow* const tables[] = {&nodeTable};

const MigrCheckRow checks[] = {
    {
        .check = migrFrame_tableCheck<MigrEQSL_NODETbl41V, eqslAnyRecord<MigrEQSL_NODETbl41V>>,
        .table = eqslCountCheck(" records consistency checked OK in the EQSL_NODE Table from release VOZUR 4.0",
                                nodeInconsistent),
    },
};

}  // namespace

MigrCode::MigrationStatus MgchEqslMigr_R40V_To_R41V::migrationFunction(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRows(from, to, tables);
}

// Runs the node row alone, outside the table list.
MigrCode::MigrationStatus MgchEqslMigr_R40V_To_R41V::migrateTable_EQSL_NODE(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRow(from, to, nodeTable);
}

MigrCode::MigrationStatus MgchEqslMigr_R40V_To_R41V::consistencyCheckFunction(d_Database* desired) {
  return migrFrame_checkRows(desired, checks);
}
