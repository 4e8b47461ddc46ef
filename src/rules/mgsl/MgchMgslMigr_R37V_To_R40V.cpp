/*
 * Moves the MGSLMGIExtTbl records of the MgchMgsl subsystem from their 3.7 class to their 4.0
 * class, converting both heartbeat times on the way, and then checks the migrated table. One row
 * description carries the log texts and the copy template. migrationFunction hands it to the
 * shared frame in a one-entry list, migrateTable_MGSLMegacoExtTbl hands it over directly, and
 * consistencyCheckFunction runs one check row.
 */
#include "rules/mgsl/MgchMgslMigr_R37V_To_R40V.h"

#include "rules/common/MigrFrame.h"
#include "rules/mgsl/MgslChecks.h"
#include "rules/mgsl/MgslRecords.h"

namespace {

// A time in the new unit, rounded; unsigned 32-bit arithmetic.
d_ULong tenths(d_ULong time) { return (time + 5) / 10; }

// Sets only the active and passive heartbeat times. tenths adds 5 before dividing, so halves round
// up: 25 becomes 3, 24 becomes 2, and anything under 5 becomes 0.
void heartbeatRule(const MigrMGSLMGIExtTbl37V& old, MigrMGSLMGIExtTbl40V& rec) {
  rec.set_ActHbTm(tenths(old.get_ActHbTm()));
  rec.set_PsvHbTm(tenths(old.get_PsvHbTm()));
}

// An absent table is passed over without a line; differing counts fail the
// table without its closing line.
const MigrTableRow mgiExtTable = {
    .announcement = " migarte the MGSLMGIExtTbl  from VOZUR release 3.7v to 4.0v",
    .copy = migrFrame_tableCopy<MigrMGSLMGIExtTbl37V, MigrMGSLMGIExtTbl40V, heartbeatRule>,
    .table = {
        .startLine = "Start to Migrator MGSLMGIExtTbl from MGSLMGIExtTbl37V to MGSLMGIExtTbl40V",
        .layoutFailure = "Migration failure for MGSLMGIExtTbl  in MgchMgsl subsystem",
        .layoutDiffers = "Layout of MGSLMGIExtTbl IN THE OLD  DB DIFFERENT",
        .handleTest = "MegacoExtTblR40Entry.isValid()",
        .closing = " records migarted in the MGSLMGIExtTbl  from VOZUR R3.7V to R4.0V",
        .failOnCardinality = true,
        .closingNeedsEqualCounts = true,
    },
};

const MigrTableRow* const tables[] = {&mgiExtTable};

// The 4.0 record is judged by the 3.7 validity rule, with the shared MGSLMGIExtTbl check texts.
const MigrCheckRow checks[] = {
    {
        .check = migrFrame_tableCheck<MigrMGSLMGIExtTbl40V, mgslMgiExt37Valid<MigrMGSLMGIExtTbl40V>>,
        .table = mgslMgiExtTblCheck,
    },
};

}  // namespace

MigrCode::MigrationStatus MgchMgslMigr_R37V_To_R40V::migrationFunction(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRows(from, to, tables);
}

MigrCode::MigrationStatus MgchMgslMigr_R37V_To_R40V::migrateTable_MGSLMegacoExtTbl(const d_Database* from,
                                                                                   d_Database* to) {
  return migrFrame_migrateRow(from, to, mgiExtTable);
}

MigrCode::MigrationStatus MgchMgslMigr_R37V_To_R40V::consistencyCheckFunction(d_Database* desired) {
  return migrFrame_checkRows(desired, checks);
}
