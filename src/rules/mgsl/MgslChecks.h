// The range rules and port rules that the MgchMgsl steps of several releases
// share.
#ifndef KELDO_RULES_MGSL_MGSLCHECKS_H
#define KELDO_RULES_MGSL_MGSLCHECKS_H

#include <cstddef>
#include <cstring>

#include "datamngt/core/ClassDescription.h"
#include "platform/log/LogStream.h"
#include "rules/common/MigrFrame.h"

constexpr d_UShort MGIPortMinValue = 1025;
constexpr d_UShort PortInvalidValue = 0xFFFF;

// A media-gateway interface record of any release from 3.4 on.
template <class T>
bool mgslMgiValid(const T& rec) {
  return rec.get_mgcType() >= 1 && rec.get_mgcType() <= 12 && rec.get_MGIPort() >= MGIPortMinValue &&
         rec.get_MGIPort() != PortInvalidValue && rec.get_admst() <= 1 && rec.get_IPConf() <= 1;
}

// A MEGACO extension record of any release from 3.5 on.
template <class T>
bool mgslMgiExtValid(const T& rec) {
  return (rec.get_TmFmtTp() == 1 || rec.get_TmFmtTp() == 2) && rec.get_MAXRtr() >= 7 && rec.get_MAXRtr() <= 11 &&
         rec.get_ActHbMd() >= 1 && rec.get_ActHbMd() <= 3 && rec.get_PsvHbMd() >= 1 && rec.get_PsvHbMd() <= 3 &&
         rec.get_RTRMD() >= 1 && rec.get_RTRMD() <= 3;
}

// A media-gateway interface record of any release from 3.6 on: the DSCP
// values 0 to 63 and the priority bits 0 to 7, as signed bytes.
template <class T>
bool mgslMgiQosValid(const T& rec) {
  auto in = [](d_Char value, int low, int high) {
    const int v = static_cast<signed char>(value);
    return v >= low && v <= high;
  };
  return mgslMgiValid(rec) && in(rec.get_MGSDscp(), 0, 63) && in(rec.get_MGRDscp(), 0, 63) &&
         in(rec.get_MGSPbit(), 0, 7) && in(rec.get_MGRPbit(), 0, 7);
}

// A MEGACO extension record of any release from 3.6 on; the lowest active
// heartbeat mode differs (2 at 3.6, 1 from 3.7 on).
template <class T>
bool mgslMgiExtDelaysValid(const T& rec, d_ULong lowestActHbMd) {
  auto in = [](d_ULong value, d_ULong low, d_ULong high) { return value >= low && value <= high; };
  return in(rec.get_TmFmtTp(), 1, 2) && in(rec.get_TMAX(), 1000, 30000) && in(rec.get_MNWDLY(), 100, 1000) &&
         in(rec.get_MAXRtr(), 7, 11) && rec.get_RdBtDly() <= 120000 && rec.get_RlsDly() <= 900000 &&
         rec.get_GRlsDly() <= 3600000 && in(rec.get_ActHbMd(), lowestActHbMd, 3) && rec.get_ActHbTm() <= 65535 &&
         in(rec.get_PsvHbMd(), 1, 3) && rec.get_PsvHbTm() <= 65535 && in(rec.get_RTRMD(), 1, 2) &&
         in(rec.get_RTRTM(), 100, 4000) && rec.get_MWDly() <= 120 && rec.get_PrvRSP() <= 10000;
}

// The check of the MEGACO extension table from 3.6 on: 3.6 holds the active
// heartbeat mode to 2 or 3, later releases to 1 to 3.
template <class T>
bool mgslMgiExt36Valid(const T& rec) {
  return mgslMgiExtDelaysValid(rec, 2);
}
template <class T>
bool mgslMgiExt37Valid(const T& rec) {
  return mgslMgiExtDelaysValid(rec, 1);
}
// The length of a text field, counted up to its first zero within the field.
inline std::size_t mgslTextLength(const d_Char* text, std::size_t width) { return strnlen(text, width); }

// A name that is not empty and at most limit characters long.
inline bool mgslNameValid(const d_Char* text, std::size_t width, std::size_t limit) {
  const std::size_t length = mgslTextLength(text, width);
  return length >= 1 && length <= limit;
}

// The management type and service change reason of a media-gateway record
// from 4.3 on, each refused value named in its own line.
template <class T>
bool mgslMgmValid(const T& rec) {
  LogStream log;
  bool ok = true;
  if (rec.get_MGMType() < 1 || rec.get_MGMType() > 5) {
    log << "consistency check:MG Type error:" << static_cast<unsigned long>(rec.get_MGMType()) << endl;
    ok = false;
  }
  if (rec.get_MGSVCRF() < 1 || rec.get_MGSVCRF() > 2) {
    log << "consistency check:MG SVCRF error:" << static_cast<unsigned long>(rec.get_MGSVCRF()) << endl;
    ok = false;
  }
  return ok;
}

// The texts of the media-gateway table's check from 4.2 on, its presence and
// layout tested first.
inline const MigrCheckDesc mgslMgiTblCheck = {
    .okText = " consistency checked OK in MGSLMGITbl table",
    .failedText = " consistency checked failed in MGSLMGITbl table",
    .absentLine = "consistency chack:MGIMGSLTable does not exist ",
    .layoutLine1 = "consistency chack failure for  MGIMGSLTable  in MgchMgsl subsystem",
    .layoutLine2 = "Layout of MGIMGSLTable IN THE migrated  DB DIFFERENT",
    .absent = migrCheckAbsentGoOn,
};

// A MEGACO extension record from 4.2 on: the rules from 3.7 on, the release
// type and the voice fields; the start and short timer bounds differ between
// releases.
template <class T>
bool mgslMgiExtVoiceValid(const T& rec, d_UShort lowestStTimer, d_UShort highestStTimer, d_UShort highestSTimer) {
  auto in = [](d_UShort value, d_UShort low, d_UShort high) { return value >= low && value <= high; };
  return mgslMgiExtDelaysValid(rec, 1) && in(rec.get_RlsType(), 1, 2) && in(rec.get_PldType(), 96, 127) &&
         in(rec.get_Process(), 1, 3) && in(rec.get_StTimer(), lowestStTimer, highestStTimer) &&
         in(rec.get_STimer(), 1, highestSTimer) && in(rec.get_LTimer(), 1, 60) && rec.get_MinDaJB() <= 400 &&
         rec.get_MaxDaJB() <= 400 && rec.get_IntDaJB() <= 400 && mgslTextLength(rec.get_EphTmPr(), 10) <= 10;
}

// A primary, secondary or third port of 0 or 0xFFFF takes the table's
// default port; any other value stays.
inline d_UShort mgslPortOrDefault(d_UShort value, d_UShort defaultPort) {
  return value == 0 || value == PortInvalidValue ? defaultPort : value;
}

// The three ports of a record by the rule above, then the line that shows the
// primary port before and after (the two texts run together on purpose).
template <class Old, class New>
void mgslReplacePorts(const Old& old, New& rec, d_UShort defaultPort, Ostream& log) {
  rec.set_priPort(mgslPortOrDefault(old.get_priPort(), defaultPort));
  rec.set_secPort(mgslPortOrDefault(old.get_secPort(), defaultPort));
  rec.set_thiPort(mgslPortOrDefault(old.get_thiPort(), defaultPort));
  log << "old priPort is:" << static_cast<unsigned long>(old.get_priPort())
      << "new priPort is: " << static_cast<unsigned long>(rec.get_priPort()) << endl;
}

// The default ports of the media-gateway and signalling-gateway tables.
constexpr d_UShort MgiDefaultPort = 2944;
constexpr d_UShort SgiDefaultPort = 9900;

inline const MigrCheckDesc mgslMgiExtTblCheck = {
    .okText = " consistency checked OK in MGSLMGIExtTbl table",
    .failedText = " consistency checked failed in MGSLMGIExtTbl table",
};

// A MEGACO extension record from release 5.2 on: the voice rules of 5.1 and a
// pattern text of at most ptFmtLimit characters.
template <class T, std::size_t ptFmtLimit>
bool mgslMgiExt5xValid(const T& rec) {
  return mgslNameValid(rec.get_PtFmtS(), sizeof rec.PtFmtS_m, ptFmtLimit) && mgslMgiExtVoiceValid(rec, 0, 99, 99);
}

// The check of the MEGACO extension table from release 5.2 on: a missing or
// differing table fails.
inline const MigrCheckDesc mgslMgiExt5xTblCheck = {
    .okText = " consistency checked OK in MGSLMGIExtTbl table",
    .failedText = " consistency checked failed in MGSLMGIExtTbl table",
    .absentLine = " MGSLMGIExt table does not exist.",
    .layoutLine1 = "Consistency check failure for MGSLMGIExt table ",
    .layoutLine2 = "Layout of MGSLMGIExt different ",
    .absent = migrCheckAbsentFail,
};

// A media-gateway interface record from release 5.1 on, its domain and
// profile names at most nameLimit and profileLimit characters long.
template <class T, std::size_t nameLimit, std::size_t profileLimit>
bool mgslMgi5xValid(const T& rec) {
  auto in = [](unsigned value, unsigned low, unsigned high) { return value >= low && value <= high; };
  return in(rec.get_MGMType(), 1, 5) && mgslNameValid(rec.get_MGDName(), sizeof rec.MGDName_m, nameLimit) &&
         in(rec.get_MGSVCRF(), 1, 2) && mgslNameValid(rec.get_MGPName(), sizeof rec.MGPName_m, profileLimit) &&
         in(rec.get_mgcType(), 1, 17) && in(rec.get_ESAMGC(), 1, 2);
}

#endif
