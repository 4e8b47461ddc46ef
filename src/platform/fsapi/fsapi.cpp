/*
 * Turns each file call into one request to the back-end: a zeroed t_args record gets the call's
 * arguments, fsInvoke runs it under an opcode, and the answer is read back from the record's rc
 * (rcl for FSlseek). No state is kept between calls; each record lives on the caller's stack only
 * for its call. FSerror looks codes up in a table built from the FS_NODE_CODES list. fswhat and
 * fsfwhat read the fixed 115-byte big-endian header of a "ucf" file into a t_what.
 */
#include "platform/fsapi/fsapi.h"

#include "platform/fshost/fs_regular.h"

#include <cstdarg>
#include <climits>
#include <cstring>

namespace {

// The record is passed by reference, so whatever the handler writes into it, rc above all, is what
// the caller gets.
int fsCallRc(int opcode, t_args& args) {
  fsInvoke(opcode, args);
  return args.rc;
}

int fsCallNone(int opcode) {
  t_args args{};
  return fsCallRc(opcode, args);
}

int fsCallPath(int opcode, const char* path) {
  t_args args{};
  // The record's path field is a plain char*, shared with FSgetcwd, which passes its output buffer
  // there.
  args.path = const_cast<char*>(path);
  return fsCallRc(opcode, args);
}

int fsCallFd(int opcode, int fd) {
  t_args args{};
  args.fd = fd;
  return fsCallRc(opcode, args);
}

int fsCallOpt(int opcode, int opt, const char* path, int fd) {
  t_args args{};
  args.opt = opt;
  args.path = const_cast<char*>(path);
  args.fd = fd;
  return fsCallRc(opcode, args);
}

int fsCallIo(int opcode, int fd, char* buffer, int nbytes) {
  t_args args{};
  args.fd = fd;
  args.buffer = buffer;
  args.nbytes = nbytes;
  return fsCallRc(opcode, args);
}

}  // namespace

int FSexit() { return fsCallNone(FS_OP_EXIT); }

int FSread(int fd, char* buffer, int nbytes) { return fsCallIo(FS_OP_READ, fd, buffer, nbytes); }

int FSwrite(int fd, const char* buffer, int nbytes) {
  return fsCallIo(FS_OP_WRITE, fd, const_cast<char*>(buffer), nbytes);
}

int FSopen(const char* path, unsigned options, unsigned mode) {
  t_args args{};
  args.path = const_cast<char*>(path);
  args.options = options;
  args.mode = mode;
  return fsCallRc(FS_OP_OPEN, args);
}

int FSclose(int fd) { return fsCallFd(FS_OP_CLOSE, fd); }

void fsCloseAfterReading(int fd) { static_cast<void>(FSclose(fd)); }

void fsCloseListing(t_dirfd dirfd) { static_cast<void>(FSclosedir(dirfd)); }

int FScreate(const char* path, unsigned mode) {
  t_args args{};
  args.path = const_cast<char*>(path);
  args.mode = mode;
  return fsCallRc(FS_OP_CREATE, args);
}

int FSlink(const char* name, const char* name2) {
  t_args args{};
  args.path = const_cast<char*>(name);
  args.buffer = const_cast<char*>(name2);
  return fsCallRc(FS_OP_LINK, args);
}

int FSunlink(const char* path) { return fsCallPath(FS_OP_UNLINK, path); }

int FSchdir(const char* path) { return fsCallPath(FS_OP_CHDIR, path); }

int FSstat(const char* path, t_stat* statBuf) {
  t_args args{};
  args.path = const_cast<char*>(path);
  args.statBuf = statBuf;
  return fsCallRc(FS_OP_STAT, args);
}

// Example: an offset of 3,000,000,000 is above INT32_MAX (2,147,483,647), so -27 is answered and
// no request is made.
long FSlseek(int fd, long offset, int reference) {
  // The record carries a 32-bit offset; a wider one would wrap.
  if (offset > INT32_MAX || offset < INT32_MIN) return -27;
  t_args args{};
  args.fd = fd;
  args.offset = static_cast<std::int32_t>(offset);
  args.reference = reference;
  args.rc = 1;
  fsInvoke(FS_OP_LSEEK, args);
  // The position comes back in the wider rcl field, not in rc.
  return args.rcl;
}

int FSmount(const char* dev, const char* dir) {
  t_args args{};
  args.path = const_cast<char*>(dev);
  args.buffer = const_cast<char*>(dir);
  return fsCallRc(FS_OP_MOUNT, args);
}

int FSumount(const char* dir) { return fsCallPath(FS_OP_UMOUNT, dir); }

int FSfstat(int fd, t_stat* statBuf) {
  t_args args{};
  args.fd = fd;
  args.statBuf = statBuf;
  return fsCallRc(FS_OP_FSTAT, args);
}

int FSsync() { return fsCallNone(FS_OP_SYNC); }

int FSchroot(const char* path) { return fsCallPath(FS_OP_CHROOT, path); }

int FSexist() { return fsCallNone(FS_OP_EXIST); }

int FSmkdir(const char* path, int mode) {
  t_args args{};
  args.path = const_cast<char*>(path);
  args.mode = static_cast<std::uint32_t>(mode);
  return fsCallRc(FS_OP_MKDIR, args);
}

int FSrmdir(const char* path) { return fsCallPath(FS_OP_RMDIR, path); }

int FScheck(int opt) { return fsCallOpt(FS_OP_CHECK, opt, nullptr, 0); }

int FSgc(int opt) { return fsCallOpt(FS_OP_GC, opt, nullptr, 0); }

int FSgcpath(int opt, const char* path) { return fsCallOpt(FS_OP_GC, opt, path, 0); }

int FSgcfd(int opt, int fd) { return fsCallOpt(FS_OP_GC, opt, nullptr, fd); }

int FSstatfs(const char* path, t_statfs* statfsBuf) {
  t_args args{};
  args.path = const_cast<char*>(path);
  args.statfsBuf = statfsBuf;
  return fsCallRc(FS_OP_STATFS, args);
}

int FSfstatfs(int fd, t_statfs* statfsBuf) {
  t_args args{};
  args.fd = fd;
  args.statfsBuf = statfsBuf;
  return fsCallRc(FS_OP_FSTATFS, args);
}

int FSprocessCbks(t_fsProcessCbks* processCbks) {
  t_args args{};
  args.processCbks = processCbks;
  return fsCallRc(FS_OP_PROCESSCBKS, args);
}

int FSioctl(int fd, int request, ...) {
  t_fsIoctl ioctl{};
  // Only FS_IOCTL_RCV_TIMEOUT reads a variadic int, into ioctl.timeout. FS_IOCTL_WAIT_SEND_END and
  // FS_IOCTL_500 go on with a zeroed ioctl. Any other request gets -22 with no request made. The
  // ioctl lives on this stack, so the pointer in the record holds only for this call.
  if (request == FS_IOCTL_RCV_TIMEOUT) {
    va_list ap;
    va_start(ap, request);
    ioctl.timeout = va_arg(ap, int);
    va_end(ap);
  } else if (request != FS_IOCTL_WAIT_SEND_END && request != FS_IOCTL_500) {
    return -22;
  }
  t_args args{};
  args.fd = fd;
  args.request = request;
  args.ioctl = &ioctl;
  return fsCallRc(FS_OP_IOCTL, args);
}

int FSformat(const char* device) { return fsCallPath(FS_OP_FORMAT, device); }

int FSgetcwd(char* path, int nbytes) {
  t_args args{};
  args.path = path;
  args.nbytes = nbytes;
  return fsCallRc(FS_OP_GETCWD, args);
}

int FSprotect(const char* device, int onOff, unsigned long sect_from, long sect_nr) {
  t_args args{};
  // The device goes in path, onOff in opt, and the sector range in the offset and nbytes fields,
  // each narrowed to 32 bits.
  args.path = const_cast<char*>(device);
  args.opt = onOff;
  args.offset = static_cast<std::int32_t>(sect_from);
  args.nbytes = static_cast<std::int32_t>(sect_nr);
  return fsCallRc(FS_OP_PROTECT, args);
}

int FSopendir(const char* PathName, t_dirfd* dirfd) {
  t_args args{};
  args.path = const_cast<char*>(PathName);
  int rc = fsCallRc(FS_OP_OPENDIR, args);
  *dirfd = rc >= 0 ? args.fd : rc;
  return rc;
}

int FSreaddir(t_dirfd dirfd, char* FileName) {
  t_args args{};
  args.fd = dirfd;
  args.path = FileName;
  return fsCallRc(FS_OP_READDIR, args);
}

int fsReadDirTyped(t_dirfd dirfd, char* name, std::uint16_t& type) {
  t_args args{};
  args.fd = dirfd;
  args.path = name;
  const int rc = fsCallRc(FS_OP_READDIR, args);
  // The type is taken from args.mode only on FS_OK. A failed read gives 0, the same as an untyped
  // entry.
  type = rc == FS_OK ? static_cast<std::uint16_t>(args.mode) : 0;
  return rc;
}

int FSclosedir(t_dirfd dirfd) { return fsCallFd(FS_OP_CLOSEDIR, dirfd); }

int FSreset() { return fsCallNone(FS_OP_RESET); }

int FSver(char* version) {
  t_args args{};
  args.buffer = version;
  return fsCallRc(FS_OP_VER, args);
}

void FSshutdown() {}

namespace {

struct FsErrorText {
  int code;
  const char* text;
};

// FS_NODE_CODES expands this once per code into {name, text}; the numeric value is dropped. The
// macro is undefined right after so its name does not leak.
#define FS_CODE_TEXT(name, value, text) {name, text},
const FsErrorText fsErrorTexts[] = {FS_NODE_CODES(FS_CODE_TEXT)};
#undef FS_CODE_TEXT

}  // namespace

const char* FSerror(int err) {
  // The first entry whose code matches and whose text is not null wins. An unknown code, or one
  // with a null text, gets "unknown error".
  for (const FsErrorText& e : fsErrorTexts)
    if (e.code == err && e.text != nullptr) return e.text;
  return "unknown error";
}

namespace {

// The "ucf" header: 115 bytes, integers big-endian.
constexpr int WHAT_HEADER_SIZE = 115;

// Example: bytes 0x01 0x02 give 258.
unsigned be16(const unsigned char* p) { return (p[0] << 8) | p[1]; }

// field must hold size + 1 bytes for the NUL. The t_uli_data_cdc arrays are sized so (ident 26 for
// 25 bytes, libel 61 for 60, datcr 9 for 8, nomst 7 for 6).
void whatText(const unsigned char* header, std::size_t offset, std::size_t size, char* field) {
  std::memcpy(field, header + offset, size);
  field[size] = '\0';
}

// The header must arrive in one FSread from the descriptor's current position. A short read gives
// FS_EINVFMT; a negative read result is passed on, narrowed to signed char.
signed char what(int fd, t_what* what_buf) {
  unsigned char h[WHAT_HEADER_SIZE];
  int n = FSread(fd, reinterpret_cast<char*>(h), WHAT_HEADER_SIZE);
  if (n < 0) return static_cast<signed char>(n);
  if (n < WHAT_HEADER_SIZE) return FS_EINVFMT;
  t_uli_data_cdc& d = what_buf->uli_data_cdc;
  d.tu = static_cast<char>(h[0]);
  d.tp = static_cast<char>(h[1]);
  // lguli is put together from two 16-bit halves: bytes 00 01 00 02 give 0x00010002, which is
  // 65538.
  d.lguli = (static_cast<std::uint32_t>(be16(h + 2)) << 16) | be16(h + 4);
  d.chki = static_cast<std::int16_t>(be16(h + 6));
  whatText(h, 8, 25, d.ident);
  whatText(h, 33, 60, d.libel);
  whatText(h, 93, 8, d.datcr);
  whatText(h, 101, 6, d.nomst);
  d.org = static_cast<char>(h[107]);
  d.nat = static_cast<char>(h[108]);
  d.lge = static_cast<std::uint16_t>(be16(h + 109));
  d.lga = static_cast<std::uint16_t>(be16(h + 111));
  d.nbe = static_cast<std::uint16_t>(be16(h + 113));
  return 1;
}

bool endsWithUcf(const char* path) {
  std::size_t len = std::strlen(path);
  // The check is case-sensitive and looks only at the last three characters: "a.UCF" fails, while
  // "ucf" alone and "xucf" pass.
  return len >= 3 && std::strcmp(path + len - 3, "ucf") == 0;
}

}  // namespace

signed char fswhat(char* path, t_what* what_buf) {
  int fd = FSopen(path, FS_O_RDONLY, 0);
  // Every open failure is reported as -2, whatever the code.
  if (fd < 0) return -2;
  // The name is checked only after the open, so a file with the wrong name is opened and then
  // closed.
  signed char rc = endsWithUcf(path) ? what(fd, what_buf) : FS_EINVFMT;
  fsCloseAfterReading(fd);
  return rc;
}

// Unlike fswhat, no name check: any descriptor is read from its current position.
signed char fsfwhat(int fd, t_what* what_buf) { return what(fd, what_buf); }
