#include "platform/log/log_text.h"

#include <cstdio>
#include <ctime>

#include "platform/common/build_info.h"
#include "platform/common/config_words.h"

namespace {

// The build number: the value of the record's "bldnum=" field.
const char* buildNumber() { return build_info.num + sizeof "bldnum=" - 1; }

}  // namespace

// ctime goes through localtime, which looks at the zone file again on every
// call; localtime_r takes the zone once per process.
const char* log_time() {
  static char text[32];
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr || asctime_r(&local, text) == nullptr) return std::ctime(&now);
  return text;
}

int log_header(char* out, std::size_t size) {
  int n = std::snprintf(out, size,
                        "%s\n"
                        "##  Database migration and Consistency tool log file  \n"
                        "##  Version: %s Build: %s\n"
                        "##  Start time :%s"
                        "%s\n",
                        LOG_RULE, toolVersion_m, buildNumber(), log_time(), LOG_RULE);
  return n < static_cast<int>(size) ? n : static_cast<int>(size) - 1;
}
