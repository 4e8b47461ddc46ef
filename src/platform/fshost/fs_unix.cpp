/*
 * Translates between host file-system results and the node's conventions: host error numbers
 * become fixed negative node codes, node open options become host open flags, and host stat and
 * statvfs records are narrowed into the node's smaller fields. Each function is independent except
 * that both stat translations share toOrvaStat, and unix_to_orva_return relies on
 * unix_errno_to_orva for a failed call. Nothing here keeps state; errno is read right after the
 * host call and is set to EFBIG where a size does not fit.
 */
#include "platform/fshost/fs_unix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <climits>

namespace {

struct ErrnoCode {
  int hostErrno;
  int code;
};

// Looked up linearly by unix_errno_to_orva; a host number missing from this table is passed on
// negated, so host error 5 becomes -5.
const ErrnoCode errnoCodes[] = {
    {EPERM, -1},   {ENOENT, -2},  {EBADF, -9},         {EACCES, -13}, {EEXIST, -17},
    {ENOTDIR, -20}, {EISDIR, -21}, {EINVAL, -22},       {ENFILE, -23}, {EMFILE, -24},
    {EFBIG, -27},  {ENOSPC, -28}, {ENAMETOOLONG, -36}, {ENOTEMPTY, -66},
};

struct OpenFlag {
  unsigned option;
  int flags;
};

// Each option bit that is set adds its host flags; FS_O_CREAT also truncates an existing file.
const OpenFlag openFlags[] = {
    {FS_O_CREAT, O_CREAT | O_TRUNC},
    {FS_O_SYNC, O_SYNC},
    {FS_O_TRUNC, O_TRUNC},
    {FS_O_APPEND, O_APPEND},
    {FS_O_REGULAR, O_NONBLOCK},  // the kind is judged once open: see fsOpen
    {FS_O_NOFOLLOW, O_NOFOLLOW},
};

// Fills the node record; -1 with EFBIG when the size does not fit.
int toOrvaStat(int hostResult, const struct stat& st, t_stat* out) {
  // A failed host call passes its result through before st is read, so an fstat failure leaves out
  // untouched.
  if (hostResult != 0) return hostResult;
  // The size is checked before any field is written, so out is unchanged on EFBIG.
  if (st.st_size > INT32_MAX) {
    errno = EFBIG;
    return -1;
  }
  out->st_dev = static_cast<std::int16_t>(st.st_dev);
  out->st_ino = static_cast<std::uint16_t>(st.st_ino);
  out->st_mode = unix_to_orva_mode_field(st.st_mode);
  out->st_nlink = static_cast<std::int16_t>(st.st_nlink);
  out->st_uid = static_cast<std::int16_t>(st.st_uid);
  out->st_gid = static_cast<std::int16_t>(st.st_gid);
  out->st_rdev = static_cast<std::int16_t>(st.st_rdev);
  out->st_size = static_cast<std::int32_t>(st.st_size);
  // Only whole seconds are kept; the nanosecond part is dropped.
  out->st_atime = static_cast<std::int32_t>(st.st_atim.tv_sec);
  out->st_mtime = static_cast<std::int32_t>(st.st_mtim.tv_sec);
  out->st_ctime = static_cast<std::int32_t>(st.st_ctim.tv_sec);
  return 0;
}

}  // namespace

int unix_errno_to_orva(int err) {
  for (const ErrnoCode& e : errnoCodes)
    if (e.hostErrno == err) return e.code;
  return -err;
}

int unix_to_orva_return(int retval) {
  // Host success 0 is reported as 1; other non-negative results such as byte counts or descriptors
  // pass as they are.
  if (retval == 0) return 1;
  if (retval != -1) return retval;
  return unix_errno_to_orva(errno);
}

int orva_to_unix_open_flags(unsigned options) {
  int flags;
  // Any access value other than write-only or read-write, including an undefined one, opens
  // read-only.
  switch (options & FS_O_ACCMODE) {
    case FS_O_WRONLY: flags = O_WRONLY; break;
    case FS_O_RDWR: flags = O_RDWR; break;
    default: flags = O_RDONLY; break;
  }
  for (const OpenFlag& f : openFlags)
    if (options & f.option) flags |= f.flags;
  return flags;
}

std::uint16_t unix_to_orva_mode_field(mode_t mode) {
  return static_cast<std::uint16_t>(mode & (FS_S_IFREG | FS_S_IFDIR | FS_S_IPERM));
}

int unix_to_orva_stat(const struct stat& st, t_stat* out) {
  const int r = toOrvaStat(0, st, out);
  // The mode mask keeps only the regular and directory type bits, so a link's type is set here as
  // FS_S_IFLNK with its permission bits.
  if (r == 0 && S_ISLNK(st.st_mode)) out->st_mode = FS_S_IFLNK | (out->st_mode & FS_S_IPERM);
  return r;
}

int unix_to_orva_fstat(int fd, t_stat* out) {
  struct stat st;
  int r = ::fstat(fd, &st);
  return toOrvaStat(r, st, out);
}

void statfs_unix2udro(const struct statvfs& host, t_statfs* out) {
  unsigned long long blocks = host.f_blocks;
  unsigned long long bavail = host.f_bavail;
  // The fragment size is preferred and the block size used only when it is 0.
  unsigned long long bsize = host.f_frsize ? host.f_frsize : host.f_bsize;
  // Halving the count while doubling the block size keeps the total size; 200000 blocks of 4096
  // become 50000 blocks of 16384.
  while (blocks > 0xFFFF) {
    blocks /= 2;
    bavail /= 2;
    bsize *= 2;
  }
  unsigned long long files = host.f_files;
  unsigned long long favail = host.f_favail;
  // Inode counts are only halved, with no unit to scale, so they become approximate.
  while (files > 0xFFFF) {
    files /= 2;
    favail /= 2;
  }
  out->fs_bsize = static_cast<std::uint16_t>(bsize > 0xFFFF ? 0xFFFF : bsize);
  out->fs_blocks = static_cast<std::uint16_t>(blocks);
  out->fs_bfree = static_cast<std::uint16_t>(bavail);
  out->fs_brecv = 0;
  out->fs_inodes = static_cast<std::uint16_t>(files);
  out->fs_ifree = static_cast<std::uint16_t>(favail);
  out->fs_irecv = 0;
  out->fs_bused = static_cast<std::uint16_t>(out->fs_blocks - out->fs_bfree);
  out->fs_iused = static_cast<std::uint16_t>(out->fs_inodes - out->fs_ifree);
}
