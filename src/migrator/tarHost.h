// Where the tar module calls the host directly: what the file API cannot
// express. The writer needs a no-follow stat with full owner ids and sizes,
// an exclusive create and a rename over an existing name; the reader must
// create its tree below the base directory without ever following a
// symbolic link, which takes descriptor-relative calls (openat, mkdirat).
//
// hostPath turns a node path into the host path the file API would use (its
// working-directory prefix, then the path); every other call takes host
// paths. Failures are minus the host error number.
#ifndef KELDO_MIGRATOR_TARHOST_H
#define KELDO_MIGRATOR_TARHOST_H

#include <cstddef>
#include <set>
#include <string>

#include "migrator/tarHdr.h"

namespace TarHost {

// The host path of a node path.
std::string hostPath(const std::string& nodePath);
// The node path up to and including its last '/', "" when it has none.
std::string dirPart(const std::string& path);

enum EntryKind { regularFile, directory, otherKind };
// Stat without following a final link.
int lstat(const std::string& path, T_tarEntryStat& st, EntryKind& kind);
// Stat following links: 0 with isDir set, or the failure.
int statIsDir(const std::string& path, bool& isDir);

// Creates a new file (mode 0666, never an existing one) in the directory of
// target, named ".tar_<run key>_<suffix>" so that the run that made it is
// known; tempName receives its path, st its identity. A descriptor or the
// failure.
int createTemp(const std::string& target, std::string& tempName, T_tarEntryStat& st);
int rename(const std::string& from, const std::string& to);
int unlink(const std::string& path);

// n on success; otherwise the failing write's result (a shorter count, or
// minus the error number).
long writeAll(int fd, const char* data, std::size_t n);
void close(int fd);

}  // namespace TarHost

// The tree an archive is unpacked into. The base directory is taken as given
// (the operator may name a link); below it no link is ever followed, missing
// directories are created with mode 0777, and files are created with mode
// 0666. The latest directory used stays open until close.
class C_tarTargetDir {
 public:
  C_tarTargetDir() = default;
  C_tarTargetDir(const C_tarTargetDir&) = delete;
  C_tarTargetDir& operator=(const C_tarTargetDir&) = delete;
  ~C_tarTargetDir() { close(); }

  // baseDir is the node path of an existing directory, ending with '/'; it
  // prefixes the paths in messages.
  int open(const std::string& baseDir);
  void close();
  const std::string& baseDir() const { return baseDir_m; }

  // The directory relDir below the base ("" the base itself), created where
  // missing; a component that is a link or no directory fails. dirFd stays
  // valid until the next call or close.
  int openDir(const std::string& relDir, int& dirFd);
  // mkdir in dirFd. 0 also when a directory is already there; -EEXIST when
  // something else is.
  static int makeDir(int dirFd, const std::string& name, unsigned mode);
  // A regular file in dirFd, created or truncated, for writing; a link or
  // anything but a regular file at that name fails.
  static int createFile(int dirFd, const std::string& name, int& fd);
  // An existing regular file in dirFd, for reading, not through a link.
  static int openFile(int dirFd, const std::string& name, int& fd);
  // Copies the rest of from into to: 0 or the failure.
  static int copyData(int from, int to);

  // The regular files this extraction has created, by relative path.
  void remember(const std::string& relPath) { files_m.insert(relPath); }
  bool extracted(const std::string& relPath) const { return files_m.count(relPath) != 0; }

 private:
  int walk(const std::string& relDir, int& dirFd);

  std::string baseDir_m;
  int baseFd_m = -1;
  std::string cachedRel_m;
  int cachedFd_m = -1;
  std::set<std::string> files_m;
};

#endif
