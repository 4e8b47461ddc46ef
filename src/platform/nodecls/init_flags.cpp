/*
 * Keeps one process-wide vector of flag strings, built on the first instance call; the C-string
 * wrappers return at once on null, and find then gives false.
 */
#include "platform/nodecls/init_flags.h"

#include <algorithm>

init_flags& init_flags::instance() {
  static init_flags theFlags;
  return theFlags;
}

// Only the new last entry can equal its neighbour, so only a repeat of the last flag is dropped:
// [a,b] plus a gives [a,b,a], and a again still gives [a,b,a].
void init_flags::add_flag(const std::string& flag) {
  flags.push_back(flag);
  flags.erase(std::unique(flags.begin(), flags.end()), flags.end());
}

// Removes every copy that add_flag left.
void init_flags::remove_flag(const std::string& flag) {
  flags.erase(std::remove(flags.begin(), flags.end(), flag), flags.end());
}

bool init_flags::has_flag(const std::string& flag) const {
  return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

void init_flags_add(const char* flag) {
  if (flag != nullptr) init_flags::instance().add_flag(flag);
}

void init_flags_remove(const char* flag) {
  if (flag != nullptr) init_flags::instance().remove_flag(flag);
}

bool init_flags_find(const char* flag) { return flag != nullptr && init_flags::instance().has_flag(flag); }
