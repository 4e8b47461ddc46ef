// Helpers of the tar module: the octal number fields of a header, and the
// directory and path chores around the archive writer and reader. All static.
#ifndef KELDO_MIGRATOR_TARUTILS_H
#define KELDO_MIGRATOR_TARUTILS_H

#include <string>

#include "platform/fsapi/fsapi.h"

class Ostream;

namespace tar {
// Every message of the tar module goes here; it reaches "trc.log" only when
// tracing is on.
extern Ostream out;
}  // namespace tar

class C_tarUtils {
 public:
  // Octal number field of width w at where: positions 0 to w-3 hold the value
  // right-aligned with leading blanks, position w-2 a blank, position w-1 is
  // left alone (for the 13-wide size and mtime fields it is the first byte of
  // the next field). A value too wide keeps its low-order digits; a negative
  // one fills every position with digits of its two's complement.
  static void convertToOctal(long value, int w, char* where);
  // Reads at most w characters: leading white space, then octal digits up to
  // the end of the field, a NUL or white space. -1 for a field of white space
  // only or any other character; zero-filled NUL-terminated fields (as other
  // tar programs write them) decode alike.
  static long convertFromOctal(int w, const char* where);

  // True when the type bits of a node mode word name a directory.
  static bool isDir(unsigned short mode);
  // dirName, a '/' unless dirName ends with one, fileName.
  static void composeFileName(std::string& out, const char* dirName, const char* fileName);

  // Makes sure of every directory named before a '/' in name (so a file path
  // gives its parents, a path ending in '/' the directory itself), creating
  // missing ones with mode 0777. 0, or the first negative file-API result.
  static int makeDirectories(const char* name);
  // FSopendir, creating the directory first when it is missing; the handle
  // stays open for the caller. 0, or -3 after a message.
  static int openDir(const char* dirName, t_dirfd& fdOfDir);
  // 1 unless the directory lists an entry whose name does not begin with '.'.
  static int isDirEmpty(const char* dirName);
  // Deletes the entries of a directory not beginning with '.', subdirectories
  // recursively; a symbolic link is removed itself, never what it points to.
  // With removeDir the directory goes too. 0, or the first negative result.
  static int clearDir(const char* dirName, bool removeDir);
  // Copies src into dst (created or truncated) in pieces of 1024 bytes.
  // 0, or the failing file-API result.
  static int copyFile(const char* src, const char* dst);
};

#endif
