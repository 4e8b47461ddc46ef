/*
 * Copies each MEGACO extension record from the 5.2 layout into the 5.3 layout, then checks the 5.3
 * table. migrationFunction and migrateTable_MGSLMegacoExtTbl run the same extTable row: the first
 * behind the guard through mgslGuardedMigrate, the second alone through migrFrame_migrateRow. The
 * guard's two tests ask whether the extension table exists in the old or in the desired database,
 * and consistencyCheckFunction hands them and the single check row to mgslGuardedCheck.
 */
#include "rules/mgsl/MgchMgslMigr_R52V_To_R53V.h"

#include "rules/common/MigrFrame.h"
#include "rules/common/MigrUtil.h"
#include "rules/mgsl/MgslChecks.h"
#include "rules/mgsl/MgslFieldRules.h"
#include "rules/mgsl/MgslGuard.h"
#include "rules/mgsl/MgslRecords.h"

namespace {

// The old record is not read: the release type goes through mgslReleaseTypeRule, and every record
// gets IP mode 2 and an empty DHCP option.
void defaultsRule(const MigrMGSLMGIExtTbl52V&, MigrMGSLMGIExtTbl53V& rec) {
  mgslReleaseTypeRule(rec);
  rec.set_IPMode(2);
  rec.set_DhcpOpt("");
}

// Both layouts go before the old table opens; the new table exists
// afterwards, empty when nothing is copied.
const MigrTableRow extTable = {
    .announcement = " migarte the MGSLMGIExtTbl  from VOZUR release 5.2v to 5.3v",
    .copy = migrFrame_tableCopy<MigrMGSLMGIExtTbl52V, MigrMGSLMGIExtTbl53V, defaultsRule>,
    .table = {
        .startLine = "Start to Migrate MGSLMGIExtTbl from MGSLMGIExtTbl52V to MGSLMGIExtTbl53V",
        .notFound = "isClassSchemaPresent returned false: MGSLMGIExtTbl not found.",
        .layoutFailure = "Migration failure for MGSLMGIExtTbl  in MgchMgsl subsystem",
        .layoutDiffers = "Layout of MGSLMGIExtTbl IN THE OLD  DB DIFFERENT",
        .handleTest = "MegacoExtTblR53Entry.isValid()",
        .closing = " records migarted in the MGSLMGIExtTbl  from VOZUR R5.2V to R5.3V",
        .dropNew = migrDropBeforeOld,
        .preCreate = true,
    },
};

// One row only, so the guarded migration touches no other table.
const MigrTableRow* const tables[] = {&extTable};

// A 5.3 record passes when its pattern text is 1 to 73 characters and the voice rules hold with a
// start timer of 0 to 99 and a short timer of 1 to 99; a 74-character pattern fails.
const MigrCheckRow checks[] = {
    {
        .check = migrFrame_tableCheck<MigrMGSLMGIExtTbl53V, mgslMgiExt5xValid<MigrMGSLMGIExtTbl53V, 73>>,
        .table = mgslMgiExt5xTblCheck,
    },
};

// Both tests look for the extension table alone.
const MgslGuard guard = {
    .migrateAbsent = MgchMgslMigr_R52V_To_R53V::guard_migrate,
    .checkAbsent = MgchMgslMigr_R52V_To_R53V::guard_consistencyCheck,
};

}  // namespace

// True when the old database holds the 5.2 extension table.
bool MgchMgslMigr_R52V_To_R53V::guard_migrate(const d_Database* from) {
  return MigrUtil_exists<MigrMGSLMGIExtTbl52V>(from);
}

bool MgchMgslMigr_R52V_To_R53V::guard_consistencyCheck(const d_Database* desired) {
  return MigrUtil_exists<MigrMGSLMGIExtTbl53V>(desired);
}

MigrCode::MigrationStatus MgchMgslMigr_R52V_To_R53V::migrationFunction(const d_Database* from, d_Database* to) {
  return mgslGuardedMigrate(from, to, guard, tables);
}

MigrCode::MigrationStatus MgchMgslMigr_R52V_To_R53V::migrateTable_MGSLMegacoExtTbl(const d_Database* from,
                                                                                   d_Database* to) {
  // Runs the extension row without the guard.
  return migrFrame_migrateRow(from, to, extTable);
}

MigrCode::MigrationStatus MgchMgslMigr_R52V_To_R53V::consistencyCheckFunction(d_Database* desired) {
  return mgslGuardedCheck(desired, guard, checks);
}
