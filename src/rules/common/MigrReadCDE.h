// The process-wide reader of the node's CDE parameter profiles. A step asks
// for one parameter of the profile with a four-character tag; the reader
// finds the profile in the directory the configuration names (see
// migrator/MigrCdePath.h), reads it whole and answers the parameter's values,
// or 0 after logging why, and the step then uses its own default. It never
// writes a file.
//
// The profile is chosen among the first five names the directory lists: the
// first whose name after the last '/' is 12 characters long and begins with
// the tag. A profile over maxProfileSize bytes is refused as unreadable.
#ifndef KELDO_RULES_COMMON_MIGRREADCDE_H
#define KELDO_RULES_COMMON_MIGRREADCDE_H

#include <cstddef>
#include <string>
#include <vector>

#include "datamngt/core/ClassDescription.h"
#include "platform/trace/Ostream.h"
#include "rules/common/CdeProfile.h"

class MigrReadCDE {
 public:
  static constexpr std::size_t nameSlots = 5;
  static constexpr std::size_t profileNameLength = 12;
  static constexpr std::size_t maxProfileSize = 1024 * 1024;

  // The instance; the first call makes it and logs so. Never destroyed.
  static MigrReadCDE* getMigrReadCDEInstance();

  // The first value of parameter, base 16 with hex: 1 with pulValue set,
  // else 0 with pulValue untouched.
  int GetParamValueFromCDEProfile(const char* cdeCINSCypher, const char* parameter, d_ULong* pulValue, bool hex);
  // Every value of parameterName (CdeFormat bits in format) into the
  // caller's cleared arrays of 35 entries; pValueString or pUlDigit may be
  // null. 1 when it has at least one value, else 0. Once the profile was
  // read, pUlParaNum is set (0xFFFFFFFF when no line was found).
  int GetParamValueFromCDEProfile(const char* cdeCINSCypher, const char* parameterName,
                                  char (*pValueString)[cdeWordSlot], d_ULong* valueStringLen, d_ULong* pUlDigit,
                                  d_ULong* pUlParaNum, unsigned format);

  // The profile with the tag read into content: the directory from the
  // configuration, the file chosen among the listed names, each failure
  // logged. The profile readers of every rule set find their profile so.
  static bool readProfile(const char* cdeCINSCypher, std::string& content, Ostream& log);

  // Both forms for any reader: the profile read into content, then the
  // parameter read as the variant says; the lines go to the trace log.
  static int readNumber(const char* cdeCINSCypher, const char* parameter, d_ULong* pulValue, bool hex,
                        const CdeProfileVariant& variant, std::string& content);
  static int readValues(const char* cdeCINSCypher, const char* parameterName, const CdeValuesOut& out,
                        unsigned format, const CdeProfileVariant& variant, std::string& content);

 private:
  MigrReadCDE() = default;

  // The name chosen among the first nameSlots of fileList; false when none.
  static bool getCDEFileName(const std::vector<std::string>& fileList, const char* cdeCINSCypher,
                             std::string& cdeFileName, Ostream& log);
  static bool decodeCDEFileName(const std::string& cdeFileName, const char* cdeCINSCypher, Ostream& log);
  // The text of the profile read last.
  std::string contentCDE_m;

  static MigrReadCDE* _migrReadCDEInstance;
};

#endif
