/*
 * Two migration classes share one body. Each subclass hands the base a MgslTo52Rows pair, and
 * every method reads the table row and the check row through rows_m. Both table rows copy the 5.1
 * extension layout into 5.2 with the same rule and descriptor. The pair for 4.4.07 limits the
 * pattern text to 72 characters, and the pair for 5.1 limits it to 73. migrationFunction and
 * consistencyCheckFunction wrap rows_m in one-element sequences for mgslGuardedMigrate and
 * mgslGuardedCheck. The guard also names createAllDefaultTables.
 */
#include "rules/mgsl/MgchMgslMigr_To_R52V.h"

#include "rules/common/MigrFrame.h"
#include "rules/common/MigrUtil.h"
#include "rules/mgsl/MgslChecks.h"
#include "rules/mgsl/MgslFieldRules.h"
#include "rules/mgsl/MgslGuard.h"
#include "rules/mgsl/MgslRecords.h"

// What the two steps to 5.2 hold apart.
struct MgslTo52Rows {
  // The row that the copy runs; both candidates live at namespace scope in this file.
  const MigrTableRow* table;
  // The single check row of the step.
  const MigrCheckRow* check;
};

namespace {

// The release type in range; the new fields at their defaults.
void ipModeRule(const MigrMGSLMGIExtTbl51V&, MigrMGSLMGIExtTbl52V& rec) {
  // The old record is not read; every new record gets IP mode 2 and an empty DHCP option.
  mgslReleaseTypeRule(rec);
  rec.set_DhcpOpt("");
  rec.set_IPMode(2);
}

// The copied table and any 5.2 one go before the old one opens; the new
// table exists afterwards, empty when nothing is copied. No count line.
constexpr MigrTableDesc extTable = {
    .startLine = "Start to Migrate MGSLMGIExtTbl from MGSLMGIExtTbl51V to MGSLMGIExtTbl52V",
    .notFound = "isClassSchemaPresent returned false: MGSLMGIExtTbl not found.",
    .layoutFailure = "Migration failure for MGSLMGIExtTbl  in MgchMgsl subsystem",
    .layoutDiffers = "Layout of MGSLMGIExtTbl IN THE OLD  DB DIFFERENT",
    .handleTest = "MegacoExtTblR52Entry.isValid()",
    .dropNew = migrDropBeforeOld,
    .preCreate = true,
};

// Shares the descriptor extTable and ipModeRule with extFrom51; the two differ only in the
// announcement text.
const MigrTableRow extFrom4407 = {
    .announcement = " migarte the MGSLMGIExtTbl  from VOZUR release 4.4.07v to 5.2v",
    .copy = migrFrame_tableCopy<MigrMGSLMGIExtTbl51V, MigrMGSLMGIExtTbl52V, ipModeRule>,
    .table = extTable,
};
const MigrTableRow extFrom51 = {
    .announcement = " migarte the MGSLMGIExtTbl  from VOZUR release 5.1v to 5.2v",
    .copy = migrFrame_tableCopy<MigrMGSLMGIExtTbl51V, MigrMGSLMGIExtTbl52V, ipModeRule>,
    .table = extTable,
};

// For 4.4.07 the pattern text may hold 1 to 72 characters, so a 73-character pattern passes the
// 5.1 check but fails this one.
const MigrCheckRow checkFrom4407 = {
    .check = migrFrame_tableCheck<MigrMGSLMGIExtTbl52V, mgslMgiExt5xValid<MigrMGSLMGIExtTbl52V, 72>>,
    .table = mgslMgiExt5xTblCheck,
};
const MigrCheckRow checkFrom51 = {
    .check = migrFrame_tableCheck<MigrMGSLMGIExtTbl52V, mgslMgiExt5xValid<MigrMGSLMGIExtTbl52V, 73>>,
    .table = mgslMgiExt5xTblCheck,
};

// rows_m binds to these objects by reference, which works because they live at namespace scope for
// the whole run.
const MgslTo52Rows from4407 = {&extFrom4407, &checkFrom4407};
const MgslTo52Rows from51 = {&extFrom51, &checkFrom51};

const MgslGuard guard = {
    .migrateAbsent = MgchMgslMigr_To_R52V::guard_migrate,
    .checkAbsent = MgchMgslMigr_To_R52V::guard_consistencyCheck,
    .createAll = MgchMgslMigr_To_R52V::createAllDefaultTables,
};

}  // namespace

// Binds the base to the 4.4.07 rows; the 5.1 constructor below binds the 5.1 rows.
MgchMgslMigr_R4407V_To_R52V::MgchMgslMigr_R4407V_To_R52V() : MgchMgslMigr_To_R52V(from4407) {}

MgchMgslMigr_R51V_To_R52V::MgchMgslMigr_R51V_To_R52V() : MgchMgslMigr_To_R52V(from51) {}

// Both steps test for the 5.1 extension table, since 4.4.07 is read in the same layout.
bool MgchMgslMigr_To_R52V::guard_migrate(const d_Database* from) {
  return MigrUtil_exists<MigrMGSLMGIExtTbl51V>(from);
}

bool MgchMgslMigr_To_R52V::guard_consistencyCheck(const d_Database* desired) {
  return MigrUtil_exists<MigrMGSLMGIExtTbl52V>(desired);
}

// Every MgchMgsl table of release 5.2, empty; its answer is success.
MigrCode::MigrationStatus MgchMgslMigr_To_R52V::createAllDefaultTables(d_Database* to) {
  // Only the extension table takes the 5.2 layout here; the interface table stays in its 5.1
  // layout and MigrMGSLMGITbl35V in its own.
  MigrUtil_createDefaultTable<MigrMGIMGSLTbl51V>(to);
  MigrUtil_createDefaultTable<MigrMGSLMGIExtTbl52V>(to);
  MigrUtil_createDefaultTable<MigrMGSLMGITbl35V>(to);
  return migrStatOK;
}

MigrCode::MigrationStatus MgchMgslMigr_To_R52V::migrationFunction(const d_Database* from, d_Database* to) {
  // A one-element array built from rows_m, so the call matches the other steps, which pass
  // file-level tables.
  const MigrTableRow* const tables[] = {rows_m.table};
  return mgslGuardedMigrate(from, to, guard, tables);
}

MigrCode::MigrationStatus MgchMgslMigr_To_R52V::migrateTable_MGSLMegacoExtTbl(const d_Database* from,
                                                                              d_Database* to) {
  return migrFrame_migrateRow(from, to, *rows_m.table);
}

MigrCode::MigrationStatus MgchMgslMigr_To_R52V::consistencyCheckFunction(d_Database* desired) {
  // {rows_m.check, 1} forms a sequence of the single check row.
  return mgslGuardedCheck(desired, guard, {rows_m.check, 1});
}
