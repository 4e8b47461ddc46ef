#include "rules/mgsl/MgchMgslMigr_R41V_To_R42V.h"

#include <cstring>

#include "migrator/MigrCdeTags.h"
#include "platform/log/LogStream.h"
#include "rules/common/MigrFrame.h"
#include "rules/mgsl/MgslCde.h"
#include "rules/mgsl/MgslChecks.h"
#include "rules/mgsl/MgslRecords.h"

namespace {

void mgiRule(const MigrMGIMGSLTbl41V&, MigrMGIMGSLTbl42V& rec) {
  rec.set_MGMType(2);
  rec.set_MGDName(MIGR_MGCHMGSL_MGDName_DefValue);
  rec.set_MGSVCRF(MIGR_MGCHMGSL_MGSVCRF_DefValue);
  rec.set_MGPName(MIGR_MGCHMGSL_MGPName_DefValue);
}

typedef MigrMGSLMGIExtTbl42V ExtRecord;

void cantRead(Ostream& log, const char* field, unsigned long value) {
  log << field << " can't be read from src cde files, set it to " << value << endl;
}

// A 16-bit voice field: the number read, its low 16 bits stored and the
// number shown as read; or its default.
struct VoiceField {
  const char* field;
  d_UShort fallback;
  void (ExtRecord::*set)(d_UShort);
};

void store(ExtRecord& rec, const VoiceField& f, bool found, d_ULong value, Ostream& log) {
  if (found) {
    (rec.*f.set)(static_cast<d_UShort>(value));
    log << f.field << "=" << static_cast<unsigned long>(value) << endl;
  } else {
    (rec.*f.set)(f.fallback);
    cantRead(log, f.field, f.fallback);
  }
}

// A field from the first number of its parameter in the media-gateway
// profile.
struct ProfileNumber {
  const char* parameter;
  VoiceField field;
};

// Each take below is false where the host refused the profile: the run is
// ending, and nothing more is stored.
bool takeNumber(ExtRecord& rec, const ProfileNumber& p, Ostream& log) {
  MgslCdeValues values;
  const CdeAnswer answer = mgslCdeLookup(cdeMediaGatewayTag, p.parameter, cdeFormatNumber, values);
  if (answer == cdeFailed) return false;
  store(rec, p.field, answer == cdeFound, values.numbers[0], log);
  return true;
}

// DTMF processing from the first DTMF profile, else the second: "audio" is
// 1, "rfc2833" 2, anything else 3 (both).
bool takeProcess(ExtRecord& rec, Ostream& log) {
  MgslCdeValues values;
  CdeAnswer answer = mgslCdeLookup(cdeFirstDtmfTag, "dtmf_processing", cdeFormatText, values);
  if (answer == cdeAbsent) answer = mgslCdeLookup(cdeSecondDtmfTag, "dtmf_processing", cdeFormatText, values);
  if (answer == cdeFailed) return false;
  if (answer == cdeAbsent) {
    rec.set_Process(MIGR_MGCHMGSL_CDE_PARAM_DTMFProcess_DefValue);
    cantRead(log, "Process", MIGR_MGCHMGSL_CDE_PARAM_DTMFProcess_DefValue);
    return true;
  }
  const char* mode = "both";
  d_UShort process = 3;
  if (std::strcmp(values.texts[0], "audio") == 0) {
    mode = "audio";
    process = 1;
  } else if (std::strcmp(values.texts[0], "rfc2833") == 0) {
    mode = "rfc2833";
    process = 2;
  }
  rec.set_Process(process);
  log << "Process=" << mode << endl;
  return true;
}

// The data jitter buffer sizes: maximum, minimum and initial, only from a
// line of exactly three values.
bool takeJitter(ExtRecord& rec, Ostream& log) {
  static const VoiceField jitter[] = {
      {"MaxDaJB", MIGR_MGCHMGSL_CDE_PARAM_MaxDataJB_DefValue, &ExtRecord::set_MaxDaJB},
      {"MinDaJB", MIGR_MGCHMGSL_CDE_PARAM_MinDataJB_DefValue, &ExtRecord::set_MinDaJB},
      {"IntDaJB", MIGR_MGCHMGSL_CDE_PARAM_InitDataJB_DefValue, &ExtRecord::set_IntDaJB},
  };
  MgslCdeValues values;
  const CdeAnswer answer = mgslCdeLookup(cdeMediaGatewayTag, "data_jitter", cdeFormatNumber, values);
  if (answer == cdeFailed) return false;
  const bool found = answer == cdeFound && values.count == 3;
  for (std::size_t i = 0; i < 3; ++i) store(rec, jitter[i], found, values.numbers[i], log);
  return true;
}

// The ephemeral termination prefix (its first 10 bytes stored, the whole
// text shown) and the identifier range, only from a line of two values.
bool takeEphemeral(ExtRecord& rec, Ostream& log) {
  MgslCdeValues values;
  CdeAnswer answer = mgslCdeLookup(cdeMediaGatewayTag, "ephemeralTermPrefix", cdeFormatText, values);
  if (answer == cdeFailed) return false;
  if (answer == cdeFound) {
    rec.set_EphTmPr(values.texts[0]);
    log << "EphTmPr=" << values.texts[0] << endl;
  } else {
    rec.set_EphTmPr(MIGR_MGCHMGSL_CDE_PARAM_EphemeralTermPrefix_DefValue);
    log << "EphTmPr can't be read from src cde files, set it to " << MIGR_MGCHMGSL_CDE_PARAM_EphemeralTermPrefix_DefValue
        << endl;
  }
  answer = mgslCdeLookup(cdeMediaGatewayTag, "ephemeral_termid", cdeFormatNumber, values);
  if (answer == cdeFailed) return false;
  if (answer == cdeFound && values.count == 2) {
    rec.set_EphTmMn(values.numbers[0]);
    rec.set_EphTmMx(values.numbers[1]);
    log << "EphTmMn=" << static_cast<unsigned long>(values.numbers[0]) << endl;
    log << "EphTmMx=" << static_cast<unsigned long>(values.numbers[1]) << endl;
  } else {
    rec.set_EphTmMn(MIGR_MGCHMGSL_CDE_PARAM_EpheTermMin_DefValue);
    rec.set_EphTmMx(MIGR_MGCHMGSL_CDE_PARAM_EpheTermMax_DefValue);
    cantRead(log, "EphTmMn", MIGR_MGCHMGSL_CDE_PARAM_EpheTermMin_DefValue);
    cantRead(log, "EphTmMx", MIGR_MGCHMGSL_CDE_PARAM_EpheTermMax_DefValue);
  }
  return true;
}

const ProfileNumber payloadType = {
    "rfc2833_payloadtype", {"PldType", MIGR_MGCHMGSL_CDE_PARAM_PAYLOAD_DefValue, &ExtRecord::set_PldType}};
const ProfileNumber timers[] = {
    {"start_timer", {"StTimer", MIGR_MGCHMGSL_CDE_PARAM_StartTimer_DefValue, &ExtRecord::set_StTimer}},
    {"long_timer", {"LTimer", MIGR_MGCHMGSL_CDE_PARAM_LongTimer_DefValue, &ExtRecord::set_LTimer}},
    {"short_timer", {"STimer", MIGR_MGCHMGSL_CDE_PARAM_ShortTimer_DefValue, &ExtRecord::set_STimer}},
};

// The release type is new; the event request and its list start empty
// whatever the old record held; the voice fields in their order.
void mgiExtRule(const MigrMGSLMGIExtTbl37V&, ExtRecord& rec) {
  rec.set_RlsType(R42_MGSLMGIExtTbl_RlsType_default_value);
  rec.set_EvReqID(0);
  rec.set_EvList("");
  LogStream log;
  if (!takeNumber(rec, payloadType, log) || !takeProcess(rec, log)) return;
  for (const ProfileNumber& timer : timers) {
    if (!takeNumber(rec, timer, log)) return;
  }
  if (takeJitter(rec, log)) takeEphemeral(rec, log);
}

const MigrTableRow mgiTable = {
    .announcement = " migarte the MGSL_MGIInfo  from VOZUR release 4.1v to 4.2v",
    .copy = migrFrame_tableCopy<MigrMGIMGSLTbl41V, MigrMGIMGSLTbl42V, mgiRule>,
    .table = {
        .notFound = "isClassSchemaPresent returned false: MGSL_MGIInfo_41V Table not found.",
        .layoutFailure = "Migration failure for MGSL_MGIInfo table in MgchMgsl subsystem",
        .layoutDiffers = "Layout of MGSL_MGIInfo IN THE OLD  DB DIFFERENT",
        .handleTest = "newMGIMGSLTblEntry.isValid()",
        .closing = " records migarted in the MGSL_MGIInfo table from VOZUR release4.1 to 4.2",
        .dropNew = migrDropAfterOpen,
        .preCreate = true,
    },
};

// The old table of 4.0 and 4.1 is read through the 3.7 class, which
// registers the same fields.
const MigrTableRow mgiExtTable = {
    .announcement = " migarte the MGSLMGIExtTbl  from VOZUR release 4.1v to 4.2v",
    .copy = migrFrame_tableCopy<MigrMGSLMGIExtTbl37V, MigrMGSLMGIExtTbl42V, mgiExtRule>,
    .table = {
        .startLine = "Start to Migrator MGSLMGIExtTbl from MGSLMGIExtTbl41V to MGSLMGIExtTbl42V",
        .notFound = "isClassSchemaPresent returned false: MGSLMGIExtTbl not found.",
        .layoutFailure = "Migration failure for MGSLMGIExtTbl  in MgchMgsl subsystem",
        .layoutDiffers = "Layout of MGSLMGIExtTbl IN THE OLD  DB DIFFERENT",
        .handleTest = "MegacoExtTblR42Entry.isValid()",
        .closing = " records migarted in the MGSLMGIExtTbl  from VOZUR R4.1V to R4.2V",
    },
};

const MigrTableRow* const tables[] = {&mgiTable, &mgiExtTable};

bool mgiValid(const MigrMGIMGSLTbl42V& rec) {
  return rec.get_MGMType() >= 1 && rec.get_MGMType() <= 5 && mgslNameValid(rec.get_MGDName(), 255, 255) &&
         rec.get_MGSVCRF() >= 1 && rec.get_MGSVCRF() <= 2 && mgslNameValid(rec.get_MGPName(), 64, 64);
}

bool mgiExtValid(const MigrMGSLMGIExtTbl42V& rec) { return mgslMgiExtVoiceValid(rec, 5, 60, 60); }

// The interface table first, its presence and layout tested; a failure
// there ends the check before the extension table.
const MigrCheckRow checks[] = {
    {.check = migrFrame_tableCheck<MigrMGIMGSLTbl42V, mgiValid>, .table = mgslMgiTblCheck},
    {.check = migrFrame_tableCheck<MigrMGSLMGIExtTbl42V, mgiExtValid>, .table = mgslMgiExtTblCheck},
};

}  // namespace

// The reader is made before the first table's presence test.
MigrCode::MigrationStatus MgchMgslMigr_R41V_To_R42V::migrationFunction(const d_Database* from, d_Database* to) {
  MigrReadCDE::getMigrReadCDEInstance();
  return migrFrame_migrateRows(from, to, tables);
}

MigrCode::MigrationStatus MgchMgslMigr_R41V_To_R42V::migrateTable_MGIMGSLTbl(const d_Database* from, d_Database* to) {
  return migrFrame_migrateRow(from, to, mgiTable);
}

MigrCode::MigrationStatus MgchMgslMigr_R41V_To_R42V::migrateTable_MGSLMegacoExtTbl(const d_Database* from,
                                                                                   d_Database* to) {
  MigrReadCDE::getMigrReadCDEInstance();
  return migrFrame_migrateRow(from, to, mgiExtTable);
}

MigrCode::MigrationStatus MgchMgslMigr_R41V_To_R42V::consistencyCheckFunction(d_Database* desired) {
  return migrFrame_checkRows(desired, checks, {.stopAtFirstFailure = true});
}
