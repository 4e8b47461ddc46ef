#include "rules/mgsl/MgchMgslMigr_R33V_To_R34V.h"

#include "platform/log/LogStream.h"
#include "rules/common/MigrFrame.h"
#include "rules/mgsl/MgslChecks.h"
#include "rules/mgsl/MgslRecords.h"

namespace {

// A 3.3 container without the table cannot be migrated: it fails here.
const MigrTableDesc mgiTable = {
    nullptr,
    "isClassSchemaPresent returned false: MGIMGSLTable_33v Table not found.",
    "Migration failure for MGIMGSLTbl33V table in MgchMgsl subsystem",
    "Layout of MGIMGSLTbl33V IN THE OLD  DB DIFFERENT",
    "newMGIMGSLTblEntry.isValid()",
    nullptr,
    " records migarted in the MGIMGSLTbl table from VOZUR release3.3 to 3.4",
    migrAbsentFail,
    migrDropNone,
    false,
    false,
    false,
};

const MigrCheckDesc mgiCheck = {
    " consistency checked OK in MGSL_MGIInfo table", nullptr, nullptr, nullptr, nullptr, migrCheckAbsentNone, true,
    true,
};

}  // namespace

MigrCode::MigrationStatus MgchMgslMigr_R33V_To_R34V::migrationFunction(const d_Database* from, d_Database* to) {
  LogStream log;
  log << " migarte the MGIMGSLTbl table from VOZUR release3.3 to 3.4" << endl;
  return migrateTable_MGIMGSLTbl(from, to) == migrStatOK ? migrStatOK : migrStatFail;
}

MigrCode::MigrationStatus MgchMgslMigr_R33V_To_R34V::migrateTable_MGIMGSLTbl(const d_Database* from, d_Database* to) {
  static LogStream log;
  const d_Octet default_zero = 0;
  return migrFrame_migrateTable<MigrMGIMGSL33V, MigrMGIMGSLTbl34V>(
      from, to, mgiTable, [default_zero](const MigrMGIMGSL33V&, MigrMGIMGSLTbl34V& rec) { rec.set_MgcExt(default_zero); },
      log);
}

MigrCode::MigrationStatus MgchMgslMigr_R33V_To_R34V::consistencyCheckFunction(d_Database* desired) {
  LogStream log;
  MigrCheckCounts counts;
  return migrFrame_checkTable<MigrMGIMGSLTbl34V>(desired, mgiCheck, mgslMgiValid<MigrMGIMGSLTbl34V>, counts, log);
}
