#include "platform/fshost/fs_commit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <map>
#include <memory>
#include <set>

#include "platform/common/run_key.h"
#include "platform/common/std_out.h"
#include "platform/fshost/fs_backend.h"
#include "platform/fshost/fs_codes.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/fshost/fs_unix.h"
#include "platform/fshost/fs_walk.h"

namespace {

int failure() { return -errno; }

}  // namespace

// A file that cannot take the old one's mode must not replace it, as one
// that cannot take its bytes must not.
int fsTakeOver(int fd, const FsTarget& old) {
  if (::fchown(fd, static_cast<uid_t>(old.owner), static_cast<gid_t>(old.group)) != 0) {
    if (errno != EPERM) return failure();
    if (::fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(old.group)) != 0 && errno != EPERM) return failure();
  }
  struct stat made;
  if (::fstat(fd, &made) != 0) return failure();
  mode_t mode = old.mode;
  if (made.st_gid != old.group) mode = (mode & ~mode_t(070)) | ((mode & 07) << 3);
  return ::fchmod(fd, mode) == 0 ? 0 : failure();
}

namespace {

// The errors by which a file system says that it cannot do what a flag of
// renameat2 asks (exchange two names, refuse to replace one), as opposed to
// a rename that failed.
bool cannotRename(int error) { return error == -EINVAL || error == -ENOSYS || error == -EOPNOTSUPP; }

long writeEach(int fd, const char* data, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    ssize_t w = ::write(fd, data + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return failure();
    if (w == 0) return static_cast<long>(done);
    done += static_cast<std::size_t>(w);
  }
  return static_cast<long>(n);
}

// The replacements with a temporary on disk, and the names they left.
// Never destroyed: the process's end may come at any moment.
std::set<FsReplacement*>& begun() {
  static auto* const all = new std::set<FsReplacement*>();
  return *all;
}

std::vector<FsLeftover>& leftovers() {
  static auto* const all = new std::vector<FsLeftover>();
  return *all;
}

// A removal that found the name gone, or another file at it, leaves nothing of ours.
bool goneOrOthers(int rc) { return rc == 0 || rc == -ENOENT || rc == -ESTALE; }

}  // namespace

long fsWriteAllHost(int fd, const char* data, std::size_t n) {
  fsNoteChange();
  const long result = writeEach(fd, data, n);
  fsNoteWriteAll(fd, data, n, result);
  return result;
}

int fsCloseHost(int fd) {
  if (fd < 0) return 0;
  fsNoteFdGone(fd);
  return ::close(fd) == 0 || errno == EINTR ? 0 : -errno;
}

int fsKeptByCommit(const FsDir& dir, const std::string& name) {
  struct stat st;
  if (::fstatat(dir.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : failure();
  if (!S_ISREG(st.st_mode) || st.st_size == 0) return 0;
  return st.st_ctim.tv_sec != st.st_mtim.tv_sec || st.st_ctim.tv_nsec != st.st_mtim.tv_nsec ? 1 : 0;
}

// ---- one replacement ------------------------------------------------------------

FsReplacement::~FsReplacement() {
  abandon();
  track(false);
}

void FsReplacement::track(bool open) {
  if (open) {
    begun().insert(this);
  } else {
    begun().erase(this);
  }
}

int FsReplacement::begin(const FsTarget& target, const std::string& prefix) {
  abandon();
  if (int rc = fsTargetWritable(target, FsWriteWay::replacing)) return rc;
  if (!target.resolved()) return -EBADF;
  target_m = target;
  const int fd = dir().makeTemp(prefix, temp_m);
  if (fd < 0) {
    temp_m.clear();
    return fd;
  }
  fd_m = fd;
  track(true);
  written_m = started_m = 0;
  struct stat st;
  int rc = ::fstat(fd_m, &st) == 0 ? 0 : failure();
  if (rc == 0) {
    id_m = fsFileIdOf(st);
    // A new file: what is written through fd changes no other file.
    fsNoteFreshFile(fd_m, id_m);
  }
  if (rc == 0 && replaces()) rc = fsTakeOver(fd_m, target_m);
  if (rc != 0) {
    abandon();
    return rc;
  }
  return fd_m;
}

std::string FsReplacement::tempPath() const { return target_m.resolved() ? dir().pathOf(temp_m) : temp_m; }

long FsReplacement::write(const char* data, std::size_t n) {
  // Large enough that the hint costs nothing beside the writes it follows.
  constexpr unsigned long long writeBackStep = 4ull << 20;
  const long written = fsWriteAllHost(fd_m, data, n);
  if (written > 0) written_m += static_cast<unsigned long long>(written);
  if (written_m - started_m >= writeBackStep) {
    // Only a hint: a failure shows at commit's flush.
    ::sync_file_range(fd_m, static_cast<off_t>(started_m), static_cast<off_t>(written_m - started_m),
                      SYNC_FILE_RANGE_WRITE);
    started_m = written_m;
  }
  return written;
}

int FsReplacement::commit(FsReplaceSync sync, const FsStillWanted& stillWanted, int* keepOpen) {
  const int rc = install(sync, stillWanted, keepOpen);
  if (rc == 0) settle();
  return rc;
}

int FsReplacement::install(FsReplaceSync sync, const FsStillWanted& stillWanted, int* keepOpen) {
  kept_m.clear();
  if (fd_m < 0 || installed_m) return -EBADF;
  const bool durable = sync == FsReplaceSync::durable;
  int rc = durable && ::fsync(fd_m) != 0 ? failure() : 0;
  if (keepOpen == nullptr) {
    const int closed = fsCloseHost(fd_m);
    fd_m = -1;
    if (rc == 0) rc = closed;
  }
  if (rc == 0 && stillWanted && !stillWanted()) rc = -EINTR;
  if (rc == 0) rc = putInPlace(durable);
  if (rc != 0) {
    abandon();
    return rc;
  }
  if (keepOpen != nullptr) *keepOpen = fd_m;
  fd_m = -1;
  installed_m = true;
  return 0;
}

void FsReplacement::settle() {
  if (!installed_m) return;
  installed_m = false;
  if (!temp_m.empty()) removeTemp(old_m);
  track(false);
}

// The old file, exchanged back, has its name again once the directory is on
// disk; the new one, now under the temporary's name, goes.
int FsReplacement::rollBack() {
  if (!installed_m) {
    abandon();
    return 0;
  }
  installed_m = false;
  track(false);
  if (temp_m.empty() && !replaces()) {
    // A name that was free: the new file goes, or is left to the end.
    if (const int gone = dir().remove(target_m.name, id_m); !goneOrOthers(gone))
      leftovers().push_back(FsLeftover{target_m.dir, target_m.name, id_m, gone});
    return 0;
  }
  if (temp_m.empty()) return -EXDEV;
  int rc = dir().rename(temp_m, dir(), target_m.name, FsRenameWay::exchange);
  if (rc != 0) {
    keepOld();
    return rc;
  }
  rc = dir().flush();
  removeTemp(id_m);
  return rc;
}

std::string FsReplacement::keptPath() const {
  if (kept_m.empty() || !target_m.resolved() || dir().path() == ".") return kept_m;
  return dir().pathOf(kept_m);
}

// The old file is exchanged for the new one, so that it still has a name
// until the directory is on disk (settleExchange). An ordered replacement,
// and one where the file system cannot exchange, renames over it at once.
// Whatever stands at the name now is what is replaced, never followed; a
// directory put there is no file to replace. A look the host failed leaves
// the name as it stands: what it would replace is unknown.
int FsReplacement::putInPlace(bool durable) {
  FsTarget now;
  if (const int rc = fsTargetNow(target_m, now)) return rc;
  if (now.kind == FsKind::directory) return FS_ENOTREG;
  old_m = now.file;
  if (durable && now.kind != FsKind::missing && replaces()) {
    const int rc = dir().rename(temp_m, dir(), target_m.name, FsRenameWay::exchange);
    if (rc == 0) return settleExchange();
    if (!cannotRename(rc)) return rc;
  }
  return renameInPlace(durable);
}

// The new file takes the name by a rename: over what stands there (ordered,
// or where the file system cannot exchange), else only while the name is
// still free, as it was when resolved.
int FsReplacement::renameInPlace(bool durable) {
  int moved = replaces() ? -1 : dir().rename(temp_m, dir(), target_m.name, FsRenameWay::noReplace);
  if (moved != 0 && (replaces() || cannotRename(moved)))
    moved = dir().rename(temp_m, dir(), target_m.name, FsRenameWay::replace);
  if (moved != 0) return moved;
  temp_m.clear();
  if (!durable) return 0;
  const int rc = dir().flush();
  if (rc == 0) return 0;
  // A name that was free is given up again, as long as it holds the new
  // file: the commit failed, so nothing stands there, as before. Where it
  // cannot go now, it is a leftover: no old file was there to lose.
  if (replaces()) return rc;
  if (const int gone = dir().remove(target_m.name, id_m); !goneOrOthers(gone))
    leftovers().push_back(FsLeftover{target_m.dir, target_m.name, id_m, gone});
  return rc;
}

// The new file has the name, the old one the temporary's. Once the directory
// is on disk the replacement is done and the old file may go (settle): one
// the host would not remove is a leftover, never a failure, as the new file
// stands (a failure here would say the old file stayed). A directory that
// cannot be flushed gets the old file back.
int FsReplacement::settleExchange() {
  if (const int rc = dir().flush()) {
    putOldBack();
    return rc;
  }
  return 0;
}

// The temporary's name goes, holding file (the new file given up, or the old
// one replaced), or is left to fsEndReplacements with the host's reason.
void FsReplacement::removeTemp(const FsFileId& file) {
  const int rc = dir().remove(temp_m, file);
  if (!goneOrOthers(rc)) leftovers().push_back(FsLeftover{target_m.dir, temp_m, file, rc});
  temp_m.clear();
}

// By a second exchange, after which the temporary's name holds the new file
// for abandon to remove; else by a rename over the new file; else both stay.
void FsReplacement::putOldBack() {
  if (dir().rename(temp_m, dir(), target_m.name, FsRenameWay::exchange) == 0) return;
  if (dir().rename(temp_m, dir(), target_m.name, FsRenameWay::replace) == 0) {
    temp_m.clear();
    return;
  }
  keepOld();
}

// The old file, under the temporary's name, leaves the names that abandon
// and the sweeps remove, for one of its own (a rename that replaces nothing,
// or where the file system cannot refuse, a link). Where neither can be
// made it keeps the temporary's name: abandon leaves it, and the sweep of
// dead runs knows it by its change since its last write (fsKeptByCommit).
void FsReplacement::keepOld() {
  std::string keep = target_m.name + ".kept_" + fsUniqueSuffix();
  // A file whose own name looks like a run's temporary: the kept name must not.
  if (!run_scratch_key(keep).empty()) keep = "kept_" + keep;
  kept_m = temp_m;
  const int rc = dir().rename(temp_m, dir(), keep, FsRenameWay::noReplace);
  if (rc == 0) {
    kept_m = keep;
  } else if (cannotRename(rc) && dir().link(temp_m, dir(), keep) == 0) {
    kept_m = keep;
    // Where this fails, the temporary's name stays a second name of the kept
    // file: removing it later removes no bytes.
    static_cast<void>(dir().remove(temp_m));
  }
  temp_m.clear();
}

// What is given up loses nothing of the old file, which never left its
// name: a temporary that cannot be closed or removed is left to
// fsEndReplacements.
void FsReplacement::abandon() {
  if (installed_m) {
    settle();
    return;
  }
  if (fd_m >= 0) static_cast<void>(fsCloseHost(fd_m));
  fd_m = -1;
  if (target_m.resolved() && !temp_m.empty()) removeTemp(id_m);
  temp_m.clear();
  track(false);
}

std::string FsLeftover::path() const { return dir == nullptr || dir->path() == "." ? name : dir->pathOf(name); }

std::vector<FsLeftover> fsEndReplacements() {
  // abandon leaves the set: take each from a copy.
  const std::set<FsReplacement*> open = begun();
  for (FsReplacement* replacement : open) replacement->abandon();
  std::vector<FsLeftover> stayed;
  for (FsLeftover& left : leftovers()) {
    const int rc = left.dir != nullptr ? left.dir->remove(left.name, left.file) : -EBADF;
    if (goneOrOthers(rc)) continue;
    left.failure = rc;
    stayed.push_back(left);
  }
  leftovers() = stayed;
  return stayed;
}

void fsEndReplacementsSaid(const char* program) {
  for (const FsLeftover& left : fsEndReplacements()) std_err_left(program, left.path(), fsErrorText(left.failure));
}

// ---- the commit step through the file API's descriptors ----------------------

namespace {

constexpr std::size_t tempSuffixLength = 6;  // fsUniqueSuffix's

// The run key in the name of a replacement's temporary begun here, ".tmp_"
// NAME "_" KEY "_" SUFFIX (KEY itself "%lx_%lx"), or "" for any other name.
std::string temporaryKey(const std::string& name) {
  const std::string prefix = ".tmp_";
  if (name.compare(0, prefix.size(), prefix) != 0) return "";
  std::size_t bars[3];
  std::size_t at = name.size();
  for (std::size_t& bar : bars) {
    bar = at == 0 ? std::string::npos : name.rfind('_', at - 1);
    if (bar == std::string::npos || bar <= prefix.size()) return "";
    at = bar;
  }
  return name.substr(bars[2] + 1, bars[0] - bars[2] - 1);
}

// The name of a replacement's temporary up to its suffix: the replaced
// file's name cut to leave room for the rest within a name's limit.
std::string temporaryPrefix(const std::string& name) {
  const std::string key = "_" + run_key() + "_";
  const std::size_t room = NAME_MAX - std::string(".tmp_").size() - key.size() - tempSuffixLength;
  return ".tmp_" + name.substr(0, room) + key;
}

// Removes from dir the temporaries of replacements whose run no longer runs
// (a shell killed in a transfer): regular files only, never one of a run of
// this host that still runs, nor of another host, nor one that holds an old
// file a failed commit step kept (fsKeptByCommit), as keldo's own sweep
// leaves it.
void sweepDeadTemporaries(const FsDir& dir) {
  std::vector<FsDirEntry> entries;
  // A sweep that cannot list the directory leaves it for the next: nothing of it is the commit's own.
  if (fsListDir(dir, entries) != 0) return;
  const FsDirRef listed(&dir, [](const FsDir*) {});
  for (const FsDirEntry& entry : entries) {
    const std::string key = temporaryKey(entry.name);
    FsTarget found;
    if (key.empty() || !run_key_is_dead(key)) continue;
    if (fsTargetAt(listed, entry.name, found) != 0) continue;
    // One the look cannot judge is kept, as one that holds an old file is.
    if (found.kind != FsKind::regular || fsKeptByCommit(dir, entry.name) != 0) continue;
    // What a sweep cannot remove stays for the next one: no file of the caller's depends on it.
    static_cast<void>(dir.remove(entry.name, found.file));
  }
}

// The replacements begun through the file API, by their descriptor. Never
// destroyed: the process's end may come while one is open.
std::map<int, std::unique_ptr<FsReplacement>>& replacements() {
  static auto* const all = new std::map<int, std::unique_ptr<FsReplacement>>();
  return *all;
}

// Registers a begun replacement's descriptor with the file API.
int adoptReplacement(std::unique_ptr<FsReplacement> replacement) {
  const int fd = replacement->fd();
  fsHostFdAdd(fd, replacement->target().dir, replacement->tempName());
  replacements()[fd] = std::move(replacement);
  return fd;
}

struct BeginArgs {
  const FsTarget* target;
  const std::string* prefix;
};

// args->options: 1 refuses any final link; args->mode: the permission bits
// of a file made new. The temporary carries the run key, so that one a shell
// left when it was killed is known as a dead run's.
int replaceBeginHandler(t_args* args) {
  const bool noFollow = args->options != 0;
  FsTarget target;
  int rc = fsNodeTarget(args->path, noFollow ? FsLinks::refuse : FsLinks::follow, target);
  if (rc != 0) return rc;
  auto replacement = std::make_unique<FsReplacement>();
  const int fd = replacement->begin(target, temporaryPrefix(target.name));
  if (fd < 0) return fsNodeCode(fd);
  // A file made new takes the mode asked for under the umask; one replaced keeps its own.
  if (!replacement->replaces() && ::fchmod(fd, args->mode & fsHostNewFileMode()) != 0) {
    const int refused = failure();
    replacement->abandon();
    return fsNodeCode(refused);
  }
  sweepDeadTemporaries(*target.dir);
  return adoptReplacement(std::move(replacement));
}

int replaceBeginAtHandler(t_args* args) {
  const BeginArgs& begin = *reinterpret_cast<const BeginArgs*>(args->buffer);
  auto replacement = std::make_unique<FsReplacement>();
  const int fd = replacement->begin(*begin.target, *begin.prefix);
  if (fd < 0) return fsNodeCode(fd);
  return adoptReplacement(std::move(replacement));
}

// How a replacement begun through the file API ends, or its first step.
enum ReplaceEnd : unsigned { endAbandon, endCommit, endInstall, endSettle, endRollBack };

// args->options: a ReplaceEnd. args->buffer receives the name a failed
// commit or roll-back kept the old file under, or "". An installed
// replacement keeps its descriptor, open, until it settles or rolls back.
int replaceEndHandler(t_args* args) {
  const auto it = replacements().find(args->fd);
  if (it == replacements().end()) return FS_EBADF;
  FsReplacement& replacement = *it->second;
  const bool wasInstalled = replacement.installed();
  int rc = 0;
  int open = -1;
  switch (args->options) {
    case endCommit: rc = replacement.commit(FsReplaceSync::durable); break;
    case endInstall: rc = replacement.install(FsReplaceSync::durable, nullptr, &open); break;
    case endSettle: replacement.settle(); break;
    case endRollBack: rc = replacement.rollBack(); break;
    default: replacement.abandon(); break;
  }
  *reinterpret_cast<std::string*>(args->buffer) = replacement.keptName();
  if (args->options == endInstall && rc == 0) return FS_OK;
  // The descriptor an install kept open goes with the end that follows it:
  // its file was flushed at the install, so its close has nothing to lose.
  if (wasInstalled) static_cast<void>(fsCloseHost(args->fd));
  fsHostFdRemove(args->fd);
  replacements().erase(it);
  return rc == 0 ? FS_OK : fsNodeCode(rc);
}

int endReplacement(int fd, unsigned how, std::string* keptName = nullptr) {
  std::string kept;
  t_args args{};
  args.fd = fd;
  args.options = how;
  args.buffer = reinterpret_cast<char*>(&kept);
  fsRunLocked(replaceEndHandler, &args, false);
  if (keptName != nullptr) *keptName = kept;
  return args.rc;
}

}  // namespace

int fsReplaceBegin(const char* target) { return fsReplaceBeginAs(target, 0666, true); }

int fsReplaceBeginAs(const char* target, unsigned mode, bool followLast) {
  t_args args{};
  args.path = const_cast<char*>(target);
  args.mode = mode;
  args.options = followLast ? 0 : 1;
  fsRunLocked(replaceBeginHandler, &args, false);
  return args.rc;
}

int fsReplaceBeginAt(const FsTarget& target, const std::string& prefix) {
  BeginArgs begin{&target, &prefix};
  t_args args{};
  args.buffer = reinterpret_cast<char*>(&begin);
  fsRunLocked(replaceBeginAtHandler, &args, false);
  return args.rc;
}

int fsReplaceCommit(int fd, std::string* keptName) { return endReplacement(fd, endCommit, keptName); }

void fsReplaceAbandon(int fd) { endReplacement(fd, endAbandon); }

int fsReplaceInstall(int fd) { return endReplacement(fd, endInstall); }

void fsReplaceSettle(int fd) { endReplacement(fd, endSettle); }

int fsReplaceRollBack(int fd, std::string* keptName) { return endReplacement(fd, endRollBack, keptName); }
