/*
 * Builds one step edge after checking its name and version lengths, and matches it against a
 * requested from and to version, either whole (MigrUtility::mystrcmp) or by the first three
 * characters alone.
 */
#include "migrator/MigrRegisteredVersions.h"

#include <cstring>

#include "migrator/MigrUtility.h"
#include "platform/nodecls/udro_assert.h"

namespace {

constexpr std::size_t comparedLength = 3;

// The counts are clamped to each string's length, so "A3.300" and "A3.100" agree, while a string
// shorter than three characters must match whole.
bool samePrefix(const std::string& a, const std::string& b) {
  return a.compare(0, comparedLength, b, 0, comparedLength) == 0;
}

}  // namespace

MigrRegisteredVersions::MigrRegisteredVersions(const char* name, const char* frmV, const char* toV) {
  UDRO_PRECONDITION(name != nullptr && frmV != nullptr && toV != nullptr);
  UDRO_PRECONDITION(std::strlen(name) < 10);
  UDRO_PRECONDITION(std::strlen(frmV) < 20);
  UDRO_PRECONDITION(std::strlen(toV) < 20);
  to_m = toV;
  from_m = frmV;
  name_m = name;
}

bool MigrRegisteredVersions::areVersionCompatible(const std::string& from, const std::string& to) const {
  // Both ends must match; mystrcmp's zero is taken as equality.
  return MigrUtility::mystrcmp(from_m, from) == 0 && MigrUtility::mystrcmp(to_m, to) == 0;
}

bool MigrRegisteredVersions::areMainVersionCompatible(const std::string& from, const std::string& to) const {
  return samePrefix(from_m, from) && samePrefix(to_m, to);
}
