#include "platform/common/run_key.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

std::string run_key() {
  // The host id is a 32-bit number; on a 64-bit host gethostid sign-extends
  // it, so it is cut back to keep the key the node's length.
  unsigned long hostId = static_cast<std::uint32_t>(::gethostid());
  unsigned long pid = static_cast<unsigned long>(::getpid());
  char key[2 * 16 + 2];
  std::snprintf(key, sizeof key, "%lx_%lx", hostId, pid);
  return key;
}

std::string prozone_file_name() { return "prozone_" + run_key(); }

namespace {

// A whole hexadecimal number, no sign, no blanks.
bool hexNumber(const std::string& text, unsigned long& value) {
  if (text.empty() || text.size() > 16 || text.find_first_not_of("0123456789abcdef") != std::string::npos) return false;
  value = std::strtoul(text.c_str(), nullptr, 16);
  return true;
}

}  // namespace

bool run_key_is_dead(const std::string& key) {
  const std::size_t bar = key.find('_');
  unsigned long hostId = 0;
  unsigned long pid = 0;
  if (bar == std::string::npos || !hexNumber(key.substr(0, bar), hostId) || !hexNumber(key.substr(bar + 1), pid))
    return false;
  if (key == run_key() || hostId != static_cast<std::uint32_t>(::gethostid()) || pid == 0 ||
      pid > static_cast<unsigned long>(INT32_MAX))
    return false;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}
