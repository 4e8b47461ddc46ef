// The host "safe tree": a tree created below a root without ever following a
// symbolic link, for the layers that unpack archives. Every directory below
// the root is held open (fs_target.h) and walked into one component at a
// time, never through a link; a new file is made exclusively, and a regular
// file that stands at an entry's name is replaced by the commit step
// (fs_commit.h), so that a failure keeps it whole. Failures are minus the
// host error number.
#ifndef KELDO_PLATFORM_FSHOST_FS_SAFETREE_H
#define KELDO_PLATFORM_FSHOST_FS_SAFETREE_H

#include <string>

#include "platform/fshost/fs_commit.h"
#include "platform/fshost/fs_target.h"

// A file the safe tree writes: made new where nothing stood, else the
// replacement of the regular file that stood there.
class FsSafeFile {
 public:
  FsSafeFile() = default;
  FsSafeFile(const FsSafeFile&) = delete;
  FsSafeFile& operator=(const FsSafeFile&) = delete;
  ~FsSafeFile() { abandon(); }

  [[nodiscard]] int fd() const { return replacing_m ? replacement_m.fd() : fd_m; }
  [[nodiscard]] bool isOpen() const { return fd() >= 0; }
  // Writes all n bytes: n, or the failing write's result.
  [[nodiscard]] long write(const char* data, std::size_t n);
  // The file complete: a new one closed, a replacement committed (the old
  // file gives way only now). 0, or the failure, the file then given up.
  [[nodiscard]] int finish();
  // The file given up: a new one removed, the old one kept.
  void abandon();

 private:
  friend class C_fsSafeTree;
  int fd_m = -1;
  bool replacing_m = false;
  FsReplacement replacement_m;
  FsTarget made_m;  // the new file, for abandon
};

// A tree below a root directory. The root is taken as given (the operator may
// name a link); below it no link is ever followed, missing directories are
// created with mode 0777, and files are created with mode 0666 (both under
// the umask). The latest directory used stays open until close.
class C_fsSafeTree {
 public:
  C_fsSafeTree() = default;
  C_fsSafeTree(const C_fsSafeTree&) = delete;
  C_fsSafeTree& operator=(const C_fsSafeTree&) = delete;
  ~C_fsSafeTree() { close(); }

  // baseDir is the node path of an existing directory, ending with '/'; it
  // prefixes the paths in messages.
  [[nodiscard]] int open(const std::string& baseDir);
  void close();
  [[nodiscard]] const std::string& baseDir() const { return baseDir_m; }

  // The directory relDir below the base ("" the base itself), created where
  // missing; a component that is a link or no directory fails.
  [[nodiscard]] int openDir(const std::string& relDir, FsDirRef& dir);
  // mkdir in dir. 0 also when a directory is already there; -EEXIST when
  // something else is.
  [[nodiscard]] static int makeDir(const FsDirRef& dir, const std::string& name, unsigned mode);
  // A regular file in dir for writing: made, or the regular file there
  // replaced. Anything else at that name (a link, a FIFO, a device, a
  // directory) is never opened: FS_ENOTREG. Nor is a file of the run
  // (fs_runfiles.h), whatever name leads to it: -EEXIST, *runRole its role.
  [[nodiscard]] static int createFile(const FsDirRef& dir, const std::string& name, FsSafeFile& file,
                        const char** runRole = nullptr);
  // An existing regular file in dir, for reading, not through a link.
  [[nodiscard]] static int openFile(const FsDirRef& dir, const std::string& name, int& fd);
  // Copies the rest of from into to: 0 or the failure.
  [[nodiscard]] static int copyData(int from, FsSafeFile& to);

 private:
  [[nodiscard]] int walk(const std::string& relDir, FsDirRef& dir);

  std::string baseDir_m;
  FsDirRef base_m;
  std::string cachedRel_m;
  FsDirRef cached_m;
};

#endif
