// Directory handles of the host back-end. FSopendir takes the whole listing
// at once, so a handle is a small number into this table rather than a host
// stream, and every host lists a directory in the same order: ".", "..",
// then the other names in ascending byte order.
#include <dirent.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/fsapi/fs_backend.h"

namespace {

constexpr int FS_ENOENT = -2;
constexpr int FS_EBADF = -9;
constexpr int FS_ENOTDIR = -20;
constexpr int FS_EINVAL = -22;
// A name arrives in a caller buffer of 256 bytes.
constexpr std::size_t FS_NAME_MAX = 255;

struct DirListing {
  std::vector<std::string> names;
  std::size_t next = 0;
};

// Handles are never 0 and not reused (short of 2^31 opens), so a stale one
// stays unknown instead of naming another listing.
std::map<t_dirfd, DirListing> dirListings;
t_dirfd lastDirHandle = 0;

bool readListing(const char* full, DirListing& listing) {
  DIR* dir = ::opendir(full);
  if (!dir) return false;
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  listing.names = {".", ".."};
  listing.names.insert(listing.names.end(), names.begin(), names.end());
  return true;
}

void putName(char* out, const std::string& name) {
  std::size_t n = std::min(name.size(), FS_NAME_MAX);
  std::memcpy(out, name.data(), n);
  out[n] = '\0';
}

}  // namespace

int fsOpenDir(t_args* args) {
  char* full;
  int rc = fsFullPath(args->path, &full);
  if (rc) return rc;
  DirListing listing;
  if (!readListing(full, listing)) return FS_ENOTDIR;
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
  if (listing.next >= listing.names.size()) return FS_ENOENT;
  putName(args->path, listing.names[listing.next++]);
  return 1;
}

int fsCloseDir(t_args* args) {
  if (args->fd == 0) return 1;
  return dirListings.erase(args->fd) ? 1 : FS_EBADF;
}
