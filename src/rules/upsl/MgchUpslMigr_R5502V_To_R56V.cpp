/*
 * Creates new tables in the target without copying any records: upLITable in every run that passes
 * the guard, and SLUpTbl only when the guard reports the product as Migr_Util_shelf_type_others.
 * migrationFunction runs migrFrame_productGuard first, and the guard may end the step with a
 * status it sets itself. createWithDefault does the work for both tables: it empties the table,
 * reserves a record and logs. The consistency check always passes.
 */
#include "rules/upsl/MgchUpslMigr_R5502V_To_R56V.h"

#include "platform/log/LogStream.h"
#include "rules/common/MigrFrame.h"
#include "rules/common/MigrGuard.h"
#include "rules/common/MigrUtil.h"
#include "rules/upsl/UpslRecords.h"
#include "rules/upsl/UpslRules.h"

namespace {

// A database without user ports is left alone before the product is asked.
const MigrGuardDesc guard = {
    .product = MigrUtil_getProductType, .plonCreatesAll = false, .texts = &upslGuardTexts56, .absenceFirst = true};

// T's table made in its new layout, a record reserved and never saved; a
// table of that name in the new layout keeps its records.
template <class T>
MigrCode::MigrationStatus createWithDefault(d_Database* to, const char* handleTest, const char* createdLine) {
  LogStream log;
  d_Extent<T> extent(to);
  // If emptying fails, the step fails and nothing is logged.
  if (!MigrUtil_makeEmptyTable(extent)) return MigrCode::migrStatFail;
  log << "Creating new table  with default record" << endl;
  // handleTest is passed to migrFrame_reserveRecord along with the log; on failure the created
  // line is never written.
  if (!migrFrame_reserveRecord(extent, handleTest, log)) return MigrCode::migrStatFail;
  log << createdLine << endl;
  return MigrCode::migrStatOK;
}

}  // namespace

// This returns the result of MigrUtil_exists for the 5.3-layout port table in the source.
bool MgchUpslMigr_R5502V_To_R56V::guard_migrate(const d_Database* from) {
  return MigrUtil_exists<MigrUPSL_UPTbl53V>(from);
}

MigrCode::MigrationStatus MgchUpslMigr_R5502V_To_R56V::migrationFunction(const d_Database* from, d_Database* to) {
  LogStream log;
  MigrationStatus status = migrStatOK;
  Migr_Util_shelf_type product = Migr_Util_shelf_type_others;
  // product starts as others; when the guard stops the step, the status the guard left is returned
  // as it stands.
  if (!migrFrame_productGuard(from, to, guard, guard_migrate, nullptr, status, product, log)) return status;
  // For example, with product others, SLUpTbl is made and its status becomes the step's status;
  // with any other product the status stays OK here.
  if (product == Migr_Util_shelf_type_others) status = migrateTable_SLUpTbl(from, to);
  log << " migrate the upLITable table from VOZUR release 5.5.02 to 5.6" << endl;
  // upLITable is still attempted after an SLUpTbl failure; a failure of either table gives
  // migrStatFail.
  if (migrateTable_upLITable(from, to) != migrStatOK) status = migrStatFail;
  return status;
}

// The source is unnamed and never read; the table is made from nothing.
MigrCode::MigrationStatus MgchUpslMigr_R5502V_To_R56V::migrateTable_SLUpTbl(const d_Database*, d_Database* to) {
  return createWithDefault<MigrUPSL_SLUpTbl56V>(to, "newSLUp_UPSLEntry.isValid()",
                                                "MigrSLUpTbl is created with default value.");
}

MigrCode::MigrationStatus MgchUpslMigr_R5502V_To_R56V::migrateTable_upLITable(const d_Database*, d_Database* to) {
  return createWithDefault<MigrUPSL_upLITbl56V>(to, "newUPLI_UPSLEntry.isValid()",
                                                "MigrupLITbl is created with default value.");
}

// There is nothing to verify, so every target database passes.
MigrCode::MigrationStatus MgchUpslMigr_R5502V_To_R56V::consistencyCheckFunction(d_Database*) { return migrStatOK; }
