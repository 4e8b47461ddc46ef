// The node's flat file API. Every FS function packs its arguments into one
// t_args record on the caller's stack and hands it, with an opcode, to the
// call entry of the access table that fsAccess_table points to. Whatever
// stands behind that entry does the work and writes the result back into the
// record, so the functions keep no state and may be called from any task.
//
// Results: 1 is success, failures are negative codes (FSerror gives their
// texts); FSread, FSwrite, FSopen, FScreate and FSlseek answer a count, a
// descriptor or a position of 0 or more.
#ifndef KELDO_PLATFORM_FSAPI_FSAPI_H
#define KELDO_PLATFORM_FSAPI_FSAPI_H

#include <cstdint>

#include "platform/fshost/fs_call.h"

[[nodiscard]] int FSexit();
[[nodiscard]] int FSread(int fd, char* buffer, int nbytes);
[[nodiscard]] int FSwrite(int fd, const char* buffer, int nbytes);
[[nodiscard]] int FSopen(const char* path, unsigned options, unsigned mode);
[[nodiscard]] int FSclose(int fd);
// Closes a descriptor its caller only read from (or looked at): a close that
// fails there loses nothing read, so there is nothing to decide. A writer
// closes with FSclose and looks at its result.
void fsCloseAfterReading(int fd);
// The same for a directory listing.
void fsCloseListing(t_dirfd dirfd);
[[nodiscard]] int FScreate(const char* path, unsigned mode);
[[nodiscard]] int FSlink(const char* name, const char* name2);
[[nodiscard]] int FSunlink(const char* path);
[[nodiscard]] int FSchdir(const char* path);
[[nodiscard]] int FSstat(const char* path, t_stat* statBuf);
[[nodiscard]] long FSlseek(int fd, long offset, int reference);
[[nodiscard]] int FSmount(const char* dev, const char* dir);
[[nodiscard]] int FSumount(const char* dir);
[[nodiscard]] int FSfstat(int fd, t_stat* statBuf);
[[nodiscard]] int FSsync();
[[nodiscard]] int FSchroot(const char* path);
[[nodiscard]] int FSexist();
[[nodiscard]] int FSmkdir(const char* path, int mode);
[[nodiscard]] int FSrmdir(const char* path);
[[nodiscard]] int FScheck(int opt);
[[nodiscard]] int FSgc(int opt);
[[nodiscard]] int FSgcpath(int opt, const char* path);
[[nodiscard]] int FSgcfd(int opt, int fd);
[[nodiscard]] int FSstatfs(const char* path, t_statfs* statfsBuf);
[[nodiscard]] int FSfstatfs(int fd, t_statfs* statfsBuf);
[[nodiscard]] int FSprocessCbks(t_fsProcessCbks* processCbks);
[[nodiscard]] int FSioctl(int fd, int request, ...);
[[nodiscard]] int FSformat(const char* device);
[[nodiscard]] int FSgetcwd(char* path, int nbytes);
[[nodiscard]] int FSprotect(const char* device, int onOff, unsigned long sect_from, long sect_nr);
[[nodiscard]] int FSopendir(const char* PathName, t_dirfd* dirfd);
// FileName must hold 256 bytes: a name of up to 255 characters and its NUL.
[[nodiscard]] int FSreaddir(t_dirfd dirfd, char* FileName);
[[nodiscard]] int FSclosedir(t_dirfd dirfd);
[[nodiscard]] int FSreset();
[[nodiscard]] int FSver(char* version);
void FSshutdown();
[[nodiscard]] const char* FSerror(int err);
// FSreaddir that also hands out the entry's type as a no-follow stat would
// see it (FS_S_IFREG, FS_S_IFDIR or FS_S_IFLNK), or 0 where the host's listing
// does not say and the caller must stat the entry.
[[nodiscard]] int fsReadDirTyped(t_dirfd dirfd, char* name, std::uint16_t& type);

// The identification header of a "ucf" file.
struct t_uli_data_cdc {
  char tu;
  char tp;
  std::uint32_t lguli;
  std::int16_t chki;
  char ident[26];
  char libel[61];
  char datcr[9];
  char nomst[7];
  char org;
  char nat;
  std::uint16_t lge;
  std::uint16_t lga;
  std::uint16_t nbe;
};

union t_what {
  t_uli_data_cdc uli_data_cdc;
};

// 1, -2 when the file cannot be opened, -69 when the name does not end in
// "ucf" or the file is shorter than the header, or a negative read result.
[[nodiscard]] signed char fswhat(char* path, t_what* what_buf);
[[nodiscard]] signed char fsfwhat(int fd, t_what* what_buf);

#endif
