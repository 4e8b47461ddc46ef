#include "platform/fshost/fs_hold.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/fshost/fs_backend.h"
#include "platform/fshost/fs_beneath.h"
#include "platform/fshost/fs_error_text.h"

namespace {

// The directories kept open below a hold, the latest first: a bounded few,
// so that a tree of any size costs no more descriptors than these. And the
// identity of every directory resolved below it since the process last
// removed or renamed one: a directory opened again, once out of the few, is
// the one resolved or none.
class KeptBelow {
 public:
  FsDirRef find(const std::string& above) {
    const auto it = std::find_if(dirs_m.begin(), dirs_m.end(), [&](const auto& kept) { return kept.first == above; });
    if (it == dirs_m.end()) return nullptr;
    std::rotate(dirs_m.begin(), it, it + 1);
    return dirs_m.front().second;
  }
  void keep(const std::string& above, const FsDirRef& dir) {
    dirs_m.insert(dirs_m.begin(), {above, dir});
    if (dirs_m.size() > fsHeldBelowKept) dirs_m.pop_back();
  }
  // 0 where id is the directory resolved at above first (recorded now where
  // none was); -ESTALE where another directory was put at its name since.
  int resolvedAgain(const std::string& above, const FsFileId& id) {
    const auto [it, first] = ids_m.emplace(above, id);
    return first || it->second == id ? 0 : -ESTALE;
  }
  void clear() {
    dirs_m.clear();
    ids_m.clear();
  }

 private:
  std::vector<std::pair<std::string, FsDirRef>> dirs_m;
  std::unordered_map<std::string, FsFileId> ids_m;
};

struct Held {
  unsigned long serial;
  std::vector<std::string> key;  // the spelling's components, "/" first for an absolute one
  FsDirRef dir;
  FsDirRef parent;
  std::string name;
  FsHold::Below below;
  KeptBelow kept;
};

// Never destroyed: holds of static objects are released after every other
// static object of the program is gone.
std::vector<Held>& holds() {
  static auto* all = new std::vector<Held>;
  return *all;
}

unsigned long lastSerial_g = 0;

// The registry under the file API's lock, which is recursive: a call by
// name that asks the holds already runs under it.
class RegistryLock {
 public:
  RegistryLock() { fsLock(1); }
  ~RegistryLock() { fsUnlock(1); }
  RegistryLock(const RegistryLock&) = delete;
  RegistryLock& operator=(const RegistryLock&) = delete;
};

std::vector<std::string> spelled(const std::string& path) {
  std::vector<std::string> parts = fsPathComponents(path);
  if (!path.empty() && path[0] == '/') parts.insert(parts.begin(), "/");
  return parts;
}

// A path that ends in "/", "." or ".." names a directory: the host follows
// a final link there, whatever the call asks.
bool endsAsDirectory(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return last.empty() || last == "." || last == "..";
}

// The components below a hold joined as their key among the kept ones.
template <typename Parts>
std::string joined(const Parts& parts, std::size_t count) {
  std::string path;
  for (std::size_t i = 0; i < count; ++i) path.append(i == 0 ? "" : "/").append(parts[i]);
  return path;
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
Held* heldSpelt(std::string_view path, std::size_t& rest) {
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

// The components of the path below a hold's key: false where one is "..",
// which only the directory it climbs from can tell (a link or a missing
// name before it fails the path as the host fails it): the path is then
// walked from the hold.
bool belowKey(std::string_view path, std::size_t rest, std::vector<std::string_view>& below) {
  FsPathReader parts(path, rest);
  for (std::string_view part; parts.next(part);) {
    // The host climbs from a link's target; below a hold no link is followed, so one before ".." fails the path.
    if (part == "..") return false;
    below.push_back(part);
  }
  return true;
}

Held* heldWithId(const FsFileId& id) {
  for (Held& held : holds()) {
    if (held.dir->id() == id) return &held;
  }
  return nullptr;
}

// The directory at the path above (not empty) below a held one, never
// through a link: 0 with dir set, or the failure.
int heldBelow(Held& held, const std::string& above, FsDirRef& dir) {
  const bool keep = held.below == FsHold::Below::heldOnceResolved;
  if (keep && (dir = held.kept.find(above)) != nullptr) return 0;
  const int fd = fsBeneathPath(held.dir->fd(), above, true, true);
  if (fd < 0) return fd;
  if (const int rc = FsDir::adopt(fd, held.dir->pathOf(above), dir)) return rc;
  if (!keep) return 0;
  // The host would take what stands at the names now; a run's tree is its own, so another directory fails the call.
  if (const int rc = held.kept.resolvedAgain(above, dir->id())) {
    dir.reset();
    return rc;
  }
  held.kept.keep(above, dir);
  return 0;
}

// The path as spelt beneath the hold: 1 with at set, or the failure.
int atBelow(Held& held, const std::vector<std::string_view>& below, FsAt& at) {
  at = FsAt{};
  at.noFollow = true;
  if (below.empty()) {
    at.dir = held.dir;
    at.name = ".";
    return 1;
  }
  at.name = std::string(below.back());
  if (below.size() == 1) {
    at.dir = held.dir;
    return 1;
  }
  const int rc = heldBelow(held, joined(below, below.size() - 1), at.dir);
  return rc == 0 ? 1 : rc;
}

// ---- a path walked as the host walks it ---------------------------------------------

// A descriptor of the walk's own.
class OwnedFd {
 public:
  explicit OwnedFd(int fd = -1) : fd_m(fd) {}
  ~OwnedFd() { reset(); }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  int get() const { return fd_m; }
  void reset(int fd = -1) {
    if (fd_m >= 0) ::close(fd_m);
    fd_m = fd;
  }
  int release() { return std::exchange(fd_m, -1); }

 private:
  int fd_m;
};

// The directories from one up to the host's root, by identity, the
// directory itself first: 0, or the host's failure.
int ancestorsOf(int fd, std::vector<FsFileId>& ids) {
  ids.clear();
  const int own = ::openat(fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  const int rc = fsHostClimb(own < 0 ? -errno : own, [&ids](const FsFileId& id) {
    ids.push_back(id);
    return false;
  });
  return rc < 0 ? rc : 0;
}

// The hold nearest above among the directories (the first is the one in
// hand), and how deep below it that one lies; null where none holds it.
Held* nearestHold(const std::vector<FsFileId>& ids, int& depth) {
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (Held* held = heldWithId(ids[i])) {
      depth = static_cast<int>(i);
      return held;
    }
  }
  return nullptr;
}

// The directories above the working directory, found once: a program keeps
// its working directory, so only a change of its identity, or a directory
// the process removed or renamed, asks the host again.
struct WorkingAncestors {
  FsFileId working;
  std::vector<FsFileId> above;
};
WorkingAncestors working_g;

int workingAncestors(int fd, const struct stat& st, const std::vector<FsFileId>*& ids) {
  if (working_g.working != fsFileIdOf(st) || working_g.above.empty()) {
    working_g.working = FsFileId{};
    if (const int rc = ancestorsOf(fd, working_g.above)) return rc;
    working_g.working = fsFileIdOf(st);
  }
  ids = &working_g.above;
  return 0;
}

// The walk of a path that no hold's spelling begins, or that climbs by ".."
// below the one that begins it: one component at a time from the working
// directory, the root or that hold, the links outside the holds followed as
// the host follows them, each directory reached judged by its identity, the
// final name too. Where it leads beneath a hold, the rest goes as beneath
// any hold: no link followed, a ".." climbing from the directory reached, out
// of the hold from the held one, and a directory reached below a hold that
// keeps them the one first resolved there.
class HostWalk {
 public:
  HostWalk(std::string_view path, bool followLast)
      : path_m(path), followLast_m(followLast || endsAsDirectory(path)) {}
  int run(FsAt& at);
  // The rest of the path from rest on, walked from the held directory.
  int runFrom(Held& held, std::size_t rest, FsAt& at);

 private:
  int begin(bool fromRoot);
  void enter(Held* held, int depth);
  int up();
  int step(const std::string& part, bool last);
  int stepLast(const std::string& part);
  int splice(const char* name);
  int resolvedAgain(const FsFileId& id);
  int end(FsAt& at);
  void finish(const std::string& part) {
    name_m = part;
    done_m = true;
  }

  std::string_view path_m;
  bool followLast_m;
  std::deque<std::string> todo_m;
  OwnedFd cur_m;
  Held* in_m = nullptr;  // the hold the walk is beneath, if any
  int depth_m = 0;       // how far below it
  // The names from the hold down, where the walk came down from it (not
  // where it began below it, in the working directory).
  std::vector<std::string> below_m;
  bool belowKnown_m = false;
  int links_m = 0;
  std::string name_m;  // the final name, once reached
  bool done_m = false;
};

void HostWalk::enter(Held* held, int depth) {
  in_m = held;
  depth_m = depth;
  below_m.clear();
  belowKnown_m = depth == 0;
}

// From the working directory, or from the root, which lies beneath nothing.
int HostWalk::begin(bool fromRoot) {
  cur_m.reset(::open(fromRoot ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat st;
  if (cur_m.get() < 0 || ::fstat(cur_m.get(), &st) != 0) return -errno;
  enter(heldWithId(fsFileIdOf(st)), 0);
  if (fromRoot || in_m != nullptr) return 0;
  const std::vector<FsFileId>* ids = nullptr;
  if (const int rc = workingAncestors(cur_m.get(), st, ids)) return rc;
  int depth = 0;
  Held* held = nearestHold(*ids, depth);
  enter(held, depth);
  return 0;
}

int HostWalk::up() {
  OwnedFd parent(::openat(cur_m.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (parent.get() < 0) return -errno;
  cur_m.reset(parent.release());
  if (in_m == nullptr) return 0;  // beneath no hold, a directory's parent is beneath none either
  if (depth_m > 0) {
    --depth_m;
    if (belowKnown_m) below_m.pop_back();
    return 0;
  }
  // Out of the hold: the directory that holds it may itself lie beneath another.
  std::vector<FsFileId> ids;
  if (const int rc = ancestorsOf(cur_m.get(), ids)) return rc;
  int depth = 0;
  Held* held = nearestHold(ids, depth);
  enter(held, depth);
  return 0;
}

// A link met outside the holds: its text takes its place, as the host takes it.
int HostWalk::splice(const char* name) {
  if (++links_m > fsLinkHopsLimit) return -ELOOP;
  std::string text;
  if (const int rc = fsReadLinkAt(cur_m.get(), name, text)) return rc;
  const std::vector<std::string> parts = fsPathComponents(text);
  todo_m.insert(todo_m.begin(), parts.begin(), parts.end());
  return !text.empty() && text[0] == '/' ? begin(true) : 0;
}

// A directory reached below a hold that keeps the directories below it is
// the one first resolved at its names there, or the walk fails (-ESTALE).
int HostWalk::resolvedAgain(const FsFileId& id) {
  if (in_m == nullptr || !belowKnown_m || in_m->below != FsHold::Below::heldOnceResolved) return 0;
  return in_m->kept.resolvedAgain(joined(below_m, below_m.size()), id);
}

// The final name: a held directory there is that hold's own, however the
// path came to it; a link outside the holds is followed where the call
// follows one; anything else, or nothing, is the name as it stands. A look
// the host fails says neither: its failure.
int HostWalk::stepLast(const std::string& part) {
  struct stat st;
  if (::fstatat(cur_m.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return -errno;
    return finish(part), 0;
  }
  if (S_ISLNK(st.st_mode) && in_m == nullptr && followLast_m) return splice(part.c_str());
  Held* held = S_ISDIR(st.st_mode) ? heldWithId(fsFileIdOf(st)) : nullptr;
  if (held == nullptr) return finish(part), 0;
  enter(held, 0);
  done_m = true;
  return 0;
}

// 0 to go on, 1 where the rest is the host's own to walk (outside the
// holds, what is missing there fails the call itself), or the failure.
int HostWalk::step(const std::string& part, bool last) {
  if (last) return stepLast(part);
  OwnedFd next(::openat(cur_m.get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (next.get() < 0 || ::fstat(next.get(), &st) != 0) return in_m == nullptr ? 1 : -errno;
  if (S_ISLNK(st.st_mode)) return in_m != nullptr ? -ELOOP : splice(part.c_str());
  if (!S_ISDIR(st.st_mode)) return in_m != nullptr ? -ENOTDIR : 1;
  cur_m.reset(next.release());
  if (Held* held = heldWithId(fsFileIdOf(st))) {
    enter(held, 0);
    return 0;
  }
  if (in_m == nullptr) return 0;
  ++depth_m;
  if (belowKnown_m) below_m.push_back(part);
  return resolvedAgain(fsFileIdOf(st));
}

// 1 with at set where the path leads beneath a hold, 0 where it does not,
// or the failure of its way beneath one.
int HostWalk::run(FsAt& at) {
  for (const std::string& part : fsPathComponents(path_m)) todo_m.push_back(part);
  if (const int rc = begin(!path_m.empty() && path_m[0] == '/')) return rc;
  return end(at);
}

int HostWalk::runFrom(Held& held, std::size_t rest, FsAt& at) {
  for (const std::string& part : fsPathComponents(path_m.substr(rest))) todo_m.push_back(part);
  cur_m.reset(::openat(held.dir->fd(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (cur_m.get() < 0) return -errno;
  enter(&held, 0);
  return end(at);
}

int HostWalk::end(FsAt& at) {
  while (!todo_m.empty() && !done_m) {
    const std::string part = todo_m.front();
    todo_m.pop_front();
    const int rc = part == ".." ? up() : step(part, todo_m.empty());
    if (rc < 0) return rc;
    if (rc > 0) return 0;
  }
  if (in_m == nullptr) return 0;
  at = FsAt{};
  at.noFollow = true;
  at.name = name_m.empty() ? "." : name_m;
  if (name_m.empty() && depth_m == 0) {
    at.dir = in_m->dir;
    return 1;
  }
  const int rc = FsDir::adopt(cur_m.release(), fsHostDirectoryOf(std::string(path_m)), at.dir);
  return rc == 0 ? 1 : rc;
}

}  // namespace

FsHold::FsHold(const FsDirRef& dir, const FsDirRef& parent, const std::string& name, Below below) : dir_m(dir) {
  if (dir == nullptr) return;
  RegistryLock lock;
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
    RegistryLock lock;
    std::vector<Held>& all = holds();
    all.erase(std::remove_if(all.begin(), all.end(), [this](const Held& h) { return h.serial == serial_m; }),
              all.end());
  }
  serial_m = 0;
  dir_m.reset();
}

FsTarget FsHold::target() const {
  RegistryLock lock;
  for (const Held& held : holds()) {
    if (held.serial == serial_m) return fsTargetOfDirectory(held.parent, held.name, held.dir);
  }
  return FsTarget{};
}

int fsHeldAt(std::string_view hostPath, FsAt& at, bool followLast) {
  RegistryLock lock;
  if (holds().empty()) return 0;
  std::size_t rest = 0;
  std::vector<std::string_view> below;
  Held* held = heldSpelt(hostPath, rest);
  if (held == nullptr) return HostWalk(hostPath, followLast).run(at);
  if (belowKey(hostPath, rest, below)) return atBelow(*held, below, at);
  return HostWalk(hostPath, followLast).runFrom(*held, rest, at);
}

int fsHeldSelf(std::string_view hostPath, const FsDirRef& dir, FsTarget& self) {
  RegistryLock lock;
  const Held* held = heldWithId(dir->id());
  if (held != nullptr && held->parent != nullptr) {
    self = fsTargetOfDirectory(held->parent, held->name, held->dir);
    return self.resolved() ? 0 : -ESTALE;
  }
  // Its name where the path's spelling puts it, the very directory held whatever stands there now.
  const std::string path = fsWithoutFinalSlash(std::string(hostPath));
  const std::string name = fsHostBaseOf(path);
  if (name.empty() || name == "." || name == ".." || path == "/") return -EINVAL;
  FsDirRef parent;
  if (const int rc = FsDir::open(fsHostDirectoryOf(path), parent)) return rc;
  self = fsTargetOfDirectory(parent, name, dir);
  return self.resolved() ? 0 : -ESTALE;
}

void fsHeldBelowForget() {
  RegistryLock lock;
  for (Held& held : holds()) held.kept.clear();
  // A directory above the working one may be among those moved.
  working_g = WorkingAncestors{};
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
    return fsNodeCode(FsDir::adopt(fd, fsNodeSpelling(path), dir));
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
