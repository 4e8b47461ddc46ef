/*
 * Implements the static helpers of the tar module: the octal number fields of a header, joining a
 * directory and a file name, making the directories along a path, testing whether a directory is
 * empty, clearing a directory tree and copying a file. All of them work through the file API,
 * where FSopendir answers 1 on success and a negative code otherwise. makeDirectories checks each
 * prefix of a path through ensureDirectory, which creates a directory only when FSopendir reports
 * it missing, and openDir uses makeDirectories before retrying its open. Results are 0 or the
 * first negative file-API code, except that openDir reports every failure as -3 after a trace
 * message.
 */
#include "migrator/tarUtils.h"

#include <cctype>
#include <cstring>

#include "platform/fsapi/fsapi.h"
#include "platform/fshost/fs_codes.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/fshost/fs_regular.h"
#include "platform/fshost/fs_walk.h"
#include "platform/trace/Ostream.h"

Ostream tar::out;

namespace {

constexpr unsigned DIR_MODE = 0777;
constexpr unsigned FILE_MODE = 0666;
constexpr int COPY_PIECE = 1024;
constexpr int DIR_NAME_SIZE = 256;  // what FSreaddir writes: 255 characters and the NUL

// Both codes mean there is nothing to open under that name, so callers treat the directory as one
// to create, or as empty.
bool missingDir(int rc) { return rc == FS_ENOTDIR || rc == FS_ENOENT; }

bool endsWith(const std::string& text, const char* tail) {
  std::size_t n = std::strlen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// The parts of a path that name no directory to make: nothing, the root, "."
// or a trailing "/.".
bool skipComponent(const std::string& dir) {
  // For "a//b/c" the prefixes are "a", "a/" and "a//b"; "a/" ends in '/' and is skipped, so only
  // "a" and "a//b" are checked.
  return dir.empty() || dir.back() == '/' || dir == "." || endsWith(dir, "/.");
}

int ensureDirectory(const std::string& dir) {
  t_dirfd dirfd;
  int rc = FSopendir(dir.c_str(), &dirfd);
  // The listing only proves that the directory exists, so it is closed again at once.
  if (rc == 1) {
    fsCloseListing(dirfd);
    return 0;
  }
  // Any failure other than a missing directory is passed back without trying to create one.
  if (!missingDir(rc)) return rc;
  rc = FSmkdir(dir.c_str(), DIR_MODE);
  // A non-negative FSmkdir result is folded to 0.
  return rc < 0 ? rc : 0;
}

}  // namespace

void C_tarUtils::convertToOctal(long value, int w, char* where) {
  // With w=8 and value 493, digits go right to left from position 5: '5' at 5, '5' at 4, '7' at 3,
  // blanks at 2 to 0 and at 6, giving "   755 " with position 7 untouched; do-while writes a
  // single '0' for zero.
  int pos = w - 3;
  where[w - 2] = ' ';
  do {
    where[pos--] = static_cast<char>('0' + (value & 7));
    value >>= 3;  // arithmetic: a negative value never runs out of digits
  } while (pos >= 0 && value != 0);
  while (pos >= 0) where[pos--] = ' ';
}

long C_tarUtils::convertFromOctal(int w, const char* where) {
  int i = 0;
  while (i < w && std::isspace(static_cast<unsigned char>(where[i]))) ++i;
  // A field of white space only (or w of 0) holds no number.
  if (i == w) return -1;
  long value = 0;
  // "0000644" accumulates to 420; digits 8 and 9 stop the loop like any other character.
  for (; i < w && where[i] >= '0' && where[i] <= '7'; ++i) value = value * 8 + (where[i] - '0');
  // The number may end at the field's width, a NUL or white space; any other stopping character,
  // such as '8', makes the field invalid.
  if (i == w || where[i] == '\0' || std::isspace(static_cast<unsigned char>(where[i]))) return value;
  return -1;
}

bool C_tarUtils::isDir(unsigned short mode) { return (mode & FS_S_IFMT) == FS_S_IFDIR; }

void C_tarUtils::composeFileName(std::string& out, const char* dirName, const char* fileName) {
  out = dirName;
  // An empty dirName gives "/" followed by fileName.
  if (out.empty() || out.back() != '/') out += '/';
  out += fileName;
}

int C_tarUtils::makeDirectories(const char* name) {
  std::string path(name);
  // Only prefixes ending before a '/' are checked, so for "a/b/c" the directories "a" and "a/b"
  // are made and "c" is not.
  for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    std::string dir = path.substr(0, slash);
    if (skipComponent(dir)) continue;
    int rc = ensureDirectory(dir);
    // Directories made before a failure are left in place.
    if (rc < 0) return rc;
  }
  return 0;
}

int C_tarUtils::openDir(const char* dirName, t_dirfd& fdOfDir) {
  int rc = FSopendir(dirName, &fdOfDir);
  if (missingDir(rc)) {
    rc = makeDirectories(dirName);
    if (rc == 0) rc = FSopendir(dirName, &fdOfDir);
  }
  // Only FSopendir's 1 counts as success, and the handle then stays open for the caller.
  if (rc == 1) return 0;
  tar::out << "C_tarUtils::openDir: File System error " << rc << " by opening the directory " << dirName
           << " to untar" << endl;
  return -3;
}

// A directory that is not there is empty; one the host fails to list is not
// taken for empty: its code (negative) comes back instead.
int C_tarUtils::isDirEmpty(const char* dirName) {
  t_dirfd dirfd;
  if (const int rc = FSopendir(dirName, &dirfd); rc != 1) return missingDir(rc) ? 1 : rc;
  char name[DIR_NAME_SIZE];
  int empty = 1;
  int read = 1;
  // The scan stops at the first name not beginning with '.', at any result other than 1, or at an
  // empty name, which ends the listing.
  while (empty && (read = FSreaddir(dirfd, name)) == 1 && name[0] != '\0') {
    if (name[0] != '.') empty = 0;
  }
  fsCloseListing(dirfd);
  // FS_ENOENT from FSreaddir counts as the end of the listing, not as a failure.
  return read == 1 || read == FS_ENOENT ? empty : read;
}

int C_tarUtils::clearDir(const char* dirName, bool removeDir) {
  int result = 0;
  FsTreeWalk walk(dirName);
  while (walk.next()) {
    int rc = 0;
    // A leave event comes for a directory whose contents were walked, and removeLeft removes that
    // directory.
    if (walk.event() == FsTreeWalk::Event::leave) {
      rc = fsNodeCode(walk.removeLeft());
    } else if (walk.name()[0] == '.') {
      // A dot-named entry is passed over with skip and stays in place.
      walk.skip();
    } else if (walk.kind() != FsKind::directory) {
      // Every entry that is not a directory, a symbolic link included, is unlinked here;
      // directories go at their leave event.
      rc = FSunlink(walk.path().c_str());
    }
    // Only the first failure is kept, and the walk goes on removing what it can.
    if (rc < 0 && result == 0) result = rc;
  }
  if (walk.error() < 0 && result == 0) result = walk.error();
  if (removeDir) {
    // The directory itself is removed even after earlier failures, though that removal fails if
    // entries remain.
    int rc = FSrmdir(dirName);
    if (rc < 0 && result == 0) result = rc;
  }
  return result;
}

int C_tarUtils::copyFile(const char* src, const char* dst) {
  int from = FSopen(src, FS_O_RDONLY, 0);
  if (from < 0) return from;
  int to = FScreate(dst, FILE_MODE);
  if (to < 0) {
    fsCloseAfterReading(from);
    return to;
  }
  char piece[COPY_PIECE];
  int result = 0;
  for (;;) {
    int n = FSread(from, piece, COPY_PIECE);
    // 0 marks the end of the source and gives result 0; a negative read code ends the copy with
    // that code.
    if (n <= 0) {
      result = n;
      break;
    }
    int w = FSwrite(to, piece, n);
    if (w != n) {
      // A short write without a host code is reported as -1.
      result = w < 0 ? w : -1;
      break;
    }
  }
  fsCloseAfterReading(from);
  // The copy is whole only once its file closed without a failure.
  if (const int closed = FSclose(to); result >= 0 && closed != 1) result = closed;
  return result;
}
