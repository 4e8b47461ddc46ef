// The first bytes of files, kept for readers that open the same unchanged
// file again (a database scan reads every table's header once per open, and
// a hop's copy links the files it copies). A copy belongs to a host file, by
// device and inode, so every name of that file finds it, whatever directory
// holds it now. A copy is dropped at every write through the file layer that
// names its file; where a change cannot name the file it changes, every copy
// is dropped. A file made since under a number a dropped one had is either
// empty (a creating or truncating open), which its size tells, or written
// through the file layer, which drops the copy. A file the safe tree
// creates gets its copy as it is written (an archive's extraction writes
// each file once, from its start).
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "platform/fshost/fs_backend.h"
#include "platform/fshost/fs_heads.h"
#include "platform/fshost/fs_links.h"

namespace {

// Beyond it every copy is dropped: the copies of a run's tables fit well.
constexpr std::size_t keptBytesLimit = 4 * 1024 * 1024;

struct Kept {
  unsigned long long size;  // of the file when its bytes were read
  std::vector<char> bytes;
};

// A file the safe tree created, written from its start through fd.
struct Fresh {
  FsFileId file;
  unsigned long long written;
};

struct Heads {
  std::map<FsFileId, Kept> files;
  std::size_t bytes = 0;
  std::map<int, Fresh> fresh;
};

// Never destroyed, as the descriptor table: writes may come while the
// process ends.
Heads& heads() {
  static auto* const all = new Heads();
  return *all;
}

int keptHandler(t_args* args) {
  return withNodeAt(args->path, [args](const FsAt& at) {
    struct stat st;
    if (fsAtStat(at, true, st) != 0 || !S_ISREG(st.st_mode)) return -1;
    auto it = heads().files.find(fsFileIdOf(st));
    if (it == heads().files.end() || it->second.size != static_cast<unsigned long long>(st.st_size)) return -1;
    const std::vector<char>& bytes = it->second.bytes;
    const unsigned long long want = std::min<unsigned long long>(static_cast<unsigned>(args->nbytes), st.st_size);
    if (bytes.size() < want) return -1;
    // An empty file keeps no bytes, and its vector may have no storage.
    std::copy_n(bytes.begin(), static_cast<std::size_t>(want), args->buffer);
    return static_cast<int>(want);
  });
}

}  // namespace

struct t_fsKeepRequest {
  unsigned long changes;
  unsigned asked;
};

namespace {

int keepHandler(t_args* args) {
  const t_fsKeepRequest* request = args->keep;
  struct stat st;
  if (request->changes != fsChangeCount() || ::fstat(args->fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  const auto got = static_cast<unsigned long long>(args->nbytes);
  if (got != std::min<unsigned long long>(request->asked, st.st_size)) return 0;
  Heads& all = heads();
  fsForgetHead(fsFileIdOf(st));
  if (all.bytes + got > keptBytesLimit) fsForgetAllHeads();
  all.files[fsFileIdOf(st)] =
      Kept{static_cast<unsigned long long>(st.st_size), std::vector<char>(args->buffer, args->buffer + got)};
  all.bytes += got;
  return 1;
}

}  // namespace

void fsForgetHead(const FsFileId& file) {
  Heads& all = heads();
  auto it = all.files.find(file);
  if (it == all.files.end()) return;
  all.bytes -= it->second.bytes.size();
  all.files.erase(it);
}

void fsForgetAllHeads() {
  heads().files.clear();
  heads().bytes = 0;
}

void fsNoteFreshFile(int fd, const FsFileId& file) {
  fsForgetHead(file);
  heads().files[file] = Kept{0, {}};
  heads().fresh[fd] = Fresh{file, 0};
}

void fsNoteWriteAll(int fd, const char* data, std::size_t n, long result) {
  Heads& all = heads();
  auto it = all.fresh.find(fd);
  if (it == all.fresh.end()) {
    fsForgetAllHeads();
    return;
  }
  Fresh& fresh = it->second;
  auto kept = all.files.find(fresh.file);
  const bool follows = kept != all.files.end() && kept->second.size == fresh.written &&
                       kept->second.bytes.size() == std::min<unsigned long long>(fresh.written, fsKeptHeadBytes);
  fresh.written += result > 0 ? static_cast<unsigned long long>(result) : 0;
  if (!follows || result != static_cast<long>(n)) {
    fsForgetHead(fresh.file);
    return;
  }
  const std::size_t take = std::min<std::size_t>(n, fsKeptHeadBytes - kept->second.bytes.size());
  if (all.bytes + take > keptBytesLimit) {
    fsForgetAllHeads();
    return;
  }
  // A file comes in pieces: its head gets its whole room at the first.
  if (kept->second.bytes.empty()) kept->second.bytes.reserve(fsKeptHeadBytes);
  kept->second.bytes.insert(kept->second.bytes.end(), data, data + take);
  kept->second.size = fresh.written;
  all.bytes += take;
}

void fsNoteFdGone(int fd) { heads().fresh.erase(fd); }

std::size_t fsKeptHeadCount() { return heads().files.size(); }

int fsKeptHead(const char* path, char* buffer, unsigned n) {
  t_args args{};
  args.path = const_cast<char*>(path);
  args.buffer = buffer;
  args.nbytes = static_cast<std::int32_t>(n);
  if (fsKeptHeadCount() == 0) return -1;  // no stat while nothing is kept
  fsRunLocked(keptHandler, &args, false);
  return args.rc;
}

void fsKeepHead(int fd, unsigned long changes, const char* bytes, unsigned asked, unsigned got) {
  const t_fsKeepRequest request{changes, asked};
  t_args args{};
  args.keep = &request;
  args.buffer = const_cast<char*>(bytes);
  args.fd = fd;
  args.nbytes = static_cast<std::int32_t>(got);
  fsRunLocked(keepHandler, &args, false);
}
