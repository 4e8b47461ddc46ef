// The range rules that the MgchMgsl checks of several releases share.
#ifndef KELDO_RULES_MGSL_MGSLCHECKS_H
#define KELDO_RULES_MGSL_MGSLCHECKS_H

#include "datamngt/core/ClassDescription.h"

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

#endif
