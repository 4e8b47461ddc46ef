#include "platform/fsapi/fs_hold.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <string_view>
#include <vector>

#include "platform/fsapi/fs_backend.h"
#include "platform/fsapi/fs_beneath.h"
#include "platform/fsapi/fs_error_text.h"

namespace {

struct Held {
  unsigned long serial;
  std::vector<std::string> key;  // the spelling's components, "/" first for an absolute one
  FsDirRef dir;
  FsDirRef parent;
  std::string name;
  FsHold::Below below;
  std::map<std::string, FsDirRef> resolved;  // by the path below it, where below holds them
};

// Never destroyed: holds of static objects are released after every other
// static object of the program is gone.
std::vector<Held>& holds() {
  static auto* all = new std::vector<Held>;
  return *all;
}

unsigned long lastSerial_g = 0;

std::vector<std::string> spelled(const std::string& path) {
  std::vector<std::string> parts = fsPathComponents(path);
  if (!path.empty() && path[0] == '/') parts.insert(parts.begin(), "/");
  return parts;
}

// Where a hold's key ends in the path: the position after the components it
// takes, or npos where the key does not begin the path.
std::size_t keyEnd(const std::vector<std::string>& key, std::string_view path) {
  const bool absolute = !path.empty() && path[0] == '/';
  std::size_t k = 0;
  if (absolute != (!key.empty() && key[0] == "/")) return std::string_view::npos;
  if (absolute) k = 1;
  FsPathReader parts(path);
  std::string_view part;
  for (; k < key.size(); ++k) {
    if (!parts.next(part) || part != key[k]) return std::string_view::npos;
  }
  return parts.at();
}

// The hold whose key begins the path, the longest, of equals the latest;
// rest is where the path goes on below it.
Held* heldBeneath(std::string_view path, std::size_t& rest) {
  Held* best = nullptr;
  for (Held& held : holds()) {
    if (best != nullptr && held.key.size() < best->key.size()) continue;
    const std::size_t end = keyEnd(held.key, path);
    if (end == std::string_view::npos) continue;
    best = &held;
    rest = end;
  }
  return best;
}

}  // namespace

FsHold::FsHold(const FsDirRef& dir, const FsDirRef& parent, const std::string& name, Below below) : dir_m(dir) {
  if (dir == nullptr) return;
  serial_m = ++lastSerial_g;
  holds().push_back(Held{serial_m, spelled(dir->path()), dir, parent, name, below, {}});
}

FsHold::FsHold(FsHold&& other) noexcept : serial_m(other.serial_m), dir_m(std::move(other.dir_m)) {
  other.serial_m = 0;
}

FsHold& FsHold::operator=(FsHold&& other) noexcept {
  if (this != &other) {
    release();
    serial_m = other.serial_m;
    dir_m = std::move(other.dir_m);
    other.serial_m = 0;
  }
  return *this;
}

void FsHold::release() {
  if (serial_m != 0) {
    std::vector<Held>& all = holds();
    all.erase(std::remove_if(all.begin(), all.end(), [this](const Held& h) { return h.serial == serial_m; }),
              all.end());
  }
  serial_m = 0;
  dir_m.reset();
}

namespace {

// The directory at the path above (not empty) below a held one, never
// through a link: 1 with dir set, or the failure.
int heldBelow(Held& held, const std::string& above, FsDirRef& dir) {
  const bool keep = held.below == FsHold::Below::heldOnceResolved;
  if (keep) {
    const auto it = held.resolved.find(above);
    if (it != held.resolved.end()) {
      dir = it->second;
      return 1;
    }
  }
  const int fd = fsBeneathPath(held.dir->fd(), above, true, true);
  if (fd < 0) return fd;
  dir = FsDir::adopt(fd, held.dir->pathOf(above));
  if (dir == nullptr) return -ENOTDIR;
  if (keep) held.resolved[above] = dir;
  return 1;
}

}  // namespace

FsTarget FsHold::target() const {
  for (const Held& held : holds()) {
    if (held.serial == serial_m) return fsTargetOfDirectory(held.parent, held.name, held.dir);
  }
  return FsTarget{};
}

int fsHeldAt(std::string_view hostPath, FsAt& at) {
  std::size_t rest = 0;
  Held* held = heldBeneath(hostPath, rest);
  if (held == nullptr) return 0;
  // What lies below the held directory: the directories above the final name, and that name.
  std::string above;
  std::string_view name;
  std::string_view part;
  for (FsPathReader parts(hostPath, rest); parts.next(part); name = part) {
    if (!name.empty()) above.append(above.empty() ? "" : "/").append(name);
  }
  at = FsAt{};
  at.noFollow = true;
  at.name = name.empty() ? "." : std::string(name);
  if (above.empty()) {
    at.dir = held->dir;
    return 1;
  }
  return heldBelow(*held, above, at.dir);
}

int fsHeldSelf(std::string_view hostPath, FsTarget& self) {
  std::size_t rest = 0;
  const Held* held = heldBeneath(hostPath, rest);
  std::string_view part;
  if (held == nullptr || held->parent == nullptr || FsPathReader(hostPath, rest).next(part)) return 0;
  self = fsTargetOfDirectory(held->parent, held->name, held->dir);
  return self.resolved() ? 1 : 0;
}

void fsHeldBelowForget() {
  for (Held& held : holds()) held.resolved.clear();
}


namespace {

// Runs fn under the file API's lock in the calling task's record, as an
// opcode's handler runs: its result.
template <typename Fn>
int locked(Fn fn) {
  t_args args{};
  args.buffer = reinterpret_cast<char*>(&fn);
  fsRunLocked([](t_args* a) { return (*reinterpret_cast<Fn*>(a->buffer))(); }, &args, false);
  return args.rc;
}

}  // namespace

int fsNodeDirectory(const char* path, bool followLast, FsDirRef& dir) {
  return locked([&] {
    FsAt at;
    if (const int rc = fsNodeAt(path, at, followLast ? FsLast::follow : FsLast::noFollow)) return rc;
    const int fd = fsAtOpenReading(at, O_PATH | O_DIRECTORY | (followLast ? 0 : O_NOFOLLOW));
    if (fd < 0) return fsNodeCode(fd);
    dir = FsDir::adopt(fd, fsNodeSpelling(path));
    return dir != nullptr ? 0 : fsNodeCode(-ENOTDIR);
  });
}

int fsHoldNodeDirectory(const char* path, FsHold& hold) {
  FsDirRef dir;
  const int rc = fsNodeDirectory(path, true, dir);
  if (rc == 0) hold = FsHold(dir, nullptr, "");
  return rc;
}

int fsMakeHeldDirectory(const char* path, FsHold& hold) {
  return locked([&] {
    FsTarget target;
    if (const int rc = fsNodeTarget(path, FsLinks::keep, target)) return rc;
    if (target.kind != FsKind::missing) return fsNodeCode(-EEXIST);
    FsDirRef dir;
    if (const int rc = target.dir->makeOwnDir(target.name, fsNodeSpelling(path), dir)) return fsNodeCode(rc);
    hold = FsHold(dir, target.dir, target.name, FsHold::Below::heldOnceResolved);
    return 0;
  });
}
