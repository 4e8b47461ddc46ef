#include "migrator/tarCtxt.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

#include "migrator/tarHost.h"
#include "migrator/tarUtils.h"
#include "platform/common/run_key.h"
#include "platform/common/run_stop.h"
#include "platform/fsapi/fsapi.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/fshost/fs_regular.h"
#include "platform/nodecls/string_list.h"
#include "platform/trace/Ostream.h"

namespace {

// The archive is produced in pieces of whole records; any size gives the same
// bytes, and a large one spares calls.
constexpr int ARCHIVE_PIECE = 128 * RECORDSIZE;
constexpr int DIR_NAME_SIZE = 256;  // what FSreaddir writes
constexpr unsigned SOURCE_OPEN_MODE = 0777;

// A listed entry as a path below the base: no leading "./", no trailing '/';
// the base itself is ".".
std::string listedPath(const char* entry) {
  std::string path(entry);
  while (path.compare(0, 2, "./") == 0) path.erase(0, 2);
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path.empty() ? "." : path;
}

template <typename T>
T smaller(T a, T b) {
  return a < b ? a : b;
}

}  // namespace

MemMngt::AllocatorCtrl& C_tarCtxt::memManager() {
  static MemMngt::AllocatorCtrl& ctrl = TarAlloc::newController();
  return ctrl;
}

void* C_tarCtxt::operator new(std::size_t size) noexcept { return TarAlloc::allocate(memManager(), size); }
void C_tarCtxt::operator delete(void* block) noexcept { TarAlloc::release(memManager(), block); }
void C_tarCtxt::setAllocator(MemMngt::Allocator* allocator) { TarAlloc::install(memManager(), allocator); }

C_tarCtxt::C_tarCtxt() { initialize("", nullptr); }

C_tarCtxt::C_tarCtxt(const char* baseDirP) { initialize(baseDirP, nullptr); }

C_tarCtxt::C_tarCtxt(const char* baseDirP, C_StringList& dirAndFileListP) { initialize(baseDirP, &dirAndFileListP); }

// An empty base directory is the working directory, never the root.
void C_tarCtxt::initialize(const char* baseDirP, C_StringList* listP) {
  finishTar();
  currentDirName.clear();
  baseDir = baseDirP != nullptr && baseDirP[0] != '\0' ? baseDirP : ".";
  nextFile_m = 0;
  dirFileListPtr = listP;
  tarStarted = false;
  dirDone = false;
  outBufP = nullptr;
  outBufOffset = outBufSize = 0;
  isLastBuf = false;
  bufAuxOffset = bufAuxNumBytesWritten = 0;
  curFileToCtxt = T_CurFileCtxt();
  entryActive_m = false;
  hasTemp_m = false;
}

void C_tarCtxt::finishTar() {
  if (dirFileListPtr != nullptr) dirFileListPtr->reset();
  dirListPtr.clear();
  fileListPtr.clear();
  closeFile();
  if (currentDirfd != -1) fsCloseListing(currentDirfd);
  currentDirfd = -1;
}

int C_tarCtxt::tarDirect(const char* tarFileName, const FsStillWanted& stillWanted) {
  FsTarget target;
  const int rc = fsResolveTarget(fsHostPath(tarFileName), FsLinks::follow, target);
  if (rc != 0 && rc != FS_ENOTREG) {
    archiveName_m = tarFileName;
    return createFailed(rc);
  }
  return tarDirect(target, tarFileName, stillWanted);
}

int C_tarCtxt::tarDirect(const FsTarget& target, const std::string& name, const FsStillWanted& stillWanted) {
  failure_m.clear();
  archiveName_m = name;
  FsReplacement archive;
  // The run key in its name lets a later run remove it when this one dies.
  const int opened = archive.begin(target, run_scratch_name(runScratchArchiveTemp));
  if (opened < 0) return createFailed(opened);
  temp_m = archive.id();
  hasTemp_m = true;

  int result = startTar();
  if (result == 0) result = writeArchive(archive);
  if (result == 0) result = stopResult();
  // Not closed in place as the node did: a power cut must leave the old archive or the whole new one.
  if (result == 0) result = commitArchive(archive, stillWanted);
  if (result != 0 && failure_m.empty()) failure_m = archiveName_m + ": cannot be written";
  return result;
}

// A stop asked for while the archive was flushed still keeps the old file:
// the archive is not yet in place.
int C_tarCtxt::commitArchive(FsReplacement& archive, const FsStillWanted& stillWanted) {
  const FsStillWanted notStopped = [] { return run_stop_pending() == 0; };
  const int committed = archive.commit(FsReplaceSync::durable, stillWanted ? stillWanted : notStopped);
  const int result = committed != 0 ? createFailed(committed) : 0;
  // Both files stand: the operator must learn where the old one went.
  if (!archive.keptName().empty())
    failure_m += "; the new archive stands in its place, the old file is kept as " + archive.keptPath();
  return result;
}

int C_tarCtxt::createFailed(int code) {
  tar::out << "ERROR - C_tarCtxt::Creation of " << archiveName_m.c_str() << " failed" << endl;
  failure_m = archiveName_m + ": " + fsErrorText(code);
  return TAR_CREATE_FAILED;
}

// 0 once the end record is written; a negative result of readTar; or what a
// write that fell short returned.
int C_tarCtxt::writeArchive(FsReplacement& archive) {
  std::unique_ptr<char[]> piece(new char[ARCHIVE_PIECE]);
  for (;;) {
    if (int rc = stopResult()) return rc;
    int n = readTar(piece.get(), ARCHIVE_PIECE);
    if (n <= 0) return n;
    long written = archive.write(piece.get(), static_cast<std::size_t>(n));
    if (written != n) {
      failure_m = archiveName_m + ": " + fsErrorText(written);
      return written < 0 ? static_cast<int>(written) : TAR_CREATE_FAILED;
    }
    if (n < ARCHIVE_PIECE) return 0;
  }
}

// The result of a stop asked for: a run asked to stop packs no more and keeps
// no archive, as if a write had failed: minus EINTR then, else 0.
int C_tarCtxt::stopResult() {
  if (run_stop_pending() == 0) return 0;
  failure_m = archiveName_m + ": " + fsErrorText(-EINTR);
  return -EINTR;
}

int C_tarCtxt::startTar() {
  if (baseDir.back() != '/') baseDir += '/';
  hostBase_m = fsHostPath(baseDir);
  if (dirFileListPtr != nullptr) {
    if (const int rc = processList()) return rc;
  }
  T_queuedDir first = {".", {}};
  if (!dirListPtr.empty()) {
    first = dirListPtr.front();
    dirListPtr.pop_front();
  } else if (!fileListPtr.empty()) {
    dirDone = true;
  }
  if (!dirDone) {
    int rc = openDirectory(first);
    if (rc != 0) return rc;
  }
  tarStarted = true;
  return 0;
}

// Listed directories go to the queue, other existing entries to the file
// list: 0, or the failure of an entry the host could not look at (only one
// that is not there is left out).
int C_tarCtxt::processList() {
  dirFileListPtr->reset();
  int failed = 0;
  while (const char* entry = dirFileListPtr->getNext()) {
    std::string path = listedPath(entry);
    T_tarEntryStat st;
    FsKind kind;
    const int rc = fsHostLstat(hostBase_m + path, st, kind);
    if (rc == -ENOENT || rc == -ENOTDIR) {
      tar::out << "WARNING - C_tarCtxt::processList : File " << nodePath(path).c_str() << " does not exist" << endl;
    } else if (rc != 0) {
      failed = readFailed(path, rc, TAR_STAT_FAILED);
      break;
    } else if (kind == FsKind::directory) {
      dirListPtr.push_back({path, st});
    } else {
      fileListPtr.push_back(path);
    }
  }
  dirFileListPtr->reset();
  return failed;
}

// A directory's header comes as it is opened, ahead of its entries.
int C_tarCtxt::openDirectory(const T_queuedDir& dir) {
  currentDirName = dir.path;
  if (const int rc = FSopendir(nodePath(dir.path).c_str(), &currentDirfd); rc != 1) {
    currentDirfd = -1;
    return readFailed(dir.path, rc, TAR_OPEN_FAILED);
  }
  if (dir.path == ".") return 0;
  curFileToCtxt = T_CurFileCtxt();
  curFileToCtxt.filename = dir.path;
  curFileToCtxt.isDirHdr = true;
  curFileToCtxt.statBuf = dir.st;
  curFileToCtxt.statBuf.size = 0;
  entryActive_m = true;
  return 0;
}

int C_tarCtxt::readTar(char* bufP, int bufSize) {
  if (!tarStarted) return TAR_NOT_STARTED;
  outBufP = bufP;
  outBufSize = bufSize;
  outBufOffset = 0;
  if (bufAuxNumBytesWritten > 0) {
    int n = smaller(bufAuxNumBytesWritten, bufSize);
    std::memcpy(bufP, bufAuxAddr + bufAuxOffset, static_cast<std::size_t>(n));
    bufAuxOffset += n;
    bufAuxNumBytesWritten -= n;
    outBufOffset = n;
  }
  if (!isLastBuf) {
    int rc = fillOutBuf();
    if (rc < 0) return rc;
  }
  if (bufAuxNumBytesWritten > 0 && outBufOffset != outBufSize) {
    tar::out << "ERROR - C_tarCtxt::copyToOutBuf : buffer should have been full but is not" << endl;
    return TAR_BUFFER_ERROR;
  }
  return outBufOffset;
}

int C_tarCtxt::fillOutBuf() {
  while (outBufOffset < outBufSize && !isLastBuf) {
    if (!entryActive_m) {
      int rc = nextEntry();
      if (rc < 0) return rc;
      if (rc == 0) {
        char end[RECORDSIZE];
        C_tarHdr::createEndOfTarFooter(end);
        rc = copyToOutBuf(end, RECORDSIZE);
        if (rc < 0) return rc;
        isLastBuf = true;
        return 0;
      }
    }
    int rc = copyFileRecToOutBuf();
    if (rc < 0) return rc;
  }
  return 0;
}

// 1 with the next entry in progress, 0 when there is none left.
int C_tarCtxt::nextEntry() {
  if (!dirDone) {
    int rc = nextWalkEntry();
    if (rc != 0) return rc;
    dirDone = true;
  }
  return nextListEntry();
}

int C_tarCtxt::nextWalkEntry() {
  char name[DIR_NAME_SIZE];
  for (;;) {
    if (currentDirfd == -1) {
      if (dirListPtr.empty()) return 0;
      T_queuedDir dir = dirListPtr.front();
      dirListPtr.pop_front();
      int rc = openDirectory(dir);
      if (rc != 0) return rc;
      if (entryActive_m) return 1;
      continue;
    }
    const int read = FSreaddir(currentDirfd, name);
    // Only its end ends a listing: any other answer is a failure, never a shorter directory.
    if (read != 1 && read != FS_ENOENT) return readFailed(currentDirName, read, TAR_OPEN_FAILED);
    if (read != 1 || name[0] == '\0') {
      fsCloseListing(currentDirfd);
      currentDirfd = -1;
      continue;
    }
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    int rc = classify(currentDirName == "." ? std::string(name) : currentDirName + "/" + name, true);
    if (rc != 0) return rc;
  }
}

int C_tarCtxt::nextListEntry() {
  while (nextFile_m < fileListPtr.size()) {
    int rc = classify(fileListPtr[nextFile_m++], false);
    if (rc != 0) return rc;
  }
  return 0;
}

// 1 when path is the entry to archive now, 0 when it was queued (a directory
// met by the walk) or skipped, -1 when it cannot be stat'ed.
int C_tarCtxt::classify(const std::string& path, bool walking) {
  T_tarEntryStat st;
  FsKind kind;
  if (const int rc = fsHostLstat(hostBase_m + path, st, kind)) return readFailed(path, rc, TAR_STAT_FAILED);
  if (hasTemp_m && st.id == temp_m) return 0;
  if (kind != FsKind::regular && kind != FsKind::directory && refuseOthers_m) {
    failure_m = nodePath(path) + ": " + fsErrorText(FS_ENOTREG);
    return TAR_OPEN_FAILED;
  }
  if (kind != FsKind::regular && kind != FsKind::directory) {
    tar::out << "WARNING - C_tarCtxt: " << nodePath(path).c_str()
             << " skipped (not a regular file or directory)" << endl;
    return 0;
  }
  if (kind == FsKind::directory && walking) {
    dirListPtr.push_back({path, st});
    return 0;
  }
  curFileToCtxt = T_CurFileCtxt();
  curFileToCtxt.filename = path;
  curFileToCtxt.isDirHdr = kind == FsKind::directory;
  curFileToCtxt.statBuf = st;
  if (curFileToCtxt.isDirHdr) curFileToCtxt.statBuf.size = 0;
  entryActive_m = true;
  return 1;
}

int C_tarCtxt::copyFileRecToOutBuf() { return curFileToCtxt.hdrPlaced ? copyDataToOutBuf() : placeHeader(); }

int C_tarCtxt::placeHeader() {
  T_CurFileCtxt& cur = curFileToCtxt;
  char hdr[RECORDSIZE];
  std::string name = cur.isDirHdr ? cur.filename + "/" : cur.filename;
  if (!C_tarHdr::createHdrForFile(name.c_str(), &cur.statBuf, hdr)) return headerRefused();
  if (!cur.isDirHdr) {
    int fd = FSopen(nodePath(cur.filename).c_str(), FS_O_RDONLY, SOURCE_OPEN_MODE);
    if (fd < 0) {
      tar::out << "ERROR - C_tarCtxt::copyFileRecToOutBuf: Cannot open file " << cur.filename.c_str()
               << ", error = " << fd << endl;
      return readFailed(cur.filename, fd, TAR_OPEN_FAILED);
    }
    cur.fd = fd;
    cur.bFileOpen = true;
    cur.fsizeleft = cur.statBuf.size;
  }
  int rc = copyToOutBuf(hdr, RECORDSIZE);
  if (rc < 0) return rc;
  cur.hdrPlaced = true;
  if (cur.fsizeleft == 0) {
    closeFile();
    entryActive_m = false;
  }
  return 0;
}

// Whole records go straight into the caller's buffer; a last record that
// does not fit is split through the auxiliary buffer.
int C_tarCtxt::copyDataToOutBuf() {
  T_CurFileCtxt& cur = curFileToCtxt;
  while (cur.fsizeleft > 0 && outBufOffset < outBufSize) {
    int room = outBufSize - outBufOffset;
    if (room >= RECORDSIZE) {
      unsigned long long records =
          smaller<unsigned long long>(room / RECORDSIZE, (cur.fsizeleft + RECORDSIZE - 1) / RECORDSIZE);
      std::size_t span = static_cast<std::size_t>(records * RECORDSIZE);
      std::size_t want = static_cast<std::size_t>(smaller<unsigned long long>(cur.fsizeleft, span));
      char* at = outBufP + outBufOffset;
      if (const int rc = readFileData(at, want)) return rc;
      std::memset(at + want, 0, span - want);
      outBufOffset += static_cast<int>(span);
      cur.fsizeleft -= want;
    } else {
      char rec[RECORDSIZE];
      std::size_t want = static_cast<std::size_t>(smaller<unsigned long long>(cur.fsizeleft, RECORDSIZE));
      if (const int rc = readFileData(rec, want)) return rc;
      std::memset(rec + want, 0, RECORDSIZE - want);
      int rc = copyToOutBuf(rec, RECORDSIZE);
      if (rc < 0) {
        tar::out << "ERROR - C_tarCtxt::copyFileRecToOutBuf: error in writing data in buffer, file = "
                 << cur.filename.c_str() << endl;
        return rc;
      }
      cur.fsizeleft -= want;
    }
  }
  if (cur.fsizeleft == 0) {
    closeFile();
    entryActive_m = false;
  }
  return 0;
}

// The file's next want bytes, all of them: 0, or TAR_READ_FAILED where the
// host failed a read or the file ended before its stat size. An archive
// holds only whole files: not NUL bytes in place of what could not be read,
// as the node packed a file that shrank. One that grew is cut at its stat size.
int C_tarCtxt::readFileData(char* into, std::size_t want) {
  std::size_t got = 0;
  while (got < want) {
    int ask = static_cast<int>(smaller<std::size_t>(want - got, INT_MAX));
    int n = FSread(curFileToCtxt.fd, into + got, ask);
    if (n < 0) return readFailed(curFileToCtxt.filename, fsIoFailure(n), TAR_READ_FAILED);
    if (n == 0) {
      failure_m = nodePath(curFileToCtxt.filename) + ": ended before the size it had when it was listed";
      return TAR_READ_FAILED;
    }
    got += static_cast<std::size_t>(n);
  }
  return 0;
}

int C_tarCtxt::readFailed(const std::string& path, int code, int result) {
  failure_m = nodePath(path) + ": " + fsErrorText(code);
  return result;
}

// What does not fit into the caller's buffer (at most 511 bytes) waits in
// the auxiliary buffer for the next readTar.
int C_tarCtxt::copyToOutBuf(const char* rec, int len) {
  if (len > RECORDSIZE) {
    tar::out << "ERROR - C_tarCtxt::copyToOutBuf : buffer length is greater than RECORDSIZE" << endl;
    return TAR_BUFFER_ERROR;
  }
  int room = outBufSize - outBufOffset;
  if (len <= room) {
    std::memcpy(outBufP + outBufOffset, rec, static_cast<std::size_t>(len));
    outBufOffset += len;
    return 0;
  }
  if (bufAuxNumBytesWritten != 0 || room <= 0) {
    tar::out << "ERROR - C_tarCtxt::copyToOutBuf : Auxiliary buffer not empty" << endl;
    return TAR_BUFFER_ERROR;
  }
  std::memcpy(outBufP + outBufOffset, rec, static_cast<std::size_t>(room));
  outBufOffset = outBufSize;
  std::memcpy(bufAuxAddr, rec + room, static_cast<std::size_t>(len - room));
  bufAuxOffset = 0;
  bufAuxNumBytesWritten = len - room;
  return 0;
}

void C_tarCtxt::closeFile() {
  if (curFileToCtxt.bFileOpen) fsCloseAfterReading(curFileToCtxt.fd);
  curFileToCtxt.bFileOpen = false;
  curFileToCtxt.fd = -1;
}

std::string C_tarCtxt::nodePath(const std::string& path) const { return path == "." ? baseDir : baseDir + path; }

int C_tarCtxt::headerRefused() {
  tar::out << "ERROR - C_tarCtxt::copyFileRecToOutBuf: error to write tar header of file "
           << curFileToCtxt.filename.c_str() << endl;
  return TAR_HDR_REFUSED;
}
