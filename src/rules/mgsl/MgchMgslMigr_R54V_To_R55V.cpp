/*
 * Copies each media-gateway interface record from the 5.4 layout into the 5.5 layout and checks
 * the 5.5 table. The only field rule rewrites the ports. migrationFunction runs the row behind the
 * guard, while migrateTable_MGIMGSLTbl runs it alone. consistencyCheckFunction runs the one check
 * row behind the guard, and consistencyCheck_MGIMGSLTbl hands the same rows to migrFrame_checkRows
 * without the guard.
 */
#include "rules/mgsl/MgchMgslMigr_R54V_To_R55V.h"

#include "rules/common/MigrFrame.h"
#include "rules/common/MigrUtil.h"
#include "rules/mgsl/MgslChecks.h"
#include "rules/mgsl/MgslFieldRules.h"
#include "rules/mgsl/MgslGuard.h"
#include "rules/mgsl/MgslRecords.h"

namespace {

// The names are cut to their new widths by the copy; the service change and
// ESA flags keep their values, whatever they are.
void portRule(const MigrMGIMGSLTbl54V& old, MigrMGIMGSLTbl55V& rec) { mgslPortRule(old, rec); }

// The new table exists afterwards, empty when nothing is copied.
const MigrTableRow mgiTable = {
    .announcement = "migarte the MGIMGSLTbl from VOZUR release 5.4v to 5.5v",
    .copy = migrFrame_tableCopy<MigrMGIMGSLTbl54V, MigrMGIMGSLTbl55V, portRule>,
    .table = {
        .notFound = "isClassSchemaPresent returned false: MGSL_MGIInfo_54V Table not found.",
        .layoutFailure = "Migration failure for MGSL_MGIInfo table in MgchMgsl subsystem",
        .layoutDiffers = "Layout of MGSL_MGIInfo IN THE OLD  DB DIFFERENT",
        .handleTest = "newMGIMGSLTblEntry.isValid()",
        .closing = "records migarted in the MGSL_MGIInfo table from VOZUR release5.4 to 5.5",
        .dropNew = migrDropAfterOpen,
        .preCreate = true,
        .newCountText = " records migrated to new table",
    },
};

// One row, so the guarded migration copies only the interface table.
const MigrTableRow* const tables[] = {&mgiTable};

// A 5.5 record passes with management type 1 to 5, service change flag 1 or 2, gateway type 1 to
// 17, ESA flag 1 or 2, a domain name of 1 to 255 characters and a profile name of 1 to 64, so an
// empty name fails. An absent table is marked migrCheckAbsentGoOn, unlike the extension check's
// migrCheckAbsentFail.
const MigrCheckRow checks[] = {
    {
        .check = migrFrame_tableCheck<MigrMGIMGSLTbl55V, mgslMgi5xValid<MigrMGIMGSLTbl55V, 255, 64>>,
        .table = {
            .okText = " consistency checked OK in MGSLMGITbl table",
            .failedText = " consistency checked failed in MGSLMGITbl table",
            .absentLine = "consistency check: MGIMGSLTable does not exist ",
            .layoutLine1 = "consistency check failure for MGIMGSLTable in MgchMgsl subsystem",
            .layoutLine2 = "Layout of MGIMGSLTable IN THE migrated  DB DIFFERENT",
            .absent = migrCheckAbsentGoOn,
        },
    },
};

// Each test looks for the interface table of its release.
const MgslGuard guard = {
    .migrateAbsent = MgchMgslMigr_R54V_To_R55V::guard_migrate,
    .checkAbsent = MgchMgslMigr_R54V_To_R55V::guard_consistencyCheck,
};

}  // namespace

bool MgchMgslMigr_R54V_To_R55V::guard_migrate(const d_Database* from) {
  // True when the old database holds the 5.4 interface table.
  return MigrUtil_exists<MigrMGIMGSLTbl54V>(from);
}

bool MgchMgslMigr_R54V_To_R55V::guard_consistencyCheck(const d_Database* desired) {
  // True when the desired database holds the 5.5 interface table.
  return MigrUtil_exists<MigrMGIMGSLTbl55V>(desired);
}

MigrCode::MigrationStatus MgchMgslMigr_R54V_To_R55V::migrationFunction(const d_Database* from, d_Database* to) {
  return mgslGuardedMigrate(from, to, guard, tables);
}

MigrCode::MigrationStatus MgchMgslMigr_R54V_To_R55V::migrateTable_MGIMGSLTbl(const d_Database* from,
                                                                             d_Database* to) {
  // Runs the interface row without the guard.
  return migrFrame_migrateRow(from, to, mgiTable);
}

MigrCode::MigrationStatus MgchMgslMigr_R54V_To_R55V::consistencyCheckFunction(d_Database* desired) {
  return mgslGuardedCheck(desired, guard, checks);
}

MigrCode::MigrationStatus MgchMgslMigr_R54V_To_R55V::consistencyCheck_MGIMGSLTbl(d_Database* desired) {
  // Runs the check rows without the guard's presence test.
  return migrFrame_checkRows(desired, checks);
}
