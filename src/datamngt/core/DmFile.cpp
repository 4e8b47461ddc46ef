#include "datamngt/core/DmFile.h"

#include <cstring>
#include <string>

#include "datamngt/core/Record.h"
#include "datamngt/error/DmTrace.h"
#include "datamngt/error/Error.h"
#include "datamngt/error/dm_types.h"
#include "datamngt/persloss/DmPersloss.h"
#include "platform/common/err_service.h"
#include "platform/fsapi/fsapi.h"
#include "platform/fshost/fs_codes.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/nodecls/udro_assert.h"
#include "platform/xapi/xapi_sem.h"
#include "platform/xapi/xapi_time.h"

namespace {

const char dmFileSource[] = "src/DATAMNGT/sources/fs/DmFile";
constexpr unsigned lastRecoverableRetry = 11;
constexpr std::uint32_t retryWaitMs = 1000;

bool nameOk(const char* name, const char* nullExp) {
  if (name == nullptr) {
    UdroAssert(nullExp, dmFileSource, __LINE__);
    return false;
  }
  if (std::strlen(name) > DM_MAX_FILE_PATH_LEN) {
    UdroAssert("strlen(name)<=133", dmFileSource, __LINE__);
    return false;
  }
  return true;
}

}  // namespace

CDmFile::CDmFile(const char* name, unsigned option) {
  if (!nameOk(name, "name")) return;
  int error = 0;
  for (unsigned retry = 1; !FsFile::open(name, option, error); ++retry) {
    const std::uint32_t errClass = retry > lastRecoverableRetry ? ERR_CLASS_NON_RECOV : ERR_CLASS_RECOV;
    // The host's reason follows the node's text on a line of its own.
    err_printf(static_cast<std::uint32_t>(error), errClass, "dm", dmFileSource, 146,
               "[%u] failed to open filename %s [option %u]\n%s", retry, name, option,
               fsNamedErrorText(name, error).c_str());
    if (errClass == ERR_CLASS_NON_RECOV) return;
    // Executive delays: with the node's clock standing still they pass when
    // nothing else can run.
    xtm_wkafter(retry * retryWaitMs);
  }
}

bool CDmFile::openNrec(const char* name, unsigned option) {
  if (!nameOk(name, "name!=0")) return false;
  int error = 0;
  if (open(name, option, error)) return true;
  if (error != FS_ENFILE) {
    CPersloss::handleFileError(*this, dmFileSource, 235);
    return false;
  }
  if (xsm_p(gcSemaphoreId_g, 0, 0) == 0) {
    // Whatever the collection answers, the open that follows says whether it freed an inode.
    static_cast<void>(FSgc(1));
    xsm_v(gcSemaphoreId_g);
  }
  if (open(name, option)) {
    *dm_trc_g << "Partial Garbage Collection SUCCEEDED " << endl;
    return true;
  }
  *dm_trc_g << "Partial Garbage Collection FAILED !" << endl;
  CPersloss::handleFileError(*this, dmFileSource, 189);
  return false;
}

bool CDmFile::countFailed(const char* what, int count, int reportLine, int peloLine) {
  // A failed call's line says why, after the node's text.
  const std::string reason = count < 0 ? std::string("\n") + getFilePath() + ": " + fsErrorText(fsLastIoError()) : "";
  err_printf(DM_ERR_ASSERTION, ERR_CLASS_NOTIFY_ONLY, "DATM", dmFileSource, reportLine,
             "CDmFile::%s failed with return code 0x%x%s", what, static_cast<unsigned>(count), reason.c_str());
  CPersloss::handleFileError(*this, dmFileSource, peloLine);
  return false;
}

// A short write goes on with the rest: a disk that is full then says so.
int CDmFile::writeWhole(const char* buffer, unsigned len) {
  int count = write(buffer, len);
  if (count <= 0 || static_cast<unsigned>(count) >= len) return count;
  const int more = write(buffer + count, len - static_cast<unsigned>(count));
  return more < 0 ? more : count + more;
}

// countFailed names the host's reason of these reads itself.
bool CDmFile::readNrec(char* buffer, unsigned len) {
  int count = FsFile::read(buffer, len);
  return count == static_cast<int>(len) || countFailed("readNrec", count, 245, 248);
}

bool CDmFile::readNrec(CRecord& record) {
  int count = FsFile::read(record.getBufferPtr(), record.getLength());
  return count == static_cast<int>(record.getLength()) || countFailed("readNrec", count, 263, 265);
}

bool CDmFile::writeNrec(const char* buffer, unsigned len) {
  *dm_trc_g << "Initial length : " << len << endl;
  int count = writeWhole(buffer, len);
  *dm_trc_g << "length : " << len << "return code :" << count << endl;
  return count == static_cast<int>(len) || countFailed("writeNrec", count, 275, 277);
}

bool CDmFile::writeNrec(const CRecord& record) {
  int count = writeWhole(record.getBufferPtr(), record.getLength());
  return count == static_cast<int>(record.getLength()) || countFailed("writeNrec", count, 289, 291);
}

void dmFileNote(const char* what, const char* path, int code, const char* source, int line) {
  err_printf(DM_ERR_ASSERTION, ERR_CLASS_NOTIFY_ONLY, "DATM", source, line, "%s failed\n%s: %s", what, path,
             fsErrorText(code).c_str());
}

void dmFileLoss(const char* what, const char* path, int code, const char* source, int line) {
  dmFileNote(what, path, code, source, line);
  CPersloss::handleFileError(FsFileName(path), source, line);
}

bool dmFileFault(const char* what, const char* path, int code, const char* source, int line) {
  dmFileLoss(what, path, code, source, line);
  return false;
}

namespace {

void noteFault(const char* what, const char* path, int code, int line) {
  dmFileNote(what, path, code, dmFileSource, line);
}

}  // namespace

int CDmFile::read(char* buffer, unsigned nbytes) {
  const int n = FsFile::read(buffer, nbytes);
  if (n < 0) noteFault("CDmFile::read", getFilePath(), fsIoFailure(n), __LINE__);
  return n;
}

bool CDmFile::open(const char* name, unsigned option, int& error) {
  if (FsFile::open(name, option, error)) return true;
  if (error != FS_ENOENT) noteFault("CDmFile::open", name != nullptr ? name : "", error, __LINE__);
  return false;
}

long CDmFile::seek(long offset, SeekPosition position) {
  const long at = FsFile::seek(offset, position);
  if (at < 0 || (position == begin && at != offset))
    dmFileLoss("CDmFile::seek", getFilePath(), at < 0 ? static_cast<int>(at) : FS_EINVAL, dmFileSource, __LINE__);
  return at;
}

unsigned long CDmFile::getLength() const {
  t_stat st;
  const int rc = FSfstat(descriptor(), &st);
  if (rc == 1) return static_cast<unsigned long>(st.st_size);
  dmFileLoss("CDmFile::getLength", const_cast<CDmFile*>(this)->getFilePath(), rc, dmFileSource, __LINE__);
  return 0;
}

int CDmFile::readRecord(CRecord& record) { return read(record.getBufferPtr(), record.getLength()); }

int CDmFile::writeRecord(const CRecord& record) { return write(record.getBufferPtr(), record.getLength()); }

bool CDmFile::closeNrec() {
  const int rc = closeAfterWriting();
  return rc == FS_OK || dmFileFault("CDmFile::close", getFilePath(), rc, dmFileSource, __LINE__);
}

CDmFileWithCache::CDmFileWithCache() : endPos_m(buffer_m + bufferSize), writePos_m(buffer_m), filePos_m(-1) {}

bool CDmFileWithCache::openNrec(const char* name, unsigned option) {
  writePos_m = buffer_m;
  filePos_m = -1;
  return CDmFile::openNrec(name, option);
}

// A flush that fails is a fault its write reports itself (writeNrec).
void CDmFileWithCache::seek_fc(long pos) {
  if (pos == long(filePos_m) + long(buffered())) return;
  static_cast<void>(flush());
  filePos_m = static_cast<std::int32_t>(pos);
}

bool CDmFileWithCache::writeNrec(const char* buffer, unsigned long len) {
  if (len > bufferSize) {
    CError::NRecError(DM_ERR_RESOURCE,
                      ("Data size(" + std::to_string(len) + ") written to the cache is too big!" DM_ENDL).c_str(),
                      dmFileSource, 355);
    return false;
  }
  if (filePos_m < 0) filePos_m = 0;
  if (writePos_m + len >= endPos_m && !flush()) return false;
  std::memcpy(writePos_m, buffer, len);
  writePos_m += len;
  return true;
}

bool CDmFileWithCache::writeNrec(const CRecord& record) { return writeNrec(record.getBufferPtr(), record.getLength()); }

bool CDmFileWithCache::flush() {
  if (filePos_m < 0) return true;
  const unsigned n = static_cast<unsigned>(buffered());
  // A seek that fails is a fault seek reports itself: nothing is written then.
  if (seek(filePos_m, begin) != filePos_m) return false;
  writePos_m = buffer_m;
  filePos_m += static_cast<std::int32_t>(n);
  return CDmFile::writeNrec(buffer_m, n);
}

// A flush that fails is a fault its write reported; the file is closed all the same.
bool CDmFileWithCache::closeNrec() {
  const bool flushed = flush();
  filePos_m = -1;
  return CDmFile::closeNrec() && flushed;
}

namespace {

bool dirNameOk(const char* dirName) {
  if (dirName == nullptr) {
    UdroAssert("dirName!=0", dmFileSource, __LINE__);
    return false;
  }
  if (std::strlen(dirName) > DM_MAX_FILE_PATH_LEN) {
    UdroAssert("strlen(dirName)<=133", dmFileSource, __LINE__);
    return false;
  }
  return true;
}

// The loss's text is cut at 100 characters, which a container's path alone
// may fill: the host's reason is said whole in the record before it.
bool makeDirFailed(const char* dirName, int error) {
  noteFault("CDir::makeDir", dirName, error, __LINE__);
  // The host's reason follows the node's text on a line of its own.
  CPersloss::dmPelo((std::string("MakeDir(") + dirName + ") err:" + std::to_string(error) + DM_ENDL +
                     fsNamedErrorText(dirName, error) + DM_ENDL)
                        .c_str(),
                    dmFileSource, 433, C_FREE_TABLE, C_FREE_TABLE);
  return false;
}

}  // namespace

bool CDir::makeDir(const char* dirName) {
  if (!dirNameOk(dirName)) return false;
  int error = 0;
  return FsDirectory::makeDir(dirName, error) || makeDirFailed(dirName, error);
}

// A folder it could not make is logged ("NOT created", the host's reason)
// and is a fault as makeDir's: the run does not go on with a container that
// lacks it.
bool CDir::makeDirLogged(const char* dirName) {
  if (!dirNameOk(dirName)) return false;
  const std::string line = std::string("Directory ") + dirName;
  int error = 0;
  if (FsDirectory::makeDir(dirName, error)) {
    CError::fileLog((line + " created").c_str(), dmFileSource, __LINE__);
    return true;
  }
  CError::fileLog((line + " NOT created" + DM_ENDL + fsNamedErrorText(dirName, error)).c_str(), dmFileSource,
                  __LINE__);
  return makeDirFailed(dirName, error);
}

bool CDir::open(const char* dirName, bool recursive) {
  if (FsDirectory::open(dirName, recursive)) return true;
  // Not being there is an answer, not a failure: a container may lack a folder.
  if (!fsSaysAbsent(error())) dmFileLoss("CDir::open", dirName, error(), dmFileSource, __LINE__);
  return false;
}

bool CDir::read(FsFileName& fileName) {
  if (FsDirectory::read(fileName)) return true;
  if (error() != 0) dmFileLoss("CDir::read", errorPath().c_str(), error(), dmFileSource, __LINE__);
  return false;
}

int CDir::hasFiles(const char* dirName, bool recursive) {
  int error = 0;
  const bool has = FsDirectory::hasFiles(dirName, recursive, error);
  if (error == 0 || fsSaysAbsent(error)) return has ? 1 : 0;
  dmFileLoss("CDir::hasFiles", dirName, error, dmFileSource, __LINE__);
  return -1;
}

namespace {

// A look's answer as the database takes it: 1 or 0 as found, -1 for a look
// the host refused, reported as a fault.
int looked(bool yes, int code, const char* what, const char* path, int line) {
  if (code == 1 || fsSaysAbsent(code)) return yes ? 1 : 0;
  dmFileLoss(what, path, code, dmFileSource, line);
  return -1;
}

}  // namespace

int CDir::exist(const char* dirName) {
  int error = 0;
  const bool there = FsDirectory::exist(dirName, error);
  return looked(there, error, "CDir::exist", dirName, __LINE__);
}

int CDir::lastIsDirectory(const char* path) const {
  int error = 0;
  const bool directory = FsDirectory::lastIsDirectory(path, error);
  return looked(directory, error, "CDir::lastIsDirectory", path, __LINE__);
}

int CDmFile::exist(const char* path) {
  int error = 0;
  const bool there = FsFile::exist(path, error);
  return looked(there, error, "CDmFile::exist", path, __LINE__);
}

int CDmFile::isRegular(const char* path, unsigned long& size) {
  size = 0;
  int error = 0;
  const bool regular = FsFile::isRegular(path, error);
  const int answer = looked(regular, error, "CDmFile::isRegular", path, __LINE__);
  if (answer != 1) return answer;
  size = FsFile::getLength(path, error);
  return looked(true, error, "CDmFile::getLength", path, __LINE__);
}

bool CDir::clean(const char* dirName, bool recursive) {
  int error = 0;
  if (FsDirectory::clean(dirName, recursive, error)) return true;
  return dmFileFault("CDir::clean", dirName, error, dmFileSource, __LINE__);
}
