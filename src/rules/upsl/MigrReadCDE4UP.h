// The user-port rules' reader of the node's CDE parameter profiles: the
// shared reader (rules/common/MigrReadCDE.h) with the user ports' limits, a
// parameter line giving at most five words (four values) and each value
// text kept to five characters; a profile the host refuses is answered and
// reported as the shared reader does (cdeFailed: the run ends). Process-wide,
// never destroyed; it never writes a file.
#ifndef KELDO_RULES_UPSL_MIGRREADCDE4UP_H
#define KELDO_RULES_UPSL_MIGRREADCDE4UP_H

#include <cstddef>
#include <string>

#include "datamngt/core/ClassDescription.h"
#include "rules/common/CdeProfile.h"
#include "rules/common/MigrReadCDE.h"

class MigrReadCDE4UP {
 public:
  // The value slots a caller passes: the words of a line but the name.
  static constexpr std::size_t valueSlots = 4;

  // The instance; the first call makes it and logs so.
  static MigrReadCDE4UP* getMigrReadCDEInstance();

  // The first value of parameter, base 16 with hex: 1 with pulValue set,
  // else 0 (or cdeFailed) with pulValue untouched.
  int GetParamValueFromCDEProfile(const char* cdeCINSCypher, const char* parameter, d_ULong* pulValue, bool hex);
  // Every value of parameterName (CdeFormat bits in format) into the
  // caller's cleared arrays of valueSlots entries; pValueString or pUlDigit
  // may be null. 1 when it has at least one value, else 0 (or cdeFailed).
  // Once the profile was read, pUlParaNum is set (0xFFFFFFFF when no line
  // was found).
  int GetParamValueFromCDEProfile(const char* cdeCINSCypher, const char* parameterName,
                                  char (*pValueString)[cdeWordSlot], d_ULong* valueStringLen, d_ULong* pUlDigit,
                                  d_ULong* pUlParaNum, unsigned format);

 private:
  MigrReadCDE4UP() = default;

  // The text of the profile read last.
  std::string contentCDE_m;

  static MigrReadCDE4UP* _migrReadCDEInstance;
};

#endif
