// The engine's file and directory operations over the node file API: whole
// files read and written, directory trees listed, copied and deleted, and the
// database container found in an unpacked archive. Results follow the file
// API: 1 or 0 is success, negative values are its error codes.
//
// Tree walks never follow a symbolic link: a link is deleted as a link,
// refused by a copy (the run's trees hold none: an archive's links are
// unpacked as plain files) and never searched, so nothing outside the tree is
// touched.
#ifndef KELDO_MIGRATOR_MIGRFSPROXY_H
#define KELDO_MIGRATOR_MIGRFSPROXY_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fshost/fs_target.h"
#include "platform/fshost/fs_walk.h"

class MigrFSProxy {
 public:
  // Created on first use; the engine runs on the root task only, so no lock.
  static MigrFSProxy* instance();

  // Mode 0777 under the umask. The make-directory result.
  int createDir(const std::string& path);
  // The file or link, or the directory and everything below it, never
  // through a link and at any depth. 0, or the first negative code met; the
  // rest of the tree is still deleted. why receives "<path>: <reason>" of
  // the first entry that stayed.
  int deleteDir(const std::string& path, std::string* why = nullptr);
  // Removes everything below the directory, which stays (a work directory
  // the run holds), never through a link. 0, or the first negative code;
  // the rest is still removed. why as deleteDir gives it.
  int deleteBelow(const std::string& path, std::string* why = nullptr);
  // Moves every entry of the directory from into the directory to, each by
  // one rename that replaces nothing. 0, or the first failure's negative
  // code, the entries before it moved.
  int moveEntries(const std::string& from, const std::string& to);
  // Copies a tree; existing destination files are replaced, destination
  // entries the source lacks stay. 0, or the first negative code of the tree
  // (FS_ENOTREG for an entry that is neither a directory nor a regular file).
  int copyDir(const std::string& source, const std::string& destination);
  // False for an empty name and for a path the host says is not there;
  // otherwise true, also where the look itself failed.
  bool fileExist(const std::string& name);
  // The parent of the first directory called name below base: 1 with parent
  // set, 0 where there is none, or the file API's code of a directory of the
  // search that could not be read (a search cut short finds nothing). The
  // search goes on the one walk of trees (fs_walk.h), not by a stack of
  // paths: a directory's subdirectories in the order of their names, each
  // searched as it is met, never through a link. Only where one tree holds
  // two directories of the name can the first found differ.
  int findDirectory(const std::string& base, const std::string& name, std::string& parent);
  // The same search going on after a find, not into the directory found:
  // the parents of up to most directories called name, in the order found.
  // 0, or the failure as findDirectory answers it.
  int findDirectories(const std::string& base, const std::string& name, std::size_t most,
                      std::vector<std::string>& parents);
  // The entry names but "." and "..". 0, or the file API's code (-20 when
  // the path is not a directory).
  int listDirectory(const std::string& path, std::vector<std::string>& names);
  // Creates or truncates a file (mode 0666 under the umask) and closes it.
  int createFile(const std::string& name);
  // The delete result (1 on success).
  int deleteFile(const std::string& path);
  // A link or clone of the source where the file system allows one (the file
  // layer breaks it before the first change through either name), else a
  // byte copy. 0, or the negative code of the first failing open, read or
  // write; a failed read or write is reported and ends the copy.
  int copyFile(const std::string& source, const std::string& destination);

  // The whole file; an empty file gives an empty text. 0 or the negative code
  // (FS_ENOTREG for anything but a regular file: a device is never read;
  // FS_EIO where the end comes before the size the open saw: never a
  // shorter file).
  int readFile(const std::string& name, std::string& content);
  // The same for a file of at most limit bytes; a longer one gives
  // FS_EFBIG and an empty text, and is not read beyond the limit.
  int readFile(const std::string& name, std::string& content, std::size_t limit);
  // Writes text into an existing file, without creating or truncating it.
  // 0, -1 after a short write, or the negative open result.
  int writeFile(const std::string& name, const std::string& text);

 private:
  MigrFSProxy() = default;
  // A tree's copy in progress: the walk of the source, and the copy's
  // directory that holds the entries the walk reports now.
  struct CopyWalk {
    FsTreeWalk walk;
    std::string destination;
    FsDirRef to;
    std::string toRelative;
  };
  int copyTree(const std::string& source, const std::string& destination);
  // Copies the entry the walk reports (a directory made, its entries copied
  // as the walk reports them): 0, or the failure's node code.
  int copyEntry(CopyWalk& copy);
  int copyDirOf(CopyWalk& copy, const std::string& relative);
  int copyData(int from, int to, const std::string& source, const std::string& destination);
  // The link or clone of source as destination, replacing one already there;
  // false when the file system makes neither.
  bool linkCopy(const std::string& source, const std::string& destination);
  // Reports "operation '<operation>' on file <name> <info>" (0x10007, "MIGR").
  void error(const char* file, std::uint32_t errorclass, int line, const char* operation, const std::string& name,
             const char* format, ...) __attribute__((format(printf, 7, 8)));
  // "<name>: <the host's words for code>", the line after a failed copy's
  // record (or alone where the copy has no record of its own).
  void hostReason(int line, const std::string& name, int code);
};

#endif
