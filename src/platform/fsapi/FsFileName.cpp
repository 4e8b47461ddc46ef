// FsFileName: a path text of at most MAX_PATH characters; growing beyond is
// a programming error, so it asserts instead of cutting.
#include <cstring>

#include "platform/fsapi/File.h"
#include "platform/fshost/fs_assert.h"

namespace {

// Index MAX_PATH itself is refused as well, so the last slot cannot be changed through operator[].
void assertIndex(int index) {
  UDRO_FS_ASSERT(index >= 0, "index>=0", FS_FILE_SOURCE);
  UDRO_FS_ASSERT(index < MAX_PATH, "index<MAX_PATH", FS_FILE_SOURCE);
}

}  // namespace

FsFileName::FsFileName() : fileNameAndPath_m() {}

FsFileName::FsFileName(const char* name) : fileNameAndPath_m() {
  UDRO_FS_ASSERT(name, "name", FS_FILE_SOURCE);
  UDRO_FS_ASSERT(std::strlen(name) <= MAX_PATH, "strlen(name)<=MAX_PATH", FS_FILE_SOURCE);
  std::strcpy(fileNameAndPath_m, name);
}

// Goes through operator=, so the whole buffer is copied, including any bytes after the terminator.
FsFileName::FsFileName(const FsFileName& other) { *this = other; }

// Zeroes the whole buffer so no path text is left behind in freed memory.
FsFileName::~FsFileName() { std::memset(fileNameAndPath_m, 0, sizeof fileNameAndPath_m); }

FsFileName& FsFileName::operator=(const FsFileName& other) {
  std::memmove(fileNameAndPath_m, other.fileNameAndPath_m, sizeof fileNameAndPath_m);
  return *this;
}

int FsFileName::getLength() const { return static_cast<int>(std::strlen(fileNameAndPath_m)); }

FsFileName& FsFileName::operator+=(const FsFileName& other) {
  UDRO_FS_ASSERT(std::strlen(fileNameAndPath_m) + std::strlen(other.fileNameAndPath_m) <= MAX_PATH,
                 "(strlen(fileNameAndPath_m)+strlen(other.fileNameAndPath_m))<=MAX_PATH", FS_FILE_SOURCE);
  // Copying strlen+1 bytes brings the terminator along. memmove keeps x += x correct: the source's
  // terminator byte is overwritten at the exact point where it is read.
  std::memmove(fileNameAndPath_m + std::strlen(fileNameAndPath_m), other.fileNameAndPath_m,
               std::strlen(other.fileNameAndPath_m) + 1);
  return *this;
}

FsFileName& FsFileName::operator+=(const char* other) {
  UDRO_FS_ASSERT(std::strlen(fileNameAndPath_m) + std::strlen(other) <= MAX_PATH,
                 "(strlen(fileNameAndPath_m)+strlen(other))<=MAX_PATH", FS_FILE_SOURCE);
  std::strcat(fileNameAndPath_m, other);
  return *this;
}

// The left operand is taken by value, so the copy grows and the operand stays as it was. Each form
// asserts if the sum exceeds MAX_PATH.
FsFileName operator+(FsFileName a, const FsFileName& b) { return a += b; }

FsFileName operator+(const char* a, const FsFileName& b) { return FsFileName(a) += b; }

FsFileName operator+(FsFileName a, const char* b) { return a += b; }

// Keeps the first count characters. For example, "a/b/c".left(3) gives "a/b". A negative count
// gives "", and a count at or past the length gives a full copy.
FsFileName FsFileName::left(int count) const {
  UDRO_FS_ASSERT(count <= MAX_PATH, "count<=MAX_PATH", FS_FILE_SOURCE);
  FsFileName result(*this);
  if (count < 0) count = 0;
  if (count < result.getLength()) result.fileNameAndPath_m[count] = '\0';
  return result;
}

// Keeps the last count characters. For example, "a/b/c".right(3) gives "b/c", and a count at or
// past the length gives the whole text.
FsFileName FsFileName::right(int count) const {
  UDRO_FS_ASSERT(count <= MAX_PATH, "count<=MAX_PATH", FS_FILE_SOURCE);
  int len = getLength();
  UDRO_FS_ASSERT(len <= MAX_PATH, "len<=MAX_PATH", FS_FILE_SOURCE);
  if (count < 0) count = 0;
  return FsFileName(count < len ? fileNameAndPath_m + len - count : fileNameAndPath_m);
}

char& FsFileName::operator[](int index) {
  assertIndex(index);
  return fileNameAndPath_m[index];
}

char FsFileName::operator[](int index) const {
  assertIndex(index);
  return fileNameAndPath_m[index];
}

// Copies everything up to and including the last '/'. For example, "dir/sub/f" gives "dir/sub/".
// The caller's buffer must hold that many bytes plus one. A name with no '/' asserts.
void FsFileName::getPath(char* path) const {
  const char* cp = std::strrchr(fileNameAndPath_m, '/');
  UDRO_FS_ASSERT(cp != nullptr, "cp!=NULL", FS_FILE_SOURCE);
  std::size_t n = static_cast<std::size_t>(cp - fileNameAndPath_m) + 1;
  std::memcpy(path, fileNameAndPath_m, n);
  path[n] = '\0';
}
