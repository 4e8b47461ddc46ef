// FsFile and TextFile.
#include "platform/fsapi/File.h"

#include <cstring>
#include <new>
#include <utility>

#include "platform/fshost/fs_assert.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/fshost/fs_host.h"
#include "platform/fshost/fs_regular.h"

namespace {

constexpr unsigned OPEN_MODE = 511;
constexpr unsigned COPY_CHUNK = 1024;
constexpr unsigned long TEXT_BUFFER_DEFAULT = 8342;
// Two sentinels and a ring of at least two bytes.
constexpr unsigned long TEXT_BUFFER_MIN = 4;

void assertOpen(int fd_m) { UDRO_FS_ASSERT(fd_m >= 0, "fd_m >= 0", FS_FILE_SOURCE); }

void assertName(const char* name, const char* nullText, const char* lengthText) {
  UDRO_FS_ASSERT(name, nullText, FS_FILE_SOURCE);
  UDRO_FS_ASSERT(std::strlen(name) <= MAX_PATH, lengthText, FS_FILE_SOURCE);
}

// Writes all bytes, repeating short writes; false at the first failure.
bool writeAll(FsFile& dst, const char* buf, int n, int& dstError) {
  // A write of 0 counts as failure too, so a destination that takes nothing cannot loop forever;
  // dstError then holds that 0.
  while (n > 0) {
    int w = dst.write(buf, static_cast<unsigned>(n));
    dstError = w;
    if (w <= 0) return false;
    buf += w;
    n -= w;
  }
  return true;
}

}  // namespace

FsFile::FsFile() : fd_m(-1), fileName_m() {}

FsFile::~FsFile() { close(); }

// On a closed file this does nothing, so closeError_m keeps the result of the last real close.
void FsFile::close() {
  if (fd_m < 0) return;
  closeError_m = FSclose(fd_m);
  fd_m = -1;
}

int FsFile::closeAfterWriting() {
  close();
  return closeError_m;
}

const char* FsFile::getFilePath() { return fileName_m; }

bool FsFile::open(const char* name, unsigned option, int& error) { return openBy(name, option, false, error); }

bool FsFile::openRegular(const char* name, int& error) { return openBy(name, FS_O_RDONLY, true, error); }

bool FsFile::openBy(const char* name, unsigned option, bool regularOnly, int& error) {
  if (!name || std::strlen(name) > MAX_PATH) {
    error = -22;
    return false;
  }
  // The name is copied before opening, so fileName_m holds it even when the open fails;
  // closeError_m is reset for the new file.
  std::strcpy(fileName_m, name);
  closeError_m = FS_OK;
  int fd = regularOnly ? fsOpenRegular(name, option, true) : FSopen(name, option, OPEN_MODE);
  fd_m = fd;
  // A negative fd stays in fd_m, keeping isOpen false, and is also returned as error.
  if (fd >= 0) return true;
  error = fd;
  return false;
}

bool FsFile::open(const char* name, unsigned option) {
  int error;
  return open(name, option, error);
}

int FsFile::read(char* buffer, unsigned nbytes) {
  assertOpen(fd_m);
  return FSread(fd_m, buffer, static_cast<int>(nbytes));
}

long FsFile::seek(long offset, SeekPosition position) {
  assertOpen(fd_m);
  return FSlseek(fd_m, offset, position);
}

int FsFile::write(const char* buffer, unsigned nbytes) {
  assertOpen(fd_m);
  return FSwrite(fd_m, buffer, static_cast<int>(nbytes));
}

long FsFile::seekToBegin() {
  assertOpen(fd_m);
  return seek(0, begin);
}

long FsFile::seekToEnd() {
  assertOpen(fd_m);
  return seek(0, end);
}

unsigned long FsFile::getLength(int& error) const {
  assertOpen(fd_m);
  t_stat st;
  error = FSfstat(fd_m, &st);
  return error == 1 ? static_cast<unsigned long>(st.st_size) : 0;
}

unsigned long FsFile::getLength(const char* path, int& error) {
  t_stat st;
  error = FSstat(path, &st);
  return error == 1 ? static_cast<unsigned long>(st.st_size) : 0;
}

bool FsFile::exist(const char* path, int& error) {
  t_stat st;
  error = FSstat(path, &st);
  // Any positive result counts here, while the other lookups demand exactly 1.
  return error > 0;
}

bool FsFile::isDirectory(unsigned short mode) { return (mode & FS_S_IFMT) == FS_S_IFDIR; }

bool FsFile::isDirectory(const char* path, int& error) {
  t_stat st;
  error = FSstat(path, &st);
  return error == 1 && isDirectory(st.st_mode);
}

bool FsFile::isRegular(const char* path, int& error) {
  t_stat st;
  // fsLstat sees a symbolic link as a link, which is never a regular file.
  error = fsLstat(path, &st);
  return error == 1 && (st.st_mode & FS_S_IFMT) == FS_S_IFREG;
}

bool FsFile::copy(const char* src, const char* dst, int& srcError, int& dstError) {
  // Both codes start at 1, so after a failure the side still at 1 did not fail; the FsCopyFailure
  // form relies on this.
  srcError = 1;
  dstError = 1;
  FsFile in;
  FsFile out;
  if (!in.open(src, FS_O_RDONLY, srcError)) return false;
  if (!out.open(dst, FS_O_RDWR | FS_O_CREAT, dstError)) return false;
  char buf[COPY_CHUNK];
  for (;;) {
    int n = in.read(buf, COPY_CHUNK);
    // Each read's result is kept; 0 is the end of the source.
    srcError = n;
    if (n == 0) {
      // The copy is whole only once its file closed without a failure.
      dstError = out.closeAfterWriting();
      return dstError == FS_OK;
    }
    if (n < 0) return false;
    if (!writeAll(out, buf, n, dstError)) return false;
  }
}

bool FsFile::copy(const char* src, const char* dst) {
  int srcError;
  int dstError;
  return copy(src, dst, srcError, dstError);
}

bool FsFile::copy(const char* src, const char* dst, FsCopyFailure& failure) {
  int srcError = 1;
  int dstError = 1;
  if (copy(src, dst, srcError, dstError)) return true;
  // A negative srcError blames the source, anything else the destination, including a write that
  // returned 0, which maps to FS_FAILURE. Example: a read giving -1 yields fsIoFailure(-1) with
  // path src; an open of dst giving -13 keeps -13.
  const bool source = srcError < 0;
  const int code = source ? srcError : dstError;
  failure.path = source ? src : dst;
  // An open answers its code, a read or a write -1 with the host's reason kept.
  failure.code = code == -1 ? fsIoFailure(code) : code < 0 ? code : FS_FAILURE;
  return false;
}

bool FsFile::rename(const char* oldName, const char* newName) {
  UDRO_FS_ASSERT(oldName, "oldName", FS_FILE_SOURCE);
  UDRO_FS_ASSERT(newName, "newName", FS_FILE_SOURCE);
  UDRO_FS_ASSERT(std::strlen(oldName) <= MAX_PATH, "strlen(oldName)<=MAX_PATH", FS_FILE_SOURCE);
  UDRO_FS_ASSERT(std::strlen(newName) <= MAX_PATH, "strlen(newName)<=MAX_PATH", FS_FILE_SOURCE);
  // The second name comes first, so an existing newName makes the link fail and nothing changes.
  if (FSlink(oldName, newName) != 1) return false;
  if (FSunlink(oldName) == 1) return true;
  // The second name goes again where it can; where it cannot, both names hold the file and nothing is lost.
  static_cast<void>(FSunlink(newName));
  return false;
}

bool FsFile::remove(const char* name, int& error) {
  assertName(name, "name!=0", "strlen(name)<=MAX_PATH");
  error = FSunlink(name);
  return error == 1;
}

bool FsFile::remove(const char* name) {
  int error;
  return remove(name, error);
}

TextFile::TextFile(unsigned long len, char* ptr) : bufferAllocated_m(false) {
  if (len == 0) len = TEXT_BUFFER_DEFAULT;
  FS_PLATFORM_ASSERT(len >= TEXT_BUFFER_MIN, "len>=4", FS_FILE_SOURCE);
  buf_len_m = static_cast<unsigned>(len);
  buffer_m = ptr;
  if (!buffer_m) {
    // With nothrow new a failed allocation ends in the platform assertion, not an exception.
    buffer_m = new (std::nothrow) char[buf_len_m];
    FS_PLATFORM_ASSERT(buffer_m, "buffer_m", FS_FILE_SOURCE);
    bufferAllocated_m = true;
  }
  buffer_m[0] = '\0';
  buffer_m[buf_len_m - 1] = '\0';
  // Example with the default 8342 bytes: buffer_m[0] and buffer_m[8341] are the sentinels, and the
  // ring runs from buffer_m + 1 to le_m at buffer_m + 8340.
  lb_m = buffer_m + 1;
  le_m = buffer_m + buf_len_m - 2;
  rp_m = wp_m = lb_m;
  *wp_m = '\0';
}

TextFile::~TextFile() {
  if (bufferAllocated_m) delete[] buffer_m;
}

bool TextFile::open(const char* name, unsigned option, int& error) {
  // Reopening empties the ring and clears both error codes, so nothing of a previous file is read
  // or reported.
  rp_m = wp_m = lb_m;
  *wp_m = '\0';
  readError_m = 0;
  writeError_m = 0;
  std::size_t len = name ? std::strlen(name) : 0;
  // Only a trailing slash is refused here; a null name goes on to FsFile::open, which answers -22.
  if (len > 0 && name[len - 1] == '/') {
    error = -1;
    return false;
  }
  return FsFile::open(name, option, error);
}

bool TextFile::open(const char* name, unsigned option) {
  int error;
  return open(name, option, error);
}

void TextFile::writeLine(const char* line) {
  const unsigned length = static_cast<unsigned>(std::strlen(line));
  // The line and its "\r\n" go out as two writes; only the first shortfall is recorded, a negative
  // result through fsIoFailure, a short count as FS_ENOSPC.
  for (const auto& [text, n] : {std::pair<const char*, unsigned>{line, length}, {"\r\n", 2u}}) {
    const int written = write(text, n);
    if (written != static_cast<int>(n) && writeError_m == 0) writeError_m = written < 0 ? fsIoFailure(written) : FS_ENOSPC;
  }
}

// The sentinels and ring bounds never move; readLine checks them before and after its work.
void TextFile::assertRing() const {
  FS_PLATFORM_ASSERT(buffer_m[0] == '\0', "buffer_m[0]=='\\0'", FS_FILE_SOURCE);
  FS_PLATFORM_ASSERT(buffer_m[buf_len_m - 1] == '\0', "buffer_m[buf_len_m-1]=='\\0'", FS_FILE_SOURCE);
  FS_PLATFORM_ASSERT(lb_m == buffer_m + 1, "lb_m==(buffer_m+1)", FS_FILE_SOURCE);
  FS_PLATFORM_ASSERT(le_m == buffer_m + buf_len_m - 2, "le_m==(buffer_m+buf_len_m-2)", FS_FILE_SOURCE);
}

// Fills the free part of the ring in at most two pieces (up to the ring's end,
// then from its start). One byte always stays free before rp_m, so a full
// ring never looks empty. A piece that comes back short is the end of the
// file; one that fails is kept as readError, never taken for the end.
void TextFile::writeBuffer() {
  for (int piece = 0; piece < 2 && readError_m == 0; ++piece) {
    // When rp_m is ahead, room is the gap minus the byte kept free; otherwise the space up to le_m
    // inclusive, minus one when rp_m sits at lb_m, since filling to the end would wrap wp_m onto
    // rp_m. Example with an 8-byte ring and rp_m = wp_m = lb_m: the first piece reads 7, leaving
    // wp_m at le_m, and the second finds room 0.
    long room = rp_m > wp_m ? rp_m - wp_m - 1 : (le_m + 1 - wp_m) - (rp_m == lb_m ? 1 : 0);
    if (room <= 0) break;
    int got = read(wp_m, static_cast<unsigned>(room));
    if (got < 0) readError_m = fsIoFailure(got);
    if (got > 0) {
      wp_m += got;
      // wp_m passes le_m only when a piece filled up to the ring's end, and then wraps to lb_m.
      if (wp_m > le_m) wp_m = lb_m;
    }
    if (got < room) break;
  }
  *wp_m = '\0';
}

bool TextFile::readLine(char* line, unsigned max) {
  assertRing();
  // line is emptied first, so a false result leaves an empty text.
  if (max > 0) line[0] = '\0';
  writeBuffer();
  // A read error makes readLine false even while unread text remains in the ring.
  if (rp_m == wp_m || readError_m != 0) return false;
  unsigned n = 0;
  bool newline = false;
  while (rp_m != wp_m) {
    char c = *rp_m;
    advance(rp_m);
    if (c == '\n') {
      newline = true;
      break;
    }
    // Characters past max - 1 are consumed but not stored, so the rest of an over-long line never
    // comes back as the next line.
    if (n + 1 < max) line[n++] = c;
  }
  // "\n\r" ends a line as one.
  if (newline && rp_m != wp_m && *rp_m == '\r') advance(rp_m);
  if (max > 0) {
    line[n] = '\0';
    // Everything from the first '\r' is cut, which strips the '\r' of "\r\n" and also ends a line
    // at any '\r' inside it.
    char* cr = std::strchr(line, '\r');
    if (cr) *cr = '\0';
  }
  assertRing();
  return true;
}
