#include "rules/mgsl/MgchMgslMigr_R34V_To_R35V.h"

#include "platform/log/LogStream.h"
#include "rules/common/MigrFrame.h"
#include "rules/mgsl/MgslChecks.h"
#include "rules/mgsl/MgslRecords.h"

namespace {

// Every table of this step: an absent one is skipped, counts only logged.
MigrTableDesc tableOf(const char* notFound, const char* layoutFailure, const char* layoutDiffers,
                      const char* handleTest, const char* recordLine, const char* closing) {
  return MigrTableDesc{nullptr,     notFound,     layoutFailure, layoutDiffers, handleTest, recordLine,
                       closing,     migrAbsentOK, migrDropNone,  false,         false,      false};
}

const MigrTableDesc mgiTable = tableOf(
    "isClassSchemaPresent returned false: MGIMGSLTbl34V Table not found.",
    "Migration failure for MGIMGSLTbl34V table in MgchMgsl subsystem", "Layout of MGIMGSLTbl34V IN THE OLD  DB DIFFERENT",
    "newMGIMGSLTblEntry.isValid()", nullptr, " records migarted in the MGIMGSLTbl table from VOZUR release3.4 to 3.5");
const MigrTableDesc mgiListTable = tableOf(
    "isClassSchemaPresent returned false: MGSL_Table  not found.", "Migration failure for MGSL_Table  in MgchMgsl subsystem",
    "Layout of MGSL_Table IN THE OLD  DB DIFFERENT", "MGSLMGITblR35Entry.isValid()", nullptr,
    " records migarted in the MGSL_MGI table from VOZUR release3.4 to 3.5");
const MigrTableDesc sgiTable = tableOf(
    "isClassSchemaPresent returned false: SGIMGSLTable  not found.",
    "Migration failure for SGIMGSLTable  in MgchMgsl subsystem", "Layout of SGIMGSLTable IN THE OLD  DB DIFFERENT",
    "MGSLSGITblR35Entry.isValid()", nullptr, " records migarted in the SGIMGSLTable  from VOZUR release3.4 to 3.5");
// Up to 18 records into a table of one: the second cannot be made.
const MigrTableDesc mgiExtTable = tableOf(
    "  MegacoExtTbl not found", "Migration failure for MegacoExtTbl  in MgchMgsl subsystem",
    "Layout of MegacoExtTbl IN THE OLD  DB DIFFERENT", "MGSLMGIExtTbl35VEntry.isValid()", " the number of record",
    " records migarted in the MGSL_MGIExt  from VOZUR release3.4 to 3.5");

const MigrCheckDesc mgiCheck = {" consistency checked OK in MGSL_MGIInfo table", nullptr, nullptr, nullptr, nullptr,
                                migrCheckAbsentNone, true, true};
const MigrCheckDesc mgiExtCheck = {" consistency checked OK in MGSL_MGIExt table", nullptr, nullptr, nullptr, nullptr,
                                   migrCheckAbsentNone, true, true};

// Retransmission mode 1 or 2 (0 and anything above 2 become 1), timer 100 to
// 4000 ms (anything outside becomes 4000).
void mgiExtRule(const MigrMegacoExtTbl34V&, MigrMGSLMGIExtTbl35V& rec) {
  if (rec.get_RTRMD() == 0 || rec.get_RTRMD() > 2) rec.set_RTRMD(1);
  if (rec.get_RTRTM() < 100 || rec.get_RTRTM() > 4000) rec.set_RTRTM(4000);
}

typedef MigrCode::MigrationStatus (MgchMgslMigr_R34V_To_R35V::*TableOperation)(const d_Database*, d_Database*);

struct StepTable {
  const char* announcement;
  TableOperation operation;
};

const StepTable stepTables[] = {
    {" migarte the MGIMGSLTbl table from VOZUR release3.4 to 3.5", &MgchMgslMigr_R34V_To_R35V::migrateTable_MGIMGSLTbl},
    {" migarte the MGSL_Table from VOZUR release3.4 to 3.5", &MgchMgslMigr_R34V_To_R35V::migrateTable_MGSLMGITbl},
    {" migarte the SGIMGSLTable  from VOZUR release3.4 to 3.5", &MgchMgslMigr_R34V_To_R35V::migrateTable_MGSLSGITbl},
    {" migarte the MGSL_MGIExt  from VOZUR release3.4 to 3.5", &MgchMgslMigr_R34V_To_R35V::migrateTable_MGSLMGIExtTbl},
};

}  // namespace

MigrCode::MigrationStatus MgchMgslMigr_R34V_To_R35V::migrationFunction(const d_Database* from, d_Database* to) {
  LogStream log;
  MigrationStatus status = migrStatOK;
  for (const StepTable& table : stepTables) {
    log << table.announcement << endl;
    if ((this->*table.operation)(from, to) != migrStatOK) status = migrStatFail;
  }
  return status;
}

MigrCode::MigrationStatus MgchMgslMigr_R34V_To_R35V::migrateTable_MGIMGSLTbl(const d_Database* from, d_Database* to) {
  static LogStream log;
  return migrFrame_migrateTable<MigrMGIMGSLTbl34V, MigrMGIMGSLTbl35V>(from, to, mgiTable, MigrCopyOnly(), log);
}

MigrCode::MigrationStatus MgchMgslMigr_R34V_To_R35V::migrateTable_MGSLMGITbl(const d_Database* from, d_Database* to) {
  static LogStream log;
  return migrFrame_migrateTable<MigrMGSLMGITbl34V, MigrMGSLMGITbl35V>(from, to, mgiListTable, MigrCopyOnly(), log);
}

MigrCode::MigrationStatus MgchMgslMigr_R34V_To_R35V::migrateTable_MGSLSGITbl(const d_Database* from, d_Database* to) {
  static LogStream log;
  return migrFrame_migrateTable<MigrMGSLSGITbl34V, MigrMGSLSGITbl35V>(from, to, sgiTable, MigrCopyOnly(), log);
}

MigrCode::MigrationStatus MgchMgslMigr_R34V_To_R35V::migrateTable_MGSLMGIExtTbl(const d_Database* from,
                                                                                d_Database* to) {
  static LogStream log;
  return migrFrame_migrateTable<MigrMegacoExtTbl34V, MigrMGSLMGIExtTbl35V>(from, to, mgiExtTable, mgiExtRule, log);
}

MigrCode::MigrationStatus MgchMgslMigr_R34V_To_R35V::consistencyCheckFunction(d_Database* desired) {
  LogStream log;
  return migrFrame_checkTables(
      {[&](MigrCheckCounts& counts) {
         return migrFrame_checkTable<MigrMGIMGSLTbl35V>(desired, mgiCheck, mgslMgiValid<MigrMGIMGSLTbl35V>, counts,
                                                        log);
       },
       [&](MigrCheckCounts& counts) {
         return migrFrame_checkTable<MigrMGSLMGIExtTbl35V>(desired, mgiExtCheck,
                                                           mgslMgiExtValid<MigrMGSLMGIExtTbl35V>, counts, log);
       }},
      false, false);
}
