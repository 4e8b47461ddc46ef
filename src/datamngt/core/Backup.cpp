/*
 * Copies the protected table files into a backup zone and restores them from it. The zone is
 * reached only through read and write callbacks taking inclusive start and end addresses, by
 * default files under "dmbu/". Byte 0 holds the magic byte, byte 1 a byte-sum checksum, sizesAt up
 * to dataAt - 1 the 16-bit sizes of the stored files, and the files' bytes follow back to back
 * from dataAt, with a retry byte apart at retryAddress. init must run before backup or restore, as
 * it sets the controller and the callbacks.
 */
#include "datamngt/core/Backup.h"

#include <algorithm>
#include <cstring>

#include "datamngt/core/Controller.h"
#include "datamngt/core/Disk.h"
#include "datamngt/core/DmFile.h"
#include "datamngt/core/FileTable.h"
#include "datamngt/core/TableFileFormat.h"
#include "datamngt/core/TableName.h"
#include "datamngt/error/DmTrace.h"
#include "datamngt/error/Error.h"
#include "platform/fshost/fs_codes.h"
#include "platform/fshost/fs_error_text.h"
#include "datamngt/persloss/DmPersloss.h"
#include "platform/fsapi/File.h"
#include "platform/trace/Ostream.h"

namespace {

const char backupSource[] = "src/DATAMNGT/sources/core/Backup";
const char backupDirectory[] = "dmbu/";
const char dataFileName[] = "dmbu/backup.data";
const char retryFileName[] = "dmbu/retry.flag";
// The stored data must end below this address, so file bytes never reach the retry byte.
constexpr int retryAddress = 0xFFFF;
constexpr int checksumAt = 1;
constexpr int sizesAt = 2;
constexpr int dataAt = 258;
constexpr unsigned pieceSize = 256;
// Written at byte 0 to mark the zone cleared; with the disk callbacks it removes both files
// instead.
constexpr std::uint8_t clearedByte = 0xFF;
constexpr int fileSystemError = static_cast<int>(DM_ERR_FILE_SYSTEM);
// The file system's code for a missing file, compared with the error as unsigned.
constexpr unsigned fileNotFound = static_cast<unsigned>(-2);

void traceLine(const std::string& text) { *dm_trc_g << text.c_str() << endl; }

std::uint8_t byteSum(std::uint8_t old, const void* bytes, std::size_t size) {
  return CBackup::calcNewSC(old, static_cast<const char*>(bytes), static_cast<int>(size));
}

// The table-file header of one stored file: layout inside the file, magic
// number and header sum.
bool storedHeaderValid(const unsigned char* file, unsigned long size) {
  // Offsets follow the table format: name at 16, end of the descriptors at 4, magic number at 8
  // and header sum at 12; the descriptor area must be whole descriptors within the allowed count
  // and within the stored size.
  if (size < DM_HEADER_SIZE || !dm_storedTableNameValid(reinterpret_cast<const char*>(file + 16))) return false;
  const std::uint32_t first = dm_getBE32(file + 4);
  const bool layout = first >= DM_HEADER_SIZE && (first - DM_HEADER_SIZE) % DM_DESCRIPTOR_SIZE == 0 &&
                      (first - DM_HEADER_SIZE) / DM_DESCRIPTOR_SIZE >= DM_MIN_DESCRIPTORS &&
                      (first - DM_HEADER_SIZE) / DM_DESCRIPTOR_SIZE <= DM_MAX_DESCRIPTORS && first <= size;
  return layout && dm_getBE32(file + 8) == DM_MAGIC_NUMBER && dm_getBE32(file + 12) == dm_headerSum(file, first);
}

// Both wrappers return what the callbacks return, 0 meaning success.
[[nodiscard]] int zoneRead(int start, int end, void* buffer) {
  return CBackup::callbackReadBUzone_m(start, end, buffer);
}
[[nodiscard]] int zoneWrite(int start, int end, const void* buffer) {
  return CBackup::callbackWriteBUzone_m(start, end, const_cast<void*>(buffer));
}

}  // namespace

T_DM_RW_BUzone CBackup::callbackWriteBUzone_m = nullptr;
T_DM_RW_BUzone CBackup::callbackReadBUzone_m = nullptr;
T_BU_Allowed CBackup::callbackIsBUallowed_m = nullptr;

// 99 is the value byte 0 must hold for a stored backup to count as complete.
CBackup::CBackup() : fileSizeArr_m{}, magicByte_m(99), controllerP_m(nullptr) {}

std::uint8_t CBackup::calcNewSC(std::uint8_t old, const char* buffer, int size) {
  // A sum modulo 256: 0xFF plus bytes 0x02 and 0x03 gives 0x04. Being plain addition, the order of
  // the bytes does not change it.
  for (int i = 0; i < size; ++i) old = static_cast<std::uint8_t>(old + static_cast<unsigned char>(buffer[i]));
  return old;
}

void CBackup::init(CController* controller, T_DM_RW_BUzone writeCallback, T_DM_RW_BUzone readCallback,
                   T_BU_Allowed allowedCallback) {
  controllerP_m = controller;
  callbackWriteBUzone_m = writeCallback;
  callbackReadBUzone_m = readCallback;
  // Without a test of its own, isBackupAllowed decides.
  callbackIsBUallowed_m = allowedCallback != nullptr ? allowedCallback : isBackupAllowed;
  // Callbacks given by the caller are kept as they are, even when only one is given; only when
  // both are null are the disk ones put in, and only if "dmbu/" opens, leaving both null
  // otherwise.
  if (writeCallback != nullptr || readCallback != nullptr) return;
  CDir dir;
  if (dir.open(backupDirectory, false)) {
    callbackWriteBUzone_m = writeToDisk;
    callbackReadBUzone_m = readFromDisk;
    return;
  }
  traceLine(std::string("Dir ") + backupDirectory + "does not exist then no backup functionnality offered");
}

void CBackup::printMemUsage(Ostream& stream) const {
  stream << "backup memory(application memory) usage : " << static_cast<unsigned long>(sizeof(*this)) << endl;
}

bool CBackup::clearBackupZone() {
  if (!zonePresent()) return false;
  // A clearing the zone refuses leaves the old backup valid, to come back over newer data: it is
  // said, and answered false.
  if (zoneWrite(0, 0, &clearedByte) != 0) {
    CError::RecError(DM_ERR_RESOURCE, "backup zone not cleared", backupSource, __LINE__);
    return false;
  }
  return true;
}

void CBackup::clearBackupZoneOrSay() {
  if (!clearBackupZone()) traceLine(":backup zone could not be cleared, it still holds the last backup");
}

int CBackup::listFiles(const std::string& directory, std::vector<ProtectedFile>& files) const {
  files.clear();
  CDir dir;
  // Returns 1 with the regular files, 0 when they are too many or would reach retryAddress, -1 on
  // a host fault; an absent directory gives 1 and no files.
  if (!dir.open(directory.c_str(), false)) return fsSaysAbsent(dir.error()) ? 1 : -1;
  // total starts at dataAt, so it is the zone address after the last file: files of 100 and 200
  // bytes end at 558.
  unsigned long total = dataAt;
  FsFileName entry;
  while (dir.read(entry)) {
    const std::string path = directory + static_cast<const char*>(entry);
    // An entry the host would not show is a fault, never one left out or of no bytes.
    unsigned long size = 0;
    const int regular = CDmFile::isRegular(path.c_str(), size);
    if (regular < 0) return -1;
    if (regular == 0) continue;
    files.push_back(ProtectedFile{static_cast<const char*>(entry), size});
    total += size;
    // The file that passes the limit is already pushed, so files may hold one more than maxFiles
    // when 0 is returned.
    if (files.size() > maxFiles || total >= static_cast<unsigned long>(retryAddress)) return 0;
  }
  return dir.error() == 0 ? 1 : -1;
}

void CBackup::cleanDirectoryIfCorrupted(const std::string& directory) {
  CDir dir;
  if (!dir.open(directory.c_str(), false)) {
    traceLine("Error to open directory :" + directory);
    return;
  }
  FsFileName entry;
  while (dir.read(entry)) {
    const std::string path = directory + static_cast<const char*>(entry);
    unsigned long size = 0;
    const int regular = CDmFile::isRegular(path.c_str(), size);
    if (regular < 0) return;
    if (regular == 0) continue;
    // Each regular file is opened as a table; the first that will not open closes every table
    // file, empties the whole directory and records its corrupt header.
    CFileTable table(controllerP_m, false);
    if (table.open(FsFileName(path.c_str())) == CFileTable::openOk) continue;
    dir.close();
    controllerP_m->getTableFiles().closeAll();
    // A folder the emptying left is a fault already reported: no backup is said to fail beside it.
    if (!CDir::clean(directory.c_str(), true)) return;
    CError::NRecError(DM_ERR_RESOURCE,
                      ("Backup failed:header of file " + std::string(entry) + " corrupt!" + DM_ENDL).c_str(),
                      backupSource, 371);
    return;
  }
}

bool CBackup::copyFile(bool verifyOnly, const std::string& path, int& offset, std::uint8_t& checksum,
                       std::uint16_t& size) {
  FsFile file;
  if (!file.open(path.c_str(), FS_O_RDWR)) {
    CPersloss::handleFileError(FsFileName(path.c_str()), backupSource, 596);
    return false;
  }
  char piece[pieceSize];
  char zone[pieceSize];
  unsigned long total = 0;
  // Pieces of pieceSize bytes: a shorter piece ends the loop, so a file of exactly 512 bytes takes
  // a third read returning 0.
  for (;;) {
    const int n = file.read(piece, pieceSize);
    // A read that fails is a fault, never the end of a shorter file.
    if (n < 0) return dmFileFault("CBackup::copyFile", path.c_str(), fsIoFailure(n), backupSource, __LINE__);
    if (n > 0) {
      // Each piece is added to checksum and then written at offset or compared with the zone
      // there; offset moves on, so calls in sequence lay the files end to end.
      checksum = byteSum(checksum, piece, static_cast<std::size_t>(n));
      // Inclusive end: a piece of 256 bytes at 258 covers 258 to 513.
      const int last = offset + n - 1;
      const bool same = verifyOnly ? zoneRead(offset, last, zone) == 0 && std::memcmp(zone, piece, n) == 0
                                   : zoneWrite(offset, last, piece) == 0;
      if (!same) return false;
      offset += n;
      total += static_cast<unsigned long>(n);
    }
    if (n < static_cast<int>(pieceSize)) break;
  }
  size = static_cast<std::uint16_t>(total);
  return true;
}

bool CBackup::writeToBackupZone(bool verifyOnly, const std::string& directory,
                                const std::vector<ProtectedFile>& files) {
  // The write run clears the zone first, so byte 0 no longer holds the magic byte while the data
  // changes.
  if (!verifyOnly && !clearBackupZone()) return false;
  // Unused entries stay 0; restore counts files up to the first 0 size.
  std::uint16_t sizes[maxFiles] = {};
  int offset = dataAt;
  std::uint8_t checksum = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!copyFile(verifyOnly, directory + files[i].name, offset, checksum, sizes[i])) return false;
  }
  if (verifyOnly) {
    std::uint16_t stored[maxFiles] = {};
    if (zoneRead(sizesAt, dataAt - 1, stored) != 0 || std::memcmp(stored, sizes, sizeof sizes) != 0) return false;
  }
  // The sizes are summed after the data, over the whole array including its zero entries.
  checksum = byteSum(checksum, sizes, sizeof sizes);
  if (verifyOnly) {
    std::uint8_t stored = 0;
    return zoneRead(checksumAt, checksumAt, &stored) == 0 && stored == checksum;
  }
  std::memcpy(fileSizeArr_m, sizes, sizeof sizes);
  // Byte 0 is written last, after sizes and checksum, so the zone shows as valid only once all of
  // it is in place.
  return zoneWrite(sizesAt, dataAt - 1, sizes) == 0 && zoneWrite(checksumAt, checksumAt, &checksum) == 0 &&
         zoneWrite(0, 0, &magicByte_m) == 0;
}

void CBackup::backup() {
  if (callbackIsBUallowed_m != nullptr && callbackIsBUallowed_m() == 0) {
    traceLine("backup not allowed !!!");
    return;
  }
  if (!zonePresent()) return;
  const std::string directory = controllerP_m->getFullPathProtDisk();
  cleanDirectoryIfCorrupted(directory);
  std::vector<ProtectedFile> files;
  const int listed = listFiles(directory, files);
  if (listed <= 0) {
    clearBackupZoneOrSay();  // an older backup must never come back over newer data
    // A folder that could not be read is a fault already reported, not data too large.
    if (listed == 0) traceLine(":protected data too large for backup zone, no backup done");
    return;
  }
  // The verify run comes first, so an unchanged directory costs only reads of the zone.
  if (writeToBackupZone(true, directory, files)) {
    traceLine(":backup already there, no backup done");
    return;
  }
  if (!writeToBackupZone(false, directory, files)) {
    // A part of a backup must never come back as the whole. After a clearing the zone refused the node's
    // line would not be true: the trace says so instead.
    if (clearBackupZone())
      traceLine(":backup failed, backup zone cleared");
    else
      traceLine(":backup failed, backup zone could not be cleared");
    return;
  }
  traceLine(":protected data changed, store in backup zone");
}

bool CBackup::storedFilesValid(const std::vector<char>& data, unsigned count) const {
  unsigned long at = 0;
  for (unsigned i = 0; i < count; ++i) {
    // Files lie back to back in data in the order of fileSizeArr_m, so each header is found by
    // adding the sizes before it.
    if (!storedHeaderValid(reinterpret_cast<const unsigned char*>(data.data() + at), fileSizeArr_m[i])) return false;
    at += fileSizeArr_m[i];
  }
  return true;
}

bool CBackup::writeStoredFiles(const std::string& directory, const std::vector<char>& data, unsigned count) {
  unsigned long at = 0;
  for (unsigned i = 0; i < count; ++i) {
    // The file's name comes from its stored header at 16, already checked by storedHeaderValid,
    // and is joined to directory.
    const std::string path = directory + (data.data() + at + 16);
    FsFile file;
    if (!file.open(path.c_str(), FS_O_RDWR | FS_O_CREAT)) {
      clearBackupZoneOrSay();
      CPersloss::handleFileError(FsFileName(path.c_str()), backupSource, 449);
      return false;
    }
    for (unsigned long done = 0; done < fileSizeArr_m[i];) {
      const unsigned n = static_cast<unsigned>(std::min<unsigned long>(pieceSize, fileSizeArr_m[i] - done));
      // A short write closes the file and stops; files written before it stay.
      if (file.write(data.data() + at + done, n) != static_cast<int>(n)) {
        file.close();
        return false;
      }
      done += n;
    }
    if (file.closeAfterWriting() != FS_OK) return false;
    at += fileSizeArr_m[i];
  }
  return true;
}

bool CBackup::initRestoreFromBackupZone(const std::string& directory) {
  std::uint8_t magic = 0;
  // Each check must pass before any file is written: the magic byte, then the checksum over sizes
  // and data, then every stored header; only then are the table files closed and the files
  // written.
  if (zoneRead(0, 0, &magic) != 0 || magic != magicByte_m) return false;
  std::uint8_t stored = 0;
  if (zoneRead(checksumAt, checksumAt, &stored) != 0 || zoneRead(sizesAt, dataAt - 1, fileSizeArr_m) != 0)
    return false;
  unsigned count = 0;
  unsigned long total = 0;
  while (count < maxFiles && fileSizeArr_m[count] != 0) total += fileSizeArr_m[count++];
  if (dataAt + total >= static_cast<unsigned long>(retryAddress)) return false;
  // The sizes are summed before the data here and after it in writeToBackupZone; with a sum modulo
  // 256 the result is the same.
  std::uint8_t checksum = byteSum(0, fileSizeArr_m, sizeof fileSizeArr_m);
  std::vector<char> data(total);
  // Read in pieces as copyFile wrote them: 300 bytes come as 258 to 513, then 514 to 557.
  for (unsigned long at = 0; at < total; at += pieceSize) {
    const unsigned long n = std::min<unsigned long>(pieceSize, total - at);
    const int start = dataAt + static_cast<int>(at);
    if (zoneRead(start, start + static_cast<int>(n) - 1, data.data() + at) != 0) return false;
    checksum = byteSum(checksum, data.data() + at, n);
  }
  if (checksum != stored) return false;
  if (!storedFilesValid(data, count)) {
    clearBackupZoneOrSay();
    CError::NRecError(DM_ERR_RESOURCE, "BE CAREFUL! BACKUP ZONE CORRUPT !!!!!!!!!!!!!", backupSource, 441);
    return false;
  }
  controllerP_m->getTableFiles().closeAll();  // the files are written anew
  return writeStoredFiles(directory, data, count);
}

void CBackup::restore() {
  if (!zonePresent()) return;
  const std::string directory = controllerP_m->getFullPathProtDisk();
  if (!initRestoreFromBackupZone(directory)) {
    traceLine("Not successfull recovery from backup zone");
    return;
  }
  traceLine("Successfull recovery from backup zone");
  std::uint8_t retry = 0;
  // A retry byte that cannot be read leaves zone and directory as they are.
  if (zoneRead(retryAddress, retryAddress, &retry) != 0) return;
  // While the retry byte is not 0 it is halved and the backup kept for the next restore: from
  // 0xFF, eight restores halve it down to 0 and the ninth clears the zone and empties the
  // directory.
  if (retry != 0) {
    const std::uint8_t next = static_cast<std::uint8_t>(retry >> 1);
    if (zoneWrite(retryAddress, retryAddress, &next) != 0) traceLine(":backup zone retry count could not be written");
    return;
  }
  clearBackupZoneOrSay();
  controllerP_m->getTableFiles().closeAll();
  // A folder the emptying left is a fault CDir::clean reports itself.
  static_cast<void>(CDir::clean(directory.c_str(), true));
}

int CBackup::readFromDisk(int Start, int End, void* buffer) {
  FsFile file;
  int error = 0;
  // The disk form of the read callback: the retry byte has a file of its own, and every other
  // address is an offset into the data file; it answers 0 or DM_ERR_FILE_SYSTEM.
  if (Start == retryAddress && End == retryAddress) {
    if (file.open(retryFileName, FS_O_RDWR, error)) {
      return file.read(static_cast<char*>(buffer), 1) == 1 ? 0 : fileSystemError;
    }
    // Only a missing retry file is created, holding clearedByte, which is also what the caller
    // reads back.
    if (static_cast<unsigned>(error) != fileNotFound) {
      traceLine(std::string("Problem by opening retry flag file ") + retryFileName + " error code=" +
                std::to_string(error));
      return fileSystemError;
    }
    if (!file.open(retryFileName, FS_O_RDWR | FS_O_CREAT, error) ||
        file.write(reinterpret_cast<const char*>(&clearedByte), 1) != 1) {
      traceLine(std::string("Problem by creating retry flag file ") + retryFileName + "error code=" +
                std::to_string(error));
      return fileSystemError;
    }
    *static_cast<std::uint8_t*>(buffer) = clearedByte;
    return 0;
  }
  if (!file.open(dataFileName, FS_O_RDWR, error)) {
    traceLine(std::string("ReadFromDisk: problem by opening file ") + dataFileName + " error code=" +
              std::to_string(error));
    return fileSystemError;
  }
  // Inclusive range, so Start 1 and End 1 read one byte.
  const int length = End - Start + 1;
  if (file.seek(Start, FsFile::begin) != Start || file.read(static_cast<char*>(buffer), length) != length) {
    traceLine("ReadFromDisk: error with data length read on disk");
    return fileSystemError;
  }
  return 0;
}

int CBackup::writeToDisk(int Start, int End, void* buffer) {
  // With writing disabled the refusal is recorded and 0 is answered with nothing written.
  if (!CDisk::isWriteAccessEnabled()) {
    CError::RecError(DM_ERR_RESOURCE, "writeToDisk: writing access disabled!", backupSource, 679);
    return 0;
  }
  FsFile file;
  int error = 0;
  const char* bytes = static_cast<const char*>(buffer);
  if (Start == retryAddress && End == retryAddress) {
    // Unlike the read, the write does not create the retry file; its absence is a fault.
    if (!file.open(retryFileName, FS_O_RDWR, error)) {
      traceLine(std::string("Retry flag file named ") + retryFileName + " does not exist!!; error code=" +
                std::to_string(error));
      return fileSystemError;
    }
    return file.write(bytes, 1) == 1 ? 0 : fileSystemError;
  }
  // Clearing is recognised by value: only clearedByte written alone at address 0 takes this path.
  if (Start == 0 && End == 0 && static_cast<std::uint8_t>(bytes[0]) == clearedByte) {
    // A cleared zone is one whose files are gone: one that stays is no cleared zone.
    int dataError = 0;
    int retryError = 0;
    const bool dataGone = FsFile::remove(dataFileName, dataError) || fsSaysAbsent(dataError);
    const bool retryGone = FsFile::remove(retryFileName, retryError) || fsSaysAbsent(retryError);
    return dataGone && retryGone ? 0 : fileSystemError;
  }
  // The data file is created on first need; any open error other than a missing file is a fault.
  if (!file.open(dataFileName, FS_O_RDWR, error)) {
    if (static_cast<unsigned>(error) != fileNotFound) {
      traceLine(std::string("Problem by opening backup file ") + dataFileName + "; error code=" +
                std::to_string(error));
      return fileSystemError;
    }
    traceLine(std::string("No backup file => create one named ") + dataFileName);
    if (!file.open(dataFileName, FS_O_RDWR | FS_O_CREAT, error)) return fileSystemError;
  }
  const int length = End - Start + 1;
  if (file.seek(Start, FsFile::begin) != Start || file.write(bytes, length) != length) {
    traceLine("WriteToDisk: error data length written on disk ");
    return fileSystemError;
  }
  return 0;
}
