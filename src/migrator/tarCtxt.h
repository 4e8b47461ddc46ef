// The archive writer: walks a directory tree and produces its archive as a
// stream of 512-byte records (layout in tarHdr.h).
//
// The base directory itself has no header. Its regular files come first in
// listing order; each directory is queued when listed and visited breadth
// first: when it is opened its header is placed, then its files. Only
// regular files and directories are archived; anything else (links, FIFOs,
// sockets, devices) is skipped with a warning, and no link is followed.
//
// Use: construct on the base directory, then tarDirect with the archive's
// name; or startTar and readTar until it returns less than its buffer.
#ifndef KELDO_MIGRATOR_TARCTXT_H
#define KELDO_MIGRATOR_TARCTXT_H

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "migrator/tarAlloc.h"
#include "migrator/tarHdr.h"
#include "platform/fshost/fs_commit.h"
#include "platform/fshost/fs_target.h"
#include "platform/fshost/fs_safetree.h"
#include "platform/fsapi/fsapi.h"

class C_StringList;

// The entry in progress.
struct T_CurFileCtxt {
  std::string filename;  // path below the base, without a leading "./"
  bool hdrPlaced = false;
  bool isDirHdr = false;
  bool bFileOpen = false;
  int fd = -1;           // file-API descriptor
  T_tarEntryStat statBuf = {};
  unsigned long long fsizeleft = 0;
};

class C_tarCtxt {
 public:
  enum {
    TAR_STAT_FAILED = -1,
    TAR_OPEN_FAILED = -2,      // a directory or a file of the walk
    TAR_CREATE_FAILED = -4,    // the archive file
    TAR_HDR_REFUSED = -6,      // name too long or file too large for a header
    TAR_BUFFER_ERROR = -8,
    TAR_READ_FAILED = -10,     // a file of the walk read short of its size, or not at all
    TAR_NOT_STARTED = -16
  };

  C_tarCtxt();
  explicit C_tarCtxt(const char* baseDirP);
  // Archives only the entries of the list (looked up below the base), or the
  // whole base when none of them exists. The list stays the caller's.
  C_tarCtxt(const char* baseDirP, C_StringList& dirAndFileListP);
  C_tarCtxt(const C_tarCtxt&) = delete;
  C_tarCtxt& operator=(const C_tarCtxt&) = delete;
  ~C_tarCtxt() { finishTar(); }

  void initialize(const char* baseDirP, C_StringList* listP);
  // An entry that is neither a regular file nor a directory fails the
  // archive instead of being left out with a warning: a run's own tree holds
  // none (an archive's other entries are unpacked as plain files), so one
  // found there was put there from outside, and the archive would lose it.
  void refuseOtherKinds() { refuseOthers_m = true; }

  // Writes the whole archive into the file at a resolved target (the file a
  // link there named when it was resolved, the link kept), in one commit step
  // (FsReplacement): built under a temporary name beside that file, it takes
  // the file's name only when complete and on disk; on failure nothing is
  // left and the file is unchanged, also when the run is asked to stop
  // (platform/common/run_stop.h) before it is complete; stillWanted, when
  // given, is asked in place of that stop's check right before the archive
  // takes its name, and its no gives the archive up too (-EINTR). name
  // names the archive in messages. 0, or a negative result.
  int tarDirect(const FsTarget& target, const std::string& name, const FsStillWanted& stillWanted = {});
  // The same for a node path, resolved here (its final link followed).
  int tarDirect(const char* tarFileName, const FsStillWanted& stillWanted = {});
  // 0, or -2 when the first directory cannot be opened.
  int startTar();
  // The next bytes of the archive into bufP (bufSize at least 1): bufSize
  // while the archive goes on, fewer for its last piece, 0 after it, or a
  // negative result.
  int readTar(char* bufP, int bufSize);
  // Closes what is open and rewinds the caller's list.
  void finishTar();
  // Why the last tarDirect failed: the archive and the host's reason.
  const std::string& failure() const { return failure_m; }

  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* block) noexcept;
  static void setAllocator(MemMngt::Allocator* allocator);

 private:
  struct T_queuedDir {
    std::string path;  // below the base; "." is the base itself
    T_tarEntryStat st;
  };

  int writeArchive(FsReplacement& archive);
  int commitArchive(FsReplacement& archive, const FsStillWanted& stillWanted);
  int createFailed(int code);
  int stopResult();
  int processList();
  int openDirectory(const T_queuedDir& dir);
  int fillOutBuf();
  int nextEntry();
  int nextWalkEntry();
  int nextListEntry();
  int classify(const std::string& path, bool walking);
  bool refuseOthers_m = false;
  int copyFileRecToOutBuf();
  int placeHeader();
  int copyDataToOutBuf();
  int readFileData(char* into, std::size_t want);
  // The failure of the entry at path (below the base), in the host's words: result.
  int readFailed(const std::string& path, int code, int result);
  int copyToOutBuf(const char* rec, int len);
  void closeFile();
  std::string nodePath(const std::string& path) const;
  int headerRefused();

  static MemMngt::AllocatorCtrl& memManager();

  std::string currentDirName;
  std::string baseDir;
  std::string hostBase_m;  // baseDir as the host sees it
  std::deque<T_queuedDir> dirListPtr;
  std::vector<std::string> fileListPtr;
  std::size_t nextFile_m = 0;
  C_StringList* dirFileListPtr = nullptr;  // the caller's explicit list
  t_dirfd currentDirfd = -1;
  bool tarStarted = false;
  bool dirDone = false;
  char* outBufP = nullptr;
  int outBufOffset = 0;
  int outBufSize = 0;
  bool isLastBuf = false;
  char bufAuxAddr[RECORDSIZE - 1];
  int bufAuxOffset = 0;
  int bufAuxNumBytesWritten = 0;
  T_CurFileCtxt curFileToCtxt;
  bool entryActive_m = false;
  // The archive being written, which the walk must not take in.
  FsFileId temp_m;
  bool hasTemp_m = false;
  std::string archiveName_m;
  std::string failure_m;
};

#endif
