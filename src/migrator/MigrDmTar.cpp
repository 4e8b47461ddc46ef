#include "migrator/MigrDmTar.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "migrator/MigrFSProxy.h"
#include "migrator/MigrUtility.h"
#include "migrator/tarCtxt.h"
#include "migrator/tarExtHdr.h"
#include "migrator/tarHost.h"
#include "migrator/tarUntarCtxt.h"
#include "migrator/tarUtils.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/fsapi/fsapi.h"
#include "platform/nodecls/udro_assert.h"

namespace {

constexpr int done = 0;
constexpr int failed = 1;
const char* const containerMark = "dm";
const char* const backupChecksum = "dm/BU_EOT_CHECKSUM_FILE";
const char* const keyPrefix = "key";
constexpr int archivePiece = 64 * RECORDSIZE;
const char* const truncatedText = "archive truncated";

// Which container the engine took would depend on the host's directory
// order: the archive is refused, naming both.
std::string twoContainers(const std::string& baseDir, std::vector<std::string> containers) {
  for (std::string& dir : containers) {
    dir.erase(0, std::min(dir.size(), baseDir.size()));
    while (!dir.empty() && dir.front() == '/') dir.erase(0, 1);
    if (dir.empty()) dir = ".";
  }
  std::sort(containers.begin(), containers.end());
  return "two database containers in the archive: " + containers[0] + " and " + containers[1];
}

unsigned long long recordsOf(unsigned long long bytes) { return (bytes + RECORDSIZE - 1) / RECORDSIZE; }

bool isKeyEntry(const std::string& name) {
  std::string base = name;
  while (!base.empty() && base.back() == '/') base.pop_back();
  const std::size_t slash = base.rfind('/');
  if (slash != std::string::npos) base.erase(0, slash + 1);
  return base.compare(0, std::strlen(keyPrefix), keyPrefix) == 0;
}

// Hands an archive's records to the reader, less the key entries: their
// header, the extended headers in front of it and their data records. The
// sizes are read as the reader reads them, so both walk the same records;
// whatever this filter does not understand goes to the reader to refuse.
class KeyEntryFilter {
 public:
  // names, when given, receives the name of every entry, left out or not.
  KeyEntryFilter(C_untarCtxt& reader, std::vector<std::string>* names) : reader_m(reader), names_m(names) {}

  // 0, or the reader's failure.
  int take(const char* record) {
    if (ended_m) return pass(record, RECORDSIZE);
    if (skipLeft_m > 0) {
      --skipLeft_m;
      return 0;
    }
    if (passLeft_m > 0) {
      --passLeft_m;
      return pass(record, RECORDSIZE);
    }
    if (ext_m.collecting()) {
      held_m.append(record, RECORDSIZE);
      return ext_m.addRecord(record) == 0 ? 0 : release();
    }
    return header(record);
  }
  // The bytes of a last, incomplete record.
  int takeRest(const char* data, int size) { return skipLeft_m > 0 ? 0 : passHeldAnd(data, size); }
  // The archive ended inside a left-out entry.
  bool endsInsideSkipped() const { return skipLeft_m > 0; }

 private:
  int header(const char* record) {
    switch (C_tarHdr::checkHdr(record)) {
      case C_tarHdr::HDR_VALID: break;
      case C_tarHdr::HEADER_FAILURE: return release(record);
      default: return passHeldAnd(record, RECORDSIZE);  // the reader reads on after an end record
    }
    const char type = record[TarHdr::TYPEFLAG_OFF];
    const long size = C_tarUtils::convertFromOctal(TarHdr::LONG_FIELD, record + TarHdr::SIZE_OFF);
    if (C_tarExtHdr::isExtType(type)) {
      held_m.append(record, RECORDSIZE);
      if (size >= 0 && ext_m.begin(type, static_cast<unsigned long long>(size), C_tarHdr::entryName(record))) return 0;
      return release();
    }
    T_tarEntry entry;
    entry.name = C_tarHdr::entryName(record);
    entry.typeflag = type;
    bool sizeGiven = false;
    ext_m.applyTo(entry, sizeGiven);
    if (!sizeGiven) {
      if (size < 0) return release(record);
      entry.size = static_cast<unsigned long long>(size);
    }
    const unsigned long long records = C_tarHdr::isDirEntry(entry) ? 0 : recordsOf(entry.size);
    if (names_m != nullptr) names_m->push_back(entry.name);
    if (isKeyEntry(entry.name)) {
      held_m.clear();
      skipLeft_m = records;
      return 0;
    }
    passLeft_m = records;
    return passHeldAnd(record, RECORDSIZE);
  }

  // From here on the reader sees everything as it is.
  int release(const char* record = nullptr) {
    ended_m = true;
    return record != nullptr ? passHeldAnd(record, RECORDSIZE) : passHeldAnd(nullptr, 0);
  }
  int passHeldAnd(const char* data, int size) {
    if (!held_m.empty()) {
      const std::string held = std::move(held_m);
      held_m.clear();
      if (int rc = pass(held.data(), static_cast<int>(held.size()))) return rc;
    }
    return size > 0 ? pass(data, size) : 0;
  }
  int pass(const char* data, int size) {
    const int rc = reader_m.writeUntar(data, size);
    return rc < 0 ? rc : 0;
  }

  C_untarCtxt& reader_m;
  std::vector<std::string>* names_m;
  C_tarExtHdr ext_m;
  std::string held_m;  // extended headers waiting for their entry
  unsigned long long passLeft_m = 0;
  unsigned long long skipLeft_m = 0;
  bool ended_m = false;
};

// The archive's records through the filter: 0, the reader's failure, or the
// host's code of a read that failed; FS_EIO for an end that comes before
// the size the open saw (the archive shrank while read, or the host lost its
// end), which is no truncated archive.
int filterArchive(int archiveFd, KeyEntryFilter& filter) {
  t_stat st{};
  if (const int looked = FSfstat(archiveFd, &st); looked != FS_OK) return looked;
  std::vector<char> piece(archivePiece);
  int kept = 0;  // bytes of an incomplete record at the start of piece
  long long total = 0;
  for (;;) {
    const int n = FSread(archiveFd, piece.data() + kept, archivePiece - kept);
    if (n < 0) return fsIoFailure(n);
    if (n == 0 && total < st.st_size) return FS_EIO;
    total += n;
    if (n == 0) return kept > 0 ? filter.takeRest(piece.data(), kept) : 0;
    const int have = kept + n;
    const int whole = have - have % RECORDSIZE;
    for (int at = 0; at < whole; at += RECORDSIZE) {
      if (int rc = filter.take(piece.data() + at)) return rc;
    }
    kept = have - whole;
    std::memmove(piece.data(), piece.data() + whole, static_cast<std::size_t>(kept));
  }
}

// Why the unpack failed: the entry and the reason, or the archive's fault;
// hostCode the host's code where it refused a call (0 for a refusal of the
// reader's rules, an archive that is not there or not a regular file).
std::string untarWithoutKeys(const std::string& archive, C_untarCtxt& reader, std::vector<std::string>* names,
                             int& hostCode) {
  std::string unreadable;
  bool opened = false;
  hostCode = 0;
  const int archiveFd = C_untarCtxt::openArchive(archive.c_str(), unreadable, opened);
  if (archiveFd < 0) {
    if (archiveFd != FS_ENOENT) hostCode = archiveFd;
    return unreadable;
  }
  KeyEntryFilter filter(reader, names);
  int rc = reader.startUntar();
  if (rc == 0) rc = filterArchive(archiveFd, filter);
  fsCloseAfterReading(archiveFd);
  std::string name;
  if (rc == 0 && (filter.endsInsideSkipped() || reader.endsInsideEntry(name) || !reader.endedWithEndRecord()))
    return truncatedText;
  if (rc == 0) return "";
  // Without a failure of the reader's, the archive's own read failed: named with the host's reason.
  hostCode = reader.failure().empty() ? rc : reader.hostCode();
  return reader.failure().empty() ? archive + ": " + fsErrorText(rc) : reader.failure();
}

}  // namespace

int MigrDmTar::extractFromTar(const std::string& archive, const std::string& baseDir, std::string& container) {
  failure_m.clear();
  failureCode_m = 0;
  C_untarCtxt reader(baseDir.c_str());
  reader.refuseNamesLongerThan(TarHdr::MAX_NAME);
  if (reader.untarDirect(archive.c_str()) != 0) return fail(reader.failure());
  if (!reader.endedWithEndRecord()) return fail(truncatedText);
  MigrFSProxy* proxy = MigrFSProxy::instance();
  std::vector<std::string> containers;
  // A search cut short by a directory it could not read finds no container: the host's reason ends it.
  if (const int rc = proxy->findDirectories(baseDir, containerMark, 2, containers))
    return fail(baseDir + ": " + fsErrorText(rc));
  if (containers.empty()) return fail("no \"dm\" directory in the archive");
  if (containers.size() > 1) return fail(twoContainers(baseDir, containers));
  container = containers.front();
  std::string checksum;
  MigrUtility::appendPath(container, backupChecksum, checksum);
  if (proxy->fileExist(checksum)) {
    // The backup's checksum must not go into the migrated container.
    if (const int rc = proxy->deleteFile(checksum); rc != FS_OK && rc != FS_ENOENT)
      return fail(checksum + ": " + fsErrorText(rc));
  }
  return done;
}

int MigrDmTar::extractFromTarFile(const std::string& archive, const std::string& directory,
                                  std::vector<std::string>* entries) {
  UDRO_PRECONDITION(!archive.empty());
  failure_m.clear();
  failureCode_m = 0;
  if (entries != nullptr) entries->clear();
  C_untarCtxt reader(directory.c_str());
  int hostCode = 0;
  const std::string why = untarWithoutKeys(archive, reader, entries, hostCode);
  reader.finishUntar();
  return why.empty() ? done : fail(why, hostCode);
}

int MigrDmTar::fail(const std::string& why, int hostCode) {
  failure_m = why;
  failureCode_m = hostCode;
  return failed;
}

int MigrDmTar::createDmTar(const FsTarget& target, const std::string& archive, const std::string& directory,
                           const FsStillWanted& stillWanted) {
  UDRO_PRECONDITION(!archive.empty());
  C_tarCtxt writer(directory.c_str());
  writer.refuseOtherKinds();
  failure_m.clear();
  failureCode_m = 0;
  if (writer.tarDirect(target, archive, stillWanted) != 0) return fail(writer.failure());
  return done;
}

int MigrDmTar::createDmTar(const std::string& archive, const std::string& directory) {
  UDRO_PRECONDITION(!archive.empty());
  C_tarCtxt writer(directory.c_str());
  failure_m.clear();
  failureCode_m = 0;
  if (writer.tarDirect(archive.c_str()) != 0) return fail(writer.failure());
  return done;
}
