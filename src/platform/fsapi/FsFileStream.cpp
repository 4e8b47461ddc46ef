/*
 * Reads and writes a binary stream over an FsFile that is opened when the stream is built. Each
 * value is written in a fixed width, high byte first: 1 byte for bool and char, 2 for short, 4 for
 * long and 8 for long long. Text is written as its bytes followed by a terminating zero. Reads
 * mirror those widths and leave the target unchanged when too few bytes arrive. The first failing
 * open, write or read code is kept in failure_m, since every operator returns the stream rather
 * than a result.
 */
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "platform/fsapi/BufferedFsFile.h"
#include "platform/fshost/fs_assert.h"

namespace {

const char kSource[] = "src/FSAPIPP/FsFileStream";

// Copies the top bit of a value read in the given width into the higher bits. For example, with
// bytes 2 and value 0xFFFE, the shift is 48, and shifting up and then back gives -2.
std::uint64_t signExtend(std::uint64_t value, unsigned bytes) {
  if (bytes >= 8) return value;
  const unsigned shift = 64 - 8 * bytes;
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(value << shift) >> shift);
}

}  // namespace

FsFileStream::FsFileStream(const char* name, unsigned option) {
  // The error code is kept only when open fails. A successful open leaves failure_m as it was.
  int error = 1;
  if (!fsFile_m.open(name, option, error)) failure_m = error;
}

FsFileStream::~FsFileStream() {}

// The stream's operators return the stream: a write that fails is kept for failure().
void FsFileStream::putBytes(const unsigned char* bytes, unsigned n) {
  const int rc = fsFile_m.write(reinterpret_cast<const char*>(bytes), n);
  if (rc < 0 && failure_m == 0) failure_m = rc;
}

// A read that fails is kept for failure(), never only the end of the stream.
bool FsFileStream::getBytes(unsigned char* bytes, unsigned n) {
  const int got = fsFile_m.read(reinterpret_cast<char*>(bytes), n);
  if (got < 0 && failure_m == 0) failure_m = got;
  // A short read at the end of the file returns false but records nothing, because only a negative
  // result counts as a failure.
  return got == static_cast<int>(n);
}

void FsFileStream::putBig(std::uint64_t value, unsigned n) {
  unsigned char bytes[8];
  // Writes the high byte first. For example, value 0x0102 with n 2 is written as 01 02. Only the
  // low n bytes of value are written.
  for (unsigned i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * (n - 1 - i)));
  putBytes(bytes, n);
}

bool FsFileStream::getBig(std::uint64_t* value, unsigned n) {
  unsigned char bytes[8];
  if (!getBytes(bytes, n)) return false;
  std::uint64_t v = 0;
  for (unsigned i = 0; i < n; ++i) v = (v << 8) | bytes[i];
  *value = v;
  return true;
}

// Written as exactly one byte, 0 or 1. Reading it back treats any non-zero byte as true.
SystemData::stream& FsFileStream::operator<<(bool value) { return *this << static_cast<unsigned char>(value ? 1 : 0); }
SystemData::stream& FsFileStream::operator<<(char value) { return *this << static_cast<unsigned char>(value); }
SystemData::stream& FsFileStream::operator<<(unsigned char value) {
  putBytes(&value, 1);
  return *this;
}
SystemData::stream& FsFileStream::operator<<(char* text) { return *this << static_cast<const char*>(text); }
SystemData::stream& FsFileStream::operator<<(const char* text) {
  const char* t = text != nullptr ? text : "";
  // A null text is written as the empty string, which is a single zero byte. The +1 writes the
  // terminator that getString reads up to.
  putBytes(reinterpret_cast<const unsigned char*>(t), static_cast<unsigned>(std::strlen(t) + 1));
  return *this;
}
SystemData::stream& FsFileStream::operator<<(unsigned char* text) {
  return *this << reinterpret_cast<const char*>(text);
}
SystemData::stream& FsFileStream::operator<<(const unsigned char* text) {
  return *this << reinterpret_cast<const char*>(text);
}
SystemData::stream& FsFileStream::operator<<(long long value) {
  putBig(static_cast<std::uint64_t>(value), 8);
  return *this;
}
SystemData::stream& FsFileStream::operator<<(unsigned long long value) {
  putBig(value, 8);
  return *this;
}
SystemData::stream& FsFileStream::operator<<(long value) {
  // A long takes 4 bytes on every platform, so values outside the 32-bit range assert instead of
  // being truncated.
  UDRO_FS_ASSERT(value >= INT32_MIN && value <= INT32_MAX, "value fits in 4 bytes", kSource);
  putBig(static_cast<std::uint64_t>(value), 4);
  return *this;
}
SystemData::stream& FsFileStream::operator<<(unsigned long value) {
  UDRO_FS_ASSERT(value <= UINT32_MAX, "value fits in 4 bytes", kSource);
  putBig(value, 4);
  return *this;
}
SystemData::stream& FsFileStream::operator<<(short value) {
  // The cast sign-extends, but only the low 2 bytes are written. For example, -2 is written as FF
  // FE.
  putBig(static_cast<std::uint64_t>(value), 2);
  return *this;
}
SystemData::stream& FsFileStream::operator<<(unsigned short value) {
  putBig(value, 2);
  return *this;
}

SystemData::stream& FsFileStream::operator>>(bool& value) {
  unsigned char byte = 0;
  // On a short read, value keeps what it held before.
  if (getBytes(&byte, 1)) value = byte != 0;
  return *this;
}
SystemData::stream& FsFileStream::operator>>(char& value) {
  unsigned char byte = 0;
  if (getBytes(&byte, 1)) value = static_cast<char>(byte);
  return *this;
}
SystemData::stream& FsFileStream::operator>>(unsigned char& value) {
  unsigned char byte = 0;
  if (getBytes(&byte, 1)) value = byte;
  return *this;
}
// The pointer extractors read nothing and leave the pointer unchanged. getString is the reader for
// text.
SystemData::stream& FsFileStream::operator>>(char*&) { return *this; }
SystemData::stream& FsFileStream::operator>>(const char*&) { return *this; }
SystemData::stream& FsFileStream::operator>>(unsigned char*&) { return *this; }
SystemData::stream& FsFileStream::operator>>(const unsigned char*&) { return *this; }

SystemData::stream& FsFileStream::getString(char* buffer, unsigned long room) {
  return getString(reinterpret_cast<unsigned char*>(buffer), room);
}

// Reads up to the zero byte or the end of the data. It keeps at most room-1 bytes and consumes the
// rest. For example, with room 4, "hello" gives "hel" and all 6 bytes are used up. With room 0,
// nothing is stored.
SystemData::stream& FsFileStream::getString(unsigned char* buffer, unsigned long room) {
  unsigned long n = 0;
  unsigned char byte = 0;
  while (getBytes(&byte, 1) && byte != 0) {
    if (n + 1 < room) buffer[n++] = byte;
  }
  if (room > 0) buffer[n] = 0;
  return *this;
}

template <class T>
SystemData::stream& FsFileStream::readNumber(T& value, unsigned bytes) {
  std::uint64_t v = 0;
  // Signed targets are sign-extended from the width on disk. For example, a short stored as FF FE
  // reads back as -2.
  if (getBig(&v, bytes)) value = static_cast<T>(std::is_signed<T>::value ? signExtend(v, bytes) : v);
  return *this;
}

SystemData::stream& FsFileStream::operator>>(long long& value) { return readNumber(value, 8); }
SystemData::stream& FsFileStream::operator>>(unsigned long long& value) { return readNumber(value, 8); }
SystemData::stream& FsFileStream::operator>>(long& value) { return readNumber(value, 4); }
SystemData::stream& FsFileStream::operator>>(unsigned long& value) { return readNumber(value, 4); }
SystemData::stream& FsFileStream::operator>>(short& value) { return readNumber(value, 2); }
SystemData::stream& FsFileStream::operator>>(unsigned short& value) { return readNumber(value, 2); }

void FsFileStream::put(const unsigned char* buffer, unsigned long count, unsigned long start) {
  // Here count is an end index, not a length. Bytes from start up to count are written. For
  // example, count 10 with start 4 writes 6 bytes, and count at or below start writes nothing.
  if (count > start) putBytes(buffer + start, static_cast<unsigned>(count - start));
}

// Reads up to count bytes into buffer+start, one at a time, and stops at the first byte that does
// not arrive. It returns how many bytes were read.
unsigned long FsFileStream::get(unsigned char* buffer, unsigned long count, unsigned long start) {
  unsigned long n = 0;
  while (n < count && getBytes(buffer + start + n, 1)) ++n;
  return n;
}

// No position is tracked, so the result is always 0.
unsigned long FsFileStream::getPos() { return 0; }

// Moves forward pos bytes from the current read position by reading and discarding them.
void FsFileStream::setPos(unsigned long pos) { skip(static_cast<long>(pos)); }

// Zero or a negative n does nothing. The loop also stops at the end of the data.
void FsFileStream::skip(long n) {
  unsigned char byte = 0;
  for (long i = 0; i < n && getBytes(&byte, 1); ++i) {
  }
}
