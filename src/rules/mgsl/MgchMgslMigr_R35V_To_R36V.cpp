#include "rules/mgsl/MgchMgslMigr_R35V_To_R36V.h"

#include "migrator/MigrCdeTags.h"
#include "platform/log/LogStream.h"
#include "rules/common/MigrFrame.h"
#include "rules/common/MigrReadCDE.h"
#include "rules/mgsl/MgslChecks.h"
#include "rules/mgsl/MgslRecords.h"

namespace {

// The receiving DSCP value comes from the profile (hexadecimal, its low 8
// bits kept); the other three new values start at 0.
void mgiRule(const MigrMGIMGSLTbl35V&, MigrMGIMGSLTbl36V& rec) {
  rec.set_MGSDscp(0);
  rec.set_MGSPbit(0);
  rec.set_MGRPbit(0);
  d_ULong dscp = 0;
  const int answer =
      MigrReadCDE::getMigrReadCDEInstance()->GetParamValueFromCDEProfile(cdeMediaGatewayTag, "DSCP_voice", &dscp, true);
  // A profile the host refused ends the run: no default passes for the operator's value.
  if (answer == cdeFailed) return;
  if (answer != cdeFound) {
    rec.set_MGRDscp(0);
    return;
  }
  rec.set_MGRDscp(static_cast<d_Char>(dscp & 0xFF));
  LogStream log;
  log << "dscp_val=" << static_cast<unsigned long>(dscp) << endl;
}

// A decimal parameter of the media-gateway profile, or the default where it
// is absent; false where the host refused the profile (the run is ending).
bool profileValue(const char* parameter, d_ULong fallback, d_ULong& value) {
  value = 0;
  const int answer =
      MigrReadCDE::getMigrReadCDEInstance()->GetParamValueFromCDEProfile(cdeMediaGatewayTag, parameter, &value, false);
  if (answer != cdeFound) value = fallback;
  return answer != cdeFailed;
}

void mgiExtRule(const MigrMGSLMGIExtTbl35V&, MigrMGSLMGIExtTbl36V& rec) {
  d_ULong value = 0;
  if (!profileValue("maxWaitingDelay", 5, value)) return;
  rec.set_MWDly(value);
  if (profileValue("provisionalResponse", 1000, value)) rec.set_PrvRSP(value);
}

const MigrTableRow mgiTable = {
    .announcement = " migrate the MGIMGSLTbl table from VOZUR release3.5 to 3.6",
    .copy = migrFrame_tableCopy<MigrMGIMGSLTbl35V, MigrMGIMGSLTbl36V, mgiRule>,
    .table = {
        .notFound = "isClassSchemaPresent returned false: MGIMGSLTbl35V Table not found.",
        .layoutFailure = "Migration failure for MGIMGSLTbl35V table in MgchMgsl subsystem",
        .layoutDiffers = "Layout of MGIMGSLTbl35V IN THE OLD  DB DIFFERENT",
        .handleTest = "newMGIMGSLTblEntry.isValid()",
        .closing = " records migarted in the MGIMGSLTbl table from VOZUR release3.5 to 3.6",
    },
};

// An absent table is passed over without a line.
const MigrTableRow mgiExtTable = {
    .announcement = " migarte the MGSLMGIExtTbl  from VOZUR release 3.5v to 3.6v",
    .copy = migrFrame_tableCopy<MigrMGSLMGIExtTbl35V, MigrMGSLMGIExtTbl36V, mgiExtRule>,
    .table = {
        .startLine = "Start to Migrator MGSLMGIExtTbl from MGSLMGIExtTbl35V to MGSLMGIExtTbl36V",
        .layoutFailure = "Migration failure for MGSLMGIExtTbl  in MgchMgsl subsystem",
        .layoutDiffers = "Layout of MGSLMGIExtTbl IN THE OLD  DB DIFFERENT",
        .handleTest = "MegacoExtTblR36Entry.isValid()",
        .closing = " records migarted in the MGSLMGIExtTbl  from VOZUR R3.5V to R3.6V",
    },
};

const MigrTableRow* const tables[] = {&mgiTable, &mgiExtTable};

// The interface table is checked only when the extension table passes; its
// line carries the OK text whatever the outcome.
const MigrCheckRow checks[] = {
    {
        .check = migrFrame_tableCheck<MigrMGSLMGIExtTbl36V, mgslMgiExt36Valid<MigrMGSLMGIExtTbl36V>>,
        .table = mgslMgiExtTblCheck,
    },
    {
        .check = migrFrame_tableCheck<MigrMGIMGSLTbl36V, mgslMgiQosValid<MigrMGIMGSLTbl36V>>,
        .table = {.okText = " consistency checked OK in MGSL_MGIInfo table"},
    },
};

}  // namespace

// The reader is made before the first table's presence test.
MigrCode::MigrationStatus MgchMgslMigr_R35V_To_R36V::migrationFunction(const d_Database* from, d_Database* to) {
  MigrReadCDE::getMigrReadCDEInstance();
  return migrFrame_migrateRows(from, to, tables);
}

MigrCode::MigrationStatus MgchMgslMigr_R35V_To_R36V::migrateTable_MGIMGSLTbl(const d_Database* from, d_Database* to) {
  MigrReadCDE::getMigrReadCDEInstance();
  return migrFrame_migrateRow(from, to, mgiTable);
}

MigrCode::MigrationStatus MgchMgslMigr_R35V_To_R36V::migrateTable_MGSLMegacoExtTbl(const d_Database* from,
                                                                                   d_Database* to) {
  MigrReadCDE::getMigrReadCDEInstance();
  return migrFrame_migrateRow(from, to, mgiExtTable);
}

MigrCode::MigrationStatus MgchMgslMigr_R35V_To_R36V::consistencyCheckFunction(d_Database* desired) {
  return migrFrame_checkRows(desired, checks, {.stopAtFirstFailure = true});
}
