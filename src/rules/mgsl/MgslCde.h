// One lookup of a parameter in a node's CDE profile, in the reader's values
// form, as the MgchMgsl steps from 4.2 on make it.
#ifndef KELDO_RULES_MGSL_MGSLCDE_H
#define KELDO_RULES_MGSL_MGSLCDE_H

#include <cstddef>

#include "datamngt/core/ClassDescription.h"
#include "rules/common/CdeProfile.h"
#include "rules/common/MigrReadCDE.h"

// The caller's buffers of one lookup: value texts, their lengths, the values
// as numbers and how many there are.
struct MgslCdeValues {
  static constexpr std::size_t slots = 35;
  char texts[slots][cdeWordSlot];
  d_ULong lengths[slots];
  d_ULong numbers[slots];
  d_ULong count;
};

// Clears the buffers, then asks the profile with the tag for parameter in
// format (CdeFormat bits): cdeFound when the reader found at least one value,
// cdeFailed where the host refused the profile (the run ends: the caller
// stores nothing), else cdeAbsent (the caller's default).
inline CdeAnswer mgslCdeLookup(const char* tag, const char* parameter, unsigned format, MgslCdeValues& values) {
  values = MgslCdeValues{};
  return static_cast<CdeAnswer>(MigrReadCDE::getMigrReadCDEInstance()->GetParamValueFromCDEProfile(
      tag, parameter, values.texts, values.lengths, values.numbers, &values.count, format));
}

#endif
