#include "platform/common/run_key.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>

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
