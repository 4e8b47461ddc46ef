#include "platform/common/run_key.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// The host id asks the resolver where /etc/hostid is missing: the key is made
// once per process (a forked child makes its own).
pid_t keyOwner_g = 0;
char key_g[2 * 16 + 2];

const struct {
  const char* prefix;
  bool suffixed;
} scratchKinds[runScratchKinds] = {
    {"prozone_", false}, {"from_", false}, {"to_", false}, {"baseDir_", false}, {".tar_", true}, {".tmp_", true},
    {".tree_", true}, {".pair_", true},
};

// The key in what follows a scratch prefix: all of it, or for a temporary
// the part before the '_' of its suffix ("" where there is none).
std::string keyOf(const std::string& rest, bool suffixed) {
  if (!suffixed) return rest;
  const std::size_t first = rest.find('_');
  const std::size_t second = first == std::string::npos ? first : rest.find('_', first + 1);
  return second == std::string::npos ? "" : rest.substr(0, second);
}

}  // namespace

std::string run_key() {
  const pid_t pid = ::getpid();
  if (pid == keyOwner_g) return key_g;
  // The host id is a 32-bit number; on a 64-bit host gethostid sign-extends
  // it, so it is cut back to keep the key the node's length.
  unsigned long hostId = static_cast<std::uint32_t>(::gethostid());
  std::snprintf(key_g, sizeof key_g, "%lx_%lx", hostId, static_cast<unsigned long>(pid));
  keyOwner_g = pid;
  return key_g;
}

std::string run_scratch_name(RunScratch kind) { return run_scratch_name(kind, run_key()); }

std::string run_scratch_name(RunScratch kind, const std::string& key) {
  return scratchKinds[kind].prefix + key + (scratchKinds[kind].suffixed ? "_" : "");
}

bool run_scratch_is_temporary(RunScratch kind) { return scratchKinds[kind].suffixed; }

RunScratch run_scratch_kind(const std::string& name, std::string* key) {
  for (int kind = 0; kind < runScratchKinds; ++kind) {
    const std::string prefix = scratchKinds[kind].prefix;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string found = keyOf(name.substr(prefix.size()), scratchKinds[kind].suffixed);
    if (found.empty()) return runScratchKinds;
    if (key != nullptr) *key = found;
    return static_cast<RunScratch>(kind);
  }
  return runScratchKinds;
}

std::string run_scratch_key(const std::string& name) {
  std::string key;
  return run_scratch_kind(name, &key) == runScratchKinds ? "" : key;
}

std::string prozone_file_name() { return run_scratch_name(runScratchZone); }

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
