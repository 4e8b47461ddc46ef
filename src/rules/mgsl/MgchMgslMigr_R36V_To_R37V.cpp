/*
 * Moves the MEGACO extension table from its 3.6 to its 3.7 record type, with eventRule setting the
 * two event fields on each record. The full run and migrateTable_MGSLMegacoExtTbl share one row,
 * and the check validates the 3.7 records with mgslMgiExt37Valid, using the same
 * mgslMgiExtTblCheck texts as the 3.5 to 3.6 step.
 */
#include "rules/mgsl/MgchMgslMigr_R36V_To_R37V.h"

#include "rules/common/MigrFrame.h"
#include "rules/mgsl/MgslChecks.h"
#include "rules/mgsl/MgslRecords.h"

namespace {

// No event requested, an empty list.
void eventRule(const MigrMGSLMGIExtTbl36V&, MigrMGSLMGIExtTbl37V& rec) {
  // The old record is not read, so every migrated record gets these values whatever the 3.6 one
  // held.
  rec.set_EvReqID(0);
  rec.set_EvList("");
}

// An absent table is passed over without a line.
const MigrTableRow mgiExtTable = {
    .announcement = " migarte the MGSLMGIExtTbl  from VOZUR release 3.6v to 3.7v",
    .copy = migrFrame_tableCopy<MigrMGSLMGIExtTbl36V, MigrMGSLMGIExtTbl37V, eventRule>,
    .table = {
        .startLine = "Start to Migrator MGSLMGIExtTbl from MGSLMGIExtTbl36V to MGSLMGIExtTbl37V",
        .layoutFailure = "Migration failure for MGSLMGIExtTbl  in MgchMgsl subsystem",
        .layoutDiffers = "Layout of MGSLMGIExtTbl IN THE OLD  DB DIFFERENT",
        .handleTest = "MegacoExtTblR37Entry.isValid()",
        .closing = " records migarted in the MGSLMGIExtTbl  from VOZUR R3.6V to R3.7V",
    },
};

const MigrTableRow* const tables[] = {&mgiExtTable};

const MigrCheckRow checks[] = {
    {
        .check = migrFrame_tableCheck<MigrMGSLMGIExtTbl37V, mgslMgiExt37Valid<MigrMGSLMGIExtTbl37V>>,
        .table = mgslMgiExtTblCheck,
    },
};

}  // namespace

MigrCode::MigrationStatus MgchMgslMigr_R36V_To_R37V::migrationFunction(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRows(from, to, tables);
}

MigrCode::MigrationStatus MgchMgslMigr_R36V_To_R37V::migrateTable_MGSLMegacoExtTbl(const d_Database* from,
                                                                                   d_Database* to) {
  return migrFrame_migrateRow(from, to, mgiExtTable);
}

// Unlike the 3.5 to 3.6 step, no stopAtFirstFailure option is passed.
MigrCode::MigrationStatus MgchMgslMigr_R36V_To_R37V::consistencyCheckFunction(d_Database* desired) {
  return migrFrame_checkRows(desired, checks);
}
