// One host file, whatever names lead to it: its device and inode. Whether
// two names, descriptors or listings stand for the same file is asked of
// this value alone, never of their spelling.
#ifndef KELDO_PLATFORM_COMMON_FILE_ID_H
#define KELDO_PLATFORM_COMMON_FILE_ID_H

#include <compare>

struct FsFileId {
  unsigned long long dev = 0;
  unsigned long long ino = 0;  // 0: no file (no host file has inode 0)

  bool known() const { return ino != 0; }
  // Ordered too, so that it can key a map.
  auto operator<=>(const FsFileId&) const = default;
};

// The identity a host stat (struct stat, or any record with st_dev and
// st_ino) gives.
template <typename HostStat>
FsFileId fsFileIdOf(const HostStat& st) {
  return FsFileId{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}

#endif
