// The range rules that the MgchMgsl checks of several releases share.
#ifndef KELDO_RULES_MGSL_MGSLCHECKS_H
#define KELDO_RULES_MGSL_MGSLCHECKS_H

#include "datamngt/core/ClassDescription.h"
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
inline const MigrCheckDesc mgslMgiExtTblCheck = {
    .okText = " consistency checked OK in MGSLMGIExtTbl table",
    .failedText = " consistency checked failed in MGSLMGIExtTbl table",
};

#endif
