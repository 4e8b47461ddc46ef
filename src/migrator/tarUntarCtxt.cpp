/*
 * Extracts a tar archive into a base directory as a record-driven state machine. untarFile opens
 * the archive and startUntar checks or creates the base and opens the target tree. readArchive
 * then feeds pieces to writeUntar, which assembles 512-byte records in recBuf or passes whole data
 * records straight to the open file. processRecordBuffer sends each record to the extended-header
 * collector, to the discarding of a link's data, to the open file, or through checkHdr to
 * processHeader and beginEntry, which opens the next entry. Failures set failure_m and hostCode_m,
 * and finishUntar must run before destruction.
 */
#include "migrator/tarUntarCtxt.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "migrator/tarUtils.h"
#include "platform/common/run_stop.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/fsapi/fsapi.h"
#include "platform/nodecls/udro_assert.h"
#include "platform/trace/Ostream.h"

using namespace TarHdr;

// The messages that differ between untarDirect and untarSimple.
struct C_untarCtxt::T_untarTexts {
  // Logged before the name when the archive is absent, is a directory, or lies below a
  // non-directory.
  const char* notValid;
  // Logged before the host's code when opening an archive that was found fails.
  const char* error;
};

namespace {

// Archive bytes are read in pieces of whole records; more than two records
// at a time spares calls without changing what is extracted.
constexpr int ARCHIVE_PIECE = 128 * RECORDSIZE;
constexpr unsigned BASE_DIR_MODE = 0755;
// The mode of a directory whose header mode field does not decode.
constexpr unsigned DEFAULT_DIR_MODE = 0755;
// The failure text when the input stops while an entry still expects records.
const char* const truncatedText = "archive truncated";

}  // namespace

// The controller is created once, on first use, and is shared by the new and delete of every
// context.
MemMngt::AllocatorCtrl& C_untarCtxt::memManager() {
  static MemMngt::AllocatorCtrl& ctrl = TarAlloc::newController();
  return ctrl;
}

void* C_untarCtxt::operator new(std::size_t size) noexcept { return TarAlloc::allocate(memManager(), size); }
void C_untarCtxt::operator delete(void* block) noexcept { TarAlloc::release(memManager(), block); }
void C_untarCtxt::setAllocator(MemMngt::Allocator* allocator) { TarAlloc::install(memManager(), allocator); }

// An empty base becomes "./" in initialize.
C_untarCtxt::C_untarCtxt() { initialize(""); }

C_untarCtxt::C_untarCtxt(const char* baseDirP) { initialize(baseDirP); }

// finishUntar must have run, which untarFile does on every path.
C_untarCtxt::~C_untarCtxt() { UDRO_PRECONDITION(untarState_m == untarClosed_e); }

void C_untarCtxt::initialize(const char* baseDirP) {
  std::string base = baseDirP != nullptr ? baseDirP : "";
  // For example, "/" loses its slash but, being root, becomes "/" again. "" becomes "./" and
  // "dir//" becomes "dir/".
  bool root = !base.empty() && base[0] == '/';
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (base.empty() && !root) base = '.';
  baseDir = base + "/";
  untarState_m = untarIdle_e;
  currentDirName.clear();
  recBufOffset = 0;
  closeFile();
  extHdr_m.clear();
  discardLeft_m = 0;
  failure_m.clear();
  hostCode_m = 0;
  endRecordLast_m = false;
}

int C_untarCtxt::untarDirect(const char* tarFileName) {
  static const T_untarTexts texts = {"ERROR - C_untarCtxt::untarDirect: not a valid file ",
                                     "ERROR - C_untarCtxt::untarDirect: error "};
  return untarFile(tarFileName, texts);
}

int C_untarCtxt::untarSimple(const char* tarFileName) {
  static const T_untarTexts texts = {"ERROR - C_untarCtxt::untarSimple: not a valid file ",
                                     "ERROR - C_untarCtxt::untarSimple: error "};
  return untarFile(tarFileName, texts);
}

int C_untarCtxt::openArchive(const char* tarFileName, std::string& failure, bool& opened) {
  opened = false;
  bool isDir = false;
  const int looked = fsHostStatIsDir(fsHostPath(tarFileName), isDir);
  // One not there is no readable file; a look the host refused says why.
  const bool absent = looked == -ENOENT || looked == -ENOTDIR || (looked == 0 && isDir);
  // A missing path or a directory returns FS_ENOENT with opened false. Any other failed look
  // returns the host's node code.
  if (looked != 0 || isDir) {
    failure = std::string(tarFileName) + ": " + (absent ? std::string("not a readable file") : fsErrorText(looked));
    return absent ? FS_ENOENT : fsNodeCode(looked);
  }
  opened = true;
  const int archiveFd = FSopen(tarFileName, FS_O_RDONLY | FS_O_REGULAR, 0);
  if (archiveFd < 0) failure = std::string(tarFileName) + ": " + fsErrorText(archiveFd);
  return archiveFd;
}

int C_untarCtxt::untarFile(const char* tarFileName, const T_untarTexts& texts) {
  bool opened = false;
  const int archiveFd = openArchive(tarFileName, failure_m, opened);
  if (archiveFd < 0) {
    // FS_ENOENT here means the archive itself is missing or unusable, so no host code is reported.
    hostCode_m = archiveFd == FS_ENOENT ? 0 : archiveFd;
    if (opened) {
      tar::out << texts.error << archiveFd << " opening file " << tarFileName << endl;
    } else {
      tar::out << texts.notValid << tarFileName << endl;
    }
    // This is also called on failure, which leaves the context closed for the destructor.
    finishUntar();
    return UNTAR_NO_ARCHIVE;
  }
  int result = startUntar();
  if (result == 0) result = readArchive(archiveFd);
  std::string name;
  // Reading every piece without error still fails when the stream stopped inside file data, link
  // data or an extended header.
  if (result == 0 && endsInsideEntry(name)) {
    tar::out << "ERROR - C_untarCtxt::untarDirect: archive ends inside " << name.c_str() << endl;
    failure_m = truncatedText;
    result = UNTAR_TRUNCATED;
  }
  fsCloseAfterReading(archiveFd);
  finishUntar();
  return result;
}

// Returns 0 at end of input, the negative read code, or the first negative result of writeUntar,
// which otherwise returns the whole piece length.
int C_untarCtxt::readArchive(int archiveFd) {
  std::unique_ptr<char[]> piece(new char[ARCHIVE_PIECE]);
  for (;;) {
    // A run asked to stop unpacks no more, as if a write had failed.
    if (run_stop_pending() != 0) {
      failure_m = "archive: " + fsErrorText(-EINTR);
      return -EINTR;
    }
    int n = FSread(archiveFd, piece.get(), ARCHIVE_PIECE);
    // The code is recorded for the operator, and n is still returned as it is.
    if (n < 0) hostFailure("archive", fsIoFailure(n));
    if (n <= 0) return n;
    int rc = writeUntar(piece.get(), n);
    if (rc != n) return rc;
  }
}

// A missing base is created with mode 0755, its missing parents with 0777.
int C_untarCtxt::startUntar() {
  t_stat st;
  const int looked = FSstat(baseDir.c_str(), &st);
  // A base the host would not show is no missing one: nothing is made over it.
  if (looked != 1 && looked != FS_ENOENT) {
    hostFailure(baseDir, looked);
    return UNTAR_BAD_BASE;
  }
  if (looked != 1) {
    if (FSmkdir(baseDir.c_str(), BASE_DIR_MODE) < 0) {
      // The trailing '/' added by initialize is removed before the parent part is taken.
      std::string parents = fsDirPart(baseDir.substr(0, baseDir.size() - 1));
      int rc = C_tarUtils::makeDirectories(parents.c_str());
      if (rc < 0) {
        tar::out << "ERROR - C_untarCtxt::startUntar: error " << rc << " in creating " << baseDir.c_str() << endl;
        hostFailure(baseDir, rc);
        return UNTAR_NO_ARCHIVE;
      }
      // A base the host refuses to make is named with its own reason, not the look's after it.
      if (const int made = FSmkdir(baseDir.c_str(), BASE_DIR_MODE); made < 0 && made != FS_EEXIST) {
        hostFailure(baseDir, made);
        return UNTAR_NO_ARCHIVE;
      }
    }
    if (const int made = FSstat(baseDir.c_str(), &st); made != 1) {
      hostFailure(baseDir, made);
      return UNTAR_BAD_BASE;
    }
  }
  if (!C_tarUtils::isDir(st.st_mode)) {
    failure_m = baseDir + ": " + fsErrorText(FS_ENOTDIR);
    return UNTAR_BAD_BASE;
  }
  // The base the host would not open says why, as a look at it does.
  if (const int opened = target_m.open(baseDir)) {
    hostFailure(baseDir, opened);
    return UNTAR_BAD_BASE;
  }
  // The per-run state is reset only after the target opened, and the started state is what lets
  // writeUntar accept data.
  recBufOffset = 0;
  extHdr_m.clear();
  discardLeft_m = 0;
  failure_m.clear();
  hostCode_m = 0;
  endRecordLast_m = false;
  untarState_m = untarStarted_e;
  return 0;
}

int C_untarCtxt::writeUntar(const char* bufP, int bufSize) {
  if (untarState_m == untarIdle_e || untarState_m == untarClosed_e) return UNTAR_NOT_STARTED;
  int pos = 0;
  while (pos < bufSize) {
    // For example, with a 65536-byte buffer, no partial record and 1000 bytes left in the file,
    // writeDataRecords consumes 1024 bytes and closes the file. The rest goes through recBuf one
    // record at a time.
    if (recBufOffset == 0 && curFileToCtxt.bFileOpen && bufSize - pos >= RECORDSIZE) {
      int rc = writeDataRecords(bufP + pos, (bufSize - pos) / RECORDSIZE);
      if (rc < 0) return rc;
      pos += rc;
      continue;
    }
    // n is the smaller of the room left in recBuf and the bytes left in the buffer, so a partial
    // record waits in recBuf for the next call.
    int n = RECORDSIZE - recBufOffset < bufSize - pos ? RECORDSIZE - recBufOffset : bufSize - pos;
    std::memcpy(recBuf + recBufOffset, bufP + pos, static_cast<std::size_t>(n));
    recBufOffset += n;
    pos += n;
    if (recBufOffset == RECORDSIZE) {
      recBufOffset = 0;
      int rc = processRecordBuffer();
      if (rc < 0) return rc;
    }
  }
  return bufSize;
}

// A file still expecting data is abandoned by closeFile because its fsizeleft is above zero.
int C_untarCtxt::finishUntar() {
  closeFile();
  target_m.close();
  extHdr_m.clear();
  discardLeft_m = 0;
  recBufOffset = 0;
  untarState_m = untarClosed_e;
  return 0;
}

// Open file data is checked first, then link data being discarded, then an extended header not yet
// applied.
bool C_untarCtxt::endsInsideEntry(std::string& name) const {
  if (curFileToCtxt.bFileOpen && curFileToCtxt.fsizeleft > 0) {
    name = curFileToCtxt.filename;
  } else if (discardLeft_m > 0) {
    name = discardName_m;
  } else if (extHdr_m.pending()) {
    name = extHdr_m.headerName();
  } else {
    return false;
  }
  return true;
}

int C_untarCtxt::processRecordBuffer() {
  // The order matters: a record belongs first to an extended header being collected, then to
  // discarded link data, then to the open file, and only otherwise is it a header.
  if (extHdr_m.collecting()) {
    if (extHdr_m.addRecord(recBuf) == 0) return 0;
    tar::out << "ERROR - C_untarCtxt::processRecordBuffer: malformed extended header "
             << extHdr_m.headerName().c_str() << endl;
    return headerFailure(extHdr_m.headerName(), "malformed extended header");
  }
  if (discardLeft_m > 0) {
    // For example, link data of 700 bytes takes two records, 512 and then 188.
    discardLeft_m -= discardLeft_m < RECORDSIZE ? discardLeft_m : RECORDSIZE;
    return 0;
  }
  if (curFileToCtxt.bFileOpen) {
    unsigned long long left = curFileToCtxt.fsizeleft;
    // The last record writes only the remaining bytes, so its NUL padding never reaches the file.
    return writeRecordToFile(recBuf, static_cast<std::size_t>(left < RECORDSIZE ? left : RECORDSIZE));
  }
  switch (C_tarHdr::checkHdr(recBuf)) {
    case C_tarHdr::END_OF_TAR:
      // Later records are still processed, and endRecordLast_m stays true through zero records
      // until a valid header clears it.
      untarState_m = untarEnded1_e;
      endRecordLast_m = true;
      return 0;
    case C_tarHdr::ZERO_RECORD:
      return 0;
    case C_tarHdr::HEADER_FAILURE:
      return headerFailure("archive", "damaged header (checksum)");
    default:
      endRecordLast_m = false;
      return processHeader();
  }
}

int C_untarCtxt::processHeader() {
  char type = recBuf[TYPEFLAG_OFF];
  std::string name = C_tarHdr::entryName(recBuf);
  // Sparse and multi-volume entries would come out as garbled data.
  if (type == 'S' || type == 'M') {
    tar::out << "ERROR - C_untarCtxt::processRecordBuffer: unsupported entry type " << type << " of "
             << name.c_str() << endl;
    return headerFailure(name, "unsupported entry type (sparse or multi-volume)");
  }
  // A negative value means the field did not decode.
  long size = C_tarUtils::convertFromOctal(LONG_FIELD, recBuf + SIZE_OFF);
  if (C_tarExtHdr::isExtType(type)) {
    // The extended header collects its data records, and its values wait in extHdr_m for the next
    // ordinary header.
    if (size >= 0 && extHdr_m.begin(type, static_cast<unsigned long long>(size), name)) return 0;
    tar::out << "ERROR - C_untarCtxt::processRecordBuffer: refused extended header " << name.c_str() << endl;
    return headerFailure(name, "refused extended header");
  }
  T_tarEntry entry;
  entry.name = name;
  entry.linkName = C_tarHdr::fieldText(recBuf, LINKNAME_OFF, LINKNAME_LEN);
  entry.typeflag = type;
  long mode = C_tarUtils::convertFromOctal(SHORT_FIELD, recBuf + MODE_OFF);
  // An undecodable mode falls back to DEFAULT_DIR_MODE for every entry type.
  entry.mode = mode < 0 ? DEFAULT_DIR_MODE : static_cast<unsigned>(mode);
  bool sizeGiven = false;
  // Values from a pending extended header override the fields. sizeGiven tells whether one
  // supplied the size.
  extHdr_m.applyTo(entry, sizeGiven);
  if (C_tarHdr::isDirEntry(entry)) {
    entry.size = 0;  // a directory has no data, whatever the field says
  } else if (!sizeGiven) {
    // A bad size field stops extraction only when no extended header supplied the size.
    if (size < 0) {
      tar::out << "ERROR - C_untarCtxt::processRecordBuffer: bad size field of " << entry.name.c_str() << endl;
      return headerFailure(entry.name, "bad size field");
    }
    entry.size = static_cast<unsigned long long>(size);
  }
  return beginEntry(entry);
}

int C_untarCtxt::beginEntry(const T_tarEntry& entry) {
  unsigned char isDir;
  std::string why;
  // A stop point per entry: a run asked to stop writes no further entry.
  if (run_stop_pending() != 0) {
    failure_m = entry.name + ": " + fsErrorText(-EINTR);
    return -EINTR;
  }
  // Checked before anything is created, so an over-long entry leaves no trace in the target.
  if (nameTooLong(entry)) return UNTAR_HDR_FAILURE;
  int rc = C_tarHdr::createFileForHdr(target_m, entry, curFileToCtxt.file, isDir, &why, &hostCode_m);
  if (rc == C_tarHdr::UNSAFE_NAME) return headerFailure(entry.name, why.c_str());
  if (rc != 0) {
    tar::out << "ERROR - C_untarCtxt::processRecordBuffer: error in creating file from header" << endl;
    failure_m = entry.name + ": " + why;
    return UNTAR_APPLY_FAILED;
  }
  if (isDir) return 0;
  // A link's data records, if any, belong to no file.
  bool link = entry.typeflag == '1' || entry.typeflag == '2';
  if (link && entry.size > 0) {
    discardLeft_m = entry.size;
    discardName_m = entry.name;
  }
  if (curFileToCtxt.file.isOpen()) {
    curFileToCtxt.filename = entry.name;
    curFileToCtxt.bFileOpen = true;
    curFileToCtxt.fsizeleft = link ? 0 : entry.size;
    // A file of size 0 has no data records, so it is finished at once.
    if (curFileToCtxt.fsizeleft == 0) return closeFile();
  }
  return 0;
}

bool C_untarCtxt::nameTooLong(const T_tarEntry& entry) {
  std::string rel;
  // A limit of 0 disables the check. A name that fails normalisation is left to createFileForHdr
  // to refuse as unsafe.
  if (nameLimit_m == 0 || !C_tarHdr::normaliseName(entry.name, rel)) return false;
  // A directory is measured with its trailing '/'. For example, a 99-character directory path
  // counts 100 and exceeds a limit of 99.
  if (C_tarHdr::isDirEntry(entry)) rel += '/';
  if (rel.size() <= nameLimit_m) return false;
  tar::out << "ERROR - C_untarCtxt::processRecordBuffer: HEADER_FAILURE" << endl;
  failure_m = "path longer than the " + std::to_string(nameLimit_m) + " characters an archive name holds: " + rel;
  return true;
}

int C_untarCtxt::headerFailure(const std::string& name, const char* why) {
  tar::out << "ERROR - C_untarCtxt::processRecordBuffer: HEADER_FAILURE" << endl;
  failure_m = name + ": " + why;
  // The archive, not the host, is at fault, so no host code is reported.
  hostCode_m = 0;
  return UNTAR_HDR_FAILURE;
}

void C_untarCtxt::hostFailure(const std::string& name, int code) {
  failure_m = name + ": " + fsErrorText(code);
  hostCode_m = code;
}

// Whole records of file data straight from the caller's buffer.
int C_untarCtxt::writeDataRecords(const char* data, int records) {
  unsigned long long left = curFileToCtxt.fsizeleft;
  // For example, with 1000 bytes left, needed is (1000 + 511) / 512 = 2. Of 128 records offered,
  // 1000 bytes are written and 1024 are reported consumed, padding included.
  unsigned long long needed = (left + RECORDSIZE - 1) / RECORDSIZE;
  if (static_cast<unsigned long long>(records) > needed) records = static_cast<int>(needed);
  unsigned long long bytes = static_cast<unsigned long long>(records) * RECORDSIZE;
  int rc = writeRecordToFile(data, static_cast<std::size_t>(left < bytes ? left : bytes));
  return rc < 0 ? rc : records * RECORDSIZE;
}

int C_untarCtxt::writeRecordToFile(const char* data, std::size_t count) {
  long written = curFileToCtxt.file.write(data, count);
  if (written != static_cast<long>(count)) {
    tar::out << "ERROR - C_untarCtxt::writeRecordToFile: error " << written << " writing in file" << endl;
    tar::out << "ERROR - C_untarCtxt::processRecordBuffer: error in writing record in file" << endl;
    failure_m = curFileToCtxt.filename + ": " + fsErrorText(written);
    // A write that stopped early without an error is the host's all the same.
    hostCode_m = written < 0 ? static_cast<int>(written) : -EIO;
    // The partial file is abandoned before closeFile, which then finds fsizeleft above zero and
    // abandons it again rather than finishing it.
    curFileToCtxt.file.abandon();
    closeFile();
    return UNTAR_WRITE_FAILED;
  }
  curFileToCtxt.fsizeleft -= count;
  // The write that brings fsizeleft to zero finishes the file through closeFile.
  return curFileToCtxt.fsizeleft == 0 ? closeFile() : 0;
}

int C_untarCtxt::closeFile() {
  int rc = 0;
  // A file is finished only when all its data arrived. Otherwise it is abandoned, and a finish
  // error is reported with the host's code.
  if (curFileToCtxt.fsizeleft == 0) {
    rc = curFileToCtxt.file.finish();
  } else {
    curFileToCtxt.file.abandon();
  }
  if (rc != 0) {
    tar::out << "ERROR - C_untarCtxt::processRecordBuffer: error in writing record in file" << endl;
    hostFailure(curFileToCtxt.filename, rc);
  }
  curFileToCtxt.bFileOpen = false;
  curFileToCtxt.fsizeleft = 0;
  return rc != 0 ? UNTAR_WRITE_FAILED : 0;
}
