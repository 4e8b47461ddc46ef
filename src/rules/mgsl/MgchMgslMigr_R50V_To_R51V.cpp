#include "rules/mgsl/MgchMgslMigr_R50V_To_R51V.h"

#include <cstring>

#include "migrator/MigrCdeTags.h"
#include "platform/log/LogStream.h"
#include "rules/common/MigrFrame.h"
#include "rules/mgsl/MgslCde.h"
#include "rules/mgsl/MgslChecks.h"
#include "rules/mgsl/MgslRecords.h"

namespace {

// The fourth port is copied as it is; only the first three take the default.
void mgiRule(const MigrMGIMGSLTbl50V& old, MigrMGIMGSLTbl51V& rec) {
  LogStream log;
  mgslReplacePorts(old, rec, MgiDefaultPort, log);
  log << "new quaPort is: " << static_cast<unsigned long>(rec.get_quaPort()) << endl;
  log << "the quaIP is:" << static_cast<unsigned long>(rec.get_quaIP()) << endl;
  rec.set_ESAMGC(2);
}

// Every field is copied; the start timer is cleared when the media-gateway
// profile sets "infinite_dial_start_timer" to "yes". The profile is read for
// every record.
void mgiExtRule(const MigrMGSLMGIExtTbl42V&, MigrMGSLMGIExtTbl51V& rec) {
  LogStream log;
  MgslCdeValues values;
  int infinite = 0;
  const CdeAnswer answer = mgslCdeLookup(cdeMediaGatewayTag, "infinite_dial_start_timer", cdeFormatText, values);
  // A profile the host refused ends the run; the timer is left as it was copied.
  if (answer == cdeFailed) return;
  if (answer == cdeFound) {
    infinite = std::strcmp(values.texts[0], "yes") == 0 ? 1 : 0;
    log << "temp_sttimer=" << static_cast<long>(infinite) << endl;
  }
  if (infinite == 1) {
    rec.set_StTimer(0);
    log << "StTimer= 0" << endl;
  }
}

// An absent old table is passed over without a line; the table exists
// afterwards, empty when the current database lacks it.
const MigrTableRow mgiTable = {
    .announcement = " migarte the MGSL_MGIInfo  from VOZUR release 5.0v to 5.1v",
    .copy = migrFrame_tableCopy<MigrMGIMGSLTbl50V, MigrMGIMGSLTbl51V, mgiRule>,
    .table = {
        .layoutFailure = "Migration failure for MGSL_MGIInfo table in MgchMgsl subsystem",
        .layoutDiffers = "Layout of MGSL_MGIInfo IN THE OLD  DB DIFFERENT",
        .handleTest = "newMGIMGSLTblEntry.isValid()",
        .dropNew = migrDropAfterOpen,
        .preCreate = true,
    },
};

// "Start to Migrate" here, where 4.2 says "Start to Migrator": the node's
// texts, kept as they are.
const MigrTableRow mgiExtTable = {
    .announcement = " migarte the MGSLMGIExtTbl  from VOZUR release 5.0v to 5.1v",
    .copy = migrFrame_tableCopy<MigrMGSLMGIExtTbl42V, MigrMGSLMGIExtTbl51V, mgiExtRule>,
    .table = {
        .startLine = "Start to Migrate MGSLMGIExtTbl from MGSLMGIExtTbl42V to MGSLMGIExtTbl51V",
        .notFound = "isClassSchemaPresent returned false: MGSLMGIExtTbl not found.",
        .layoutFailure = "Migration failure for MGSLMGIExtTbl  in MgchMgsl subsystem",
        .layoutDiffers = "Layout of MGSLMGIExtTbl IN THE OLD  DB DIFFERENT",
        .handleTest = "MegacoExtTblR51Entry.isValid()",
        .closing = " records migarted in the MGSLMGIExtTbl  from VOZUR R5.0V to R5.1V",
    },
};

const MigrTableRow* const tables[] = {&mgiTable, &mgiExtTable};

// The name limits lie beyond the fields' widths, so only an empty name fails
// them.
bool mgiValid(const MigrMGIMGSLTbl51V& rec) {
  auto in = [](unsigned value, unsigned low, unsigned high) { return value >= low && value <= high; };
  return in(rec.get_MGMType(), 1, 5) && mgslNameValid(rec.get_MGDName(), 255, 257) &&
         in(rec.get_MGSVCRF(), 1, 2) && mgslNameValid(rec.get_MGPName(), 64, 65) && in(rec.get_mgcType(), 1, 17) &&
         in(rec.get_ESAMGC(), 1, 2);
}

bool mgiExtValid(const MigrMGSLMGIExtTbl51V& rec) {
  return mgslNameValid(rec.get_PtFmtS(), 72, 49) && mgslMgiExtVoiceValid(rec, 0, 99, 99);
}

// The interface table first, its presence and layout tested; a failure
// there ends the check before the extension table.
const MigrCheckRow checks[] = {
    {.check = migrFrame_tableCheck<MigrMGIMGSLTbl51V, mgiValid>, .table = mgslMgiTblCheck},
    {.check = migrFrame_tableCheck<MigrMGSLMGIExtTbl51V, mgiExtValid>, .table = mgslMgiExtTblCheck},
};

}  // namespace

// The reader is made before the extension table's presence test.
MigrCode::MigrationStatus MgchMgslMigr_R50V_To_R51V::migrationFunction(const d_Database* from, d_Database* to) {
  MigrReadCDE::getMigrReadCDEInstance();
  return migrFrame_migrateRows(from, to, tables);
}

MigrCode::MigrationStatus MgchMgslMigr_R50V_To_R51V::migrateTable_MGIMGSLTbl(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRow(from, to, mgiTable);
}

MigrCode::MigrationStatus MgchMgslMigr_R50V_To_R51V::migrateTable_MGSLMegacoExtTbl(const d_Database* from,
                                                                                   d_Database* to) {
  MigrReadCDE::getMigrReadCDEInstance();
  return migrFrame_migrateRow(from, to, mgiExtTable);
}

MigrCode::MigrationStatus MgchMgslMigr_R50V_To_R51V::consistencyCheckFunction(d_Database* desired) {
  return migrFrame_checkRows(desired, checks, {.stopAtFirstFailure = true});
}
