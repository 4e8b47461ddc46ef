// Directory handles of the host back-end. FSopendir takes the whole listing
// at once, so a handle is a small number into this table rather than a host
// stream, and every host lists a directory in the same order: ".", "..",
// then the other names in ascending byte order.
#include "platform/fsapi/fs_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/fsapi/fs_backend.h"
#include "platform/fsapi/fs_codes.h"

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

// The type the listing names, saving the walks a stat per entry.
std::uint16_t typeOf(unsigned char dtype) {
  switch (dtype) {
    case DT_REG: return FS_S_IFREG;
    case DT_DIR: return FS_S_IFDIR;
    case DT_LNK: return FS_S_IFLNK;
    default: return 0;
  }
}

bool readListing(const FsAt& at, DirListing& listing) {
  const int fd = fsAtOpenReading(at, O_DIRECTORY | O_NONBLOCK);
  DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
  if (!dir) {
    if (fd >= 0) ::close(fd);
    return false;
  }
  std::vector<DirEntry> entries;
  while (const dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      entries.push_back(DirEntry{e->d_name, typeOf(e->d_type)});
  }
  ::closedir(dir);
  std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  listing.entries = {DirEntry{".", FS_S_IFDIR}, DirEntry{"..", FS_S_IFDIR}};
  listing.entries.insert(listing.entries.end(), entries.begin(), entries.end());
  return true;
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
  if (!readListing(at, listing)) return FS_ENOTDIR;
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
