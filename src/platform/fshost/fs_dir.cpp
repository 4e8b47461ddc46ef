// Directory handles of the host back-end. FSopendir takes the whole listing
// at once, so a handle is a small number into this table rather than a host
// stream, and every host lists a directory in the same order: ".", "..",
// then the other names in ascending byte order.
#include "platform/fshost/fs_dir.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/fshost/fs_backend.h"
#include "platform/fshost/fs_codes.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/fshost/fs_regular.h"
#include "platform/fshost/fs_walk.h"

namespace {

// A name arrives in a caller buffer of 256 bytes.
constexpr std::size_t FS_NAME_MAX = 255;

struct DirEntry {
  std::string name;
  std::uint16_t type;  // FS_S_IF* as a no-follow stat sees it, 0 when unknown
};

struct DirListing {
  std::vector<DirEntry> entries;
  std::size_t next = 0;
};

// Handles are never 0 and not reused (short of 2^31 opens), so a stale one
// stays unknown instead of naming another listing.
std::map<t_dirfd, DirListing> dirListings;
t_dirfd lastDirHandle = 0;

// The whole listing, through the file API's one reader: 0, or minus the
// host's error number (a listing the host gave up on is no shorter one).
int readListing(const FsAt& at, DirListing& listing) {
  const int fd = fsAtOpenReading(at, O_PATH | O_DIRECTORY);
  FsDirRef dir;
  std::vector<FsDirEntry> entries;
  int rc = fd < 0 ? fd : FsDir::adopt(fd, at.path(), dir);
  if (rc == 0) rc = fsListDir(*dir, entries);
  if (rc != 0) return rc;
  std::sort(entries.begin(), entries.end(), [](const FsDirEntry& a, const FsDirEntry& b) { return a.name < b.name; });
  listing.entries = {DirEntry{".", FS_S_IFDIR}, DirEntry{"..", FS_S_IFDIR}};
  for (const FsDirEntry& entry : entries) listing.entries.push_back(DirEntry{entry.name, fsNodeTypeOf(entry.kind)});
  return 0;
}

void putName(char* out, const std::string& name) {
  std::size_t n = std::min(name.size(), FS_NAME_MAX);
  std::memcpy(out, name.data(), n);
  out[n] = '\0';
}

}  // namespace

int fsOpenDir(t_args* args) {
  FsAt at;
  if (const int rc = fsNodeAt(args->path, at)) return rc;
  DirListing listing;
  // A path the host cannot open as a directory, absent or of another kind,
  // is the node's "not a directory"; any other fault reads as itself.
  if (const int rc = readListing(at, listing)) return rc == -ENOENT || rc == -ENOTDIR ? FS_ENOTDIR : fsNodeCode(rc);
  do {
    lastDirHandle = lastDirHandle == INT32_MAX ? 1 : lastDirHandle + 1;
  } while (dirListings.count(lastDirHandle));
  args->fd = lastDirHandle;
  dirListings[args->fd] = std::move(listing);
  return 1;
}

int fsReadDir(t_args* args) {
  if (!args->path) return FS_EINVAL;
  args->path[0] = '\0';
  auto it = dirListings.find(args->fd);
  if (args->fd == 0 || it == dirListings.end()) return FS_EBADF;
  DirListing& listing = it->second;
  if (listing.next >= listing.entries.size()) return FS_ENOENT;
  const DirEntry& entry = listing.entries[listing.next++];
  putName(args->path, entry.name);
  args->mode = entry.type;
  return 1;
}

int fsCloseDir(t_args* args) {
  if (args->fd == 0) return 1;
  return dirListings.erase(args->fd) ? 1 : FS_EBADF;
}
