// The process-wide reader of the node's CDE parameter profiles. A step asks
// for one parameter of the profile with a four-character tag; the reader
// finds the profile in the directory the configuration names (see
// migrator/MigrCdePath.h), reads it whole and answers the parameter's values,
// or 0 after logging why, and the step then uses its own default. A listing
// or a read the host refuses is no absent profile: the reader logs the same
// line, makes the report that ends the run (status 3, the file and the host's
// reason) and answers cdeFailed, on which the step stores nothing. It never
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

// What a lookup answers: the lookups' int results are these values.
enum CdeAnswer {
  cdeFailed = -1,  // the host refused a listing or a read; the run is ended by its report
  cdeAbsent = 0,   // no CDE_FILE_PATH, directory, profile, parameter or value: the caller's default
  cdeFound = 1,
};

class MigrReadCDE {
 public:
  static constexpr std::size_t nameSlots = 5;
  static constexpr std::size_t profileNameLength = 12;
  static constexpr std::size_t maxProfileSize = 1024 * 1024;

  // The instance; the first call makes it and logs so. Never destroyed.
  static MigrReadCDE* getMigrReadCDEInstance();

  // The first value of parameter, base 16 with hex: 1 with pulValue set,
  // else 0 (or cdeFailed) with pulValue untouched.
  int GetParamValueFromCDEProfile(const char* cdeCINSCypher, const char* parameter, d_ULong* pulValue, bool hex);
  // Every value of parameterName (CdeFormat bits in format) into the
  // caller's cleared arrays of 35 entries; pValueString or pUlDigit may be
  // null. 1 when it has at least one value, else 0 (or cdeFailed). Once the
  // profile was read, pUlParaNum is set (0xFFFFFFFF when no line was found).
  int GetParamValueFromCDEProfile(const char* cdeCINSCypher, const char* parameterName,
                                  char (*pValueString)[cdeWordSlot], d_ULong* valueStringLen, d_ULong* pUlDigit,
                                  d_ULong* pUlParaNum, unsigned format);

  // The profile with the tag read into content (cdeFound): the directory
  // from the configuration, the file chosen among the listed names, each
  // failure logged. The profile readers of every rule set find their
  // profile so.
  static CdeAnswer readProfile(const char* cdeCINSCypher, std::string& content, Ostream& log);

  // Both forms for any reader: the profile read into content, then the
  // parameter read as the variant says; the lines go to the trace log.
  // A CdeAnswer as an int.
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
  // A failed listing or read of file: cdeFailed after the report where the
  // host refused it (text, then the file and the reason), else cdeAbsent.
  static CdeAnswer answerOfFailure(int code, const char* text, const std::string& file);
  // The text of the profile read last.
  std::string contentCDE_m;

  static MigrReadCDE* _migrReadCDEInstance;
};

#endif
