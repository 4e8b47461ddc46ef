/*
 * Buffers an FsFile in one memory block: reads fill buffer_m with one underlying read and hand
 * bytes out from pos_m up to lastByte_m, while writes collect at pos_m until the block is full and
 * then go out in one write. Requests at least as long as the buffer bypass it. Reading and writing
 * share pos_m, and the open options allow only one direction per object. Every underlying read or
 * write, including finish's flush, adds one to fsAccessCount_m.
 */
#include "platform/fsapi/BufferedFsFile.h"

#include <cstring>

#include "platform/fshost/fs_assert.h"
#include "platform/fshost/fs_codes.h"

namespace {

constexpr unsigned defaultBuffLen = 1000;
// Bit 2 marks writing in write and flush, so both 2 and 514 write, while read demands exactly 4.
constexpr unsigned optionWrite = 2;
constexpr unsigned optionRead = 4;
constexpr unsigned optionWriteNew = 514;
const char kSource[] = "src/FSAPIPP/BufferedFsFile";
constexpr int nullBufferLine = 288;  // the node's own line of the check

}  // namespace

BufferedFsFile::BufferedFsFile() : BufferedFsFile(defaultBuffLen) {}

// The buffer starts zeroed and empty: pos_m and lastByte_m are 0, and filled_m stays false until a
// read fills it.
BufferedFsFile::BufferedFsFile(unsigned buffLen)
    : pos_m(0), buffLen_m(buffLen), lastByte_m(0), openOption_m(0), fsAccessCount_m(0),
      buffer_m(new char[buffLen]()), filled_m(false) {}

// A destructor has no caller to tell: a writer that must know calls finish.
BufferedFsFile::~BufferedFsFile() {
  static_cast<void>(finish());
  delete[] buffer_m;
}

int BufferedFsFile::finish() {
  int rc = 1;
  if (pos_m != 0) {
    // pos_m is cleared before flush, so a second finish, such as the destructor's after an
    // explicit call, writes nothing again.
    const unsigned pending = pos_m;
    pos_m = 0;
    const int written = flush(buffer_m, pending);
    // flush answers 1 when it had nothing to write, which counts as success; any other count than
    // pending, e.g. 600 of 700 bytes, becomes FS_EIO, and a negative code passes through.
    if (written < 0 || (written != 1 && static_cast<unsigned>(written) != pending)) rc = written < 0 ? written : FS_EIO;
  }
  // isOpen is sampled before close resets fd_m: only a file that was open reports a close failure,
  // and only when the flush did not fail first.
  const bool wasOpen = isOpen();
  close();
  if (rc == 1 && wasOpen && closeError() != FS_OK) rc = closeError();
  return rc;
}

bool BufferedFsFile::open(const char* name, unsigned option, int& error) {
  if (option != optionWrite && option != optionRead && option != optionWriteNew) {
    error = FS_EINVAL;
    return false;
  }
  if (!FsFile::open(name, option, error)) return false;
  openOption_m = option;
  return true;
}

bool BufferedFsFile::open(const char* name, unsigned option) {
  int error = 1;
  return open(name, option, error);
}

// A fill of exactly buffLen_m bytes never marks the end, so the next read asks the file again.
bool BufferedFsFile::atEndOfFile() const { return filled_m && lastByte_m < buffLen_m && pos_m == lastByte_m; }

int BufferedFsFile::read(char* buffer, unsigned lenReq) {
  if (buffer == nullptr) return FS_EINVAL;
  if (lenReq == 0) return 1;
  if (openOption_m != optionRead) return FS_EACCES;
  unsigned delivered = 0;
  while (delivered < lenReq) {
    const unsigned remaining = lenReq - delivered;
    // Buffered bytes go first, min(remaining, lastByte_m - pos_m) of them.
    if (pos_m < lastByte_m) {
      const unsigned n = remaining < lastByte_m - pos_m ? remaining : lastByte_m - pos_m;
      std::memcpy(buffer + delivered, buffer_m + pos_m, n);
      pos_m += n;
      delivered += n;
      continue;
    }
    if (atEndOfFile()) break;
    // Example with buffLen 1000: asking 2500 with 300 buffered copies the 300, then reads 2200
    // straight into the caller's memory; a short result there is the file's end.
    if (remaining >= buffLen_m) {
      const int rc = FsFile::read(buffer + delivered, remaining);
      ++fsAccessCount_m;
      if (rc < 0) return rc;
      delivered += static_cast<unsigned>(rc);
      if (static_cast<unsigned>(rc) < remaining) break;
      continue;
    }
    // Otherwise the buffer is refilled and the loop copies from it; a fill of 0 bytes ends the
    // read.
    const int rc = FsFile::read(buffer_m, buffLen_m);
    ++fsAccessCount_m;
    if (rc < 0) return rc;
    pos_m = 0;
    lastByte_m = static_cast<std::uint32_t>(rc);
    filled_m = true;
    if (rc == 0) break;
  }
  return static_cast<int>(delivered);
}

int BufferedFsFile::readUntilDelim(char* buffer, unsigned buffLen, unsigned& readLen, char delim) {
  if (buffer == nullptr || buffLen == 0) return FS_EINVAL;
  if (openOption_m != optionRead) return FS_EACCES;
  if (pos_m == 0) {
    const int rc = FsFile::read(buffer_m, buffLen_m);
    ++fsAccessCount_m;
    if (rc < 0) return rc;
    lastByte_m = static_cast<std::uint32_t>(rc);
    filled_m = true;
  }
  unsigned copied = 0;
  for (; copied < buffLen && pos_m < lastByte_m; ++copied) {
    const char c = buffer_m[pos_m++];
    if (c == delim) {
      buffer[copied] = '\0';
      readLen = copied;
      return 1;
    }
    buffer[copied] = c;
  }
  readLen = copied;
  // No NUL fits here: buffer holds buffLen bytes unterminated, and pos_m stays after them, so the
  // next call continues the same line.
  if (copied == buffLen) return -1;
  buffer[copied] = '\0';
  return 1;
}

long BufferedFsFile::seek(long, SeekPosition) { return 0; }

// The buffer is emptied whatever the result, so bytes of a failed write are not kept for another
// try.
int BufferedFsFile::writeBuffer() {
  const int rc = FsFile::write(buffer_m, pos_m);
  ++fsAccessCount_m;
  pos_m = 0;
  return rc;
}

int BufferedFsFile::write(const char* buffer, unsigned lenReq) {
  if (buffer == nullptr) UdroFsAssert("buffer != NULL", kSource, nullBufferLine);
  if (lenReq == 0) return 1;
  if ((openOption_m & optionWrite) == 0) return FS_EACCES;
  int rc = 1;
  // A buffer left full by an earlier write goes out first, so the copy below has room.
  if (pos_m == buffLen_m) rc = writeBuffer();
  const unsigned room = buffLen_m - pos_m;
  if (lenReq <= room) {
    std::memcpy(buffer_m + pos_m, buffer, lenReq);
    pos_m += lenReq;
    return rc;
  }
  // Example with buffLen 1000, pos_m 900: lenReq 1500 tops the buffer up with 100 and writes it,
  // then the other 1400 go straight to the file; with lenReq 500 the other 400 would stay
  // buffered.
  std::memcpy(buffer_m + pos_m, buffer, room);
  pos_m = buffLen_m;
  rc = writeBuffer();
  const unsigned rest = lenReq - room;
  if (rest < buffLen_m) {
    std::memcpy(buffer_m, buffer + room, rest);
    pos_m = rest;
    return rc;
  }
  // The buffer write's result is replaced by this direct write's.
  rc = FsFile::write(buffer + room, rest);
  ++fsAccessCount_m;
  return rc;
}

int BufferedFsFile::flush(const char* buffer, unsigned len) {
  if ((openOption_m & optionWrite) == 0) return 1;
  ++fsAccessCount_m;
  return FsFile::write(buffer, len);
}
