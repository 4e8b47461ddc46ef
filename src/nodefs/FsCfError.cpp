/*
 * Keeps the fatal compact-flash error state in a CRC-protected sector of the disk. read accepts
 * the sector only when the CRC over the bytes before crcOffset matches, and otherwise gives a
 * cleared record, which getState then writes back. notifyFatalError compares a reported record
 * with the stored one; only when exactly one of the two is fatal does it call the handler, store
 * the report and, for a fatal report, call the disk's onFatalError.
 */
#include "nodefs/FsCfError.h"

#include <cstddef>
#include <cstring>

#include "platform/common/crc.h"
#include "platform/fshost/fs_host.h"

CFErrorStorage cfErrorStorage_g;

bool CFErrorStorage::notifying_s = false;

namespace {

std::uint32_t sectorCrc(const unsigned char* sector) { return crc32(sector, CFErrorStorage::crcOffset); }

// The record as stored: its two fill bytes zero, whatever the caller's held.
void putRecord(unsigned char* sector, const s_cf_error& record) {
  std::memcpy(sector, &record, sizeof record);
  // The bytes after dskExtError's first byte up to status are zeroed, so padding never enters the
  // CRC.
  const std::size_t fill = offsetof(s_cf_error, dskExtError) + 1;
  std::memset(sector + fill, 0, offsetof(s_cf_error, status) - fill);
}

}  // namespace

void CFErrorStorage::init(DiskDev* disk) {
  disk_m = disk;
  s_cf_error stored;
  getState(stored);
  if (disk_m != nullptr && stored.fatalError != 0) disk_m->onFatalError();
}

int CFErrorStorage::getState(s_cf_error& record) {
  if (!read(record)) write(record);
  return 0;
}

bool CFErrorStorage::read(s_cf_error& record) {
  std::memset(&record, 0, sizeof record);
  if (disk_m == nullptr) return true;
  unsigned char sector[sectorSize] = {};
  int error = 0;
  int extError = 0;
  disk_m->readSectors(sector, errorSector, sectorSize, &error, &extError);
  std::uint32_t stored;
  std::memcpy(&stored, sector + crcOffset, sizeof stored);
  // On a mismatch the record stays cleared by the memset above.
  if (stored != sectorCrc(sector)) return false;
  std::memcpy(&record, sector, sizeof record);
  return true;
}

void CFErrorStorage::write(const s_cf_error& record) {
  if (disk_m == nullptr) return;
  unsigned char sector[sectorSize] = {};
  putRecord(sector, record);
  const std::uint32_t crc = sectorCrc(sector);
  std::memcpy(sector + crcOffset, &crc, sizeof crc);
  disk_m->writeSectors(sector, errorSector, sectorSize);
}

void CFErrorStorage::notifyFatalError(s_cf_error& record) {
  // notifying_s is static, so a report made while another is running, by any instance, returns at
  // once.
  if (notifying_s) return;
  notifying_s = true;
  if (disk_m != nullptr) disk_m->noteError(record);
  s_cf_error stored;
  getState(stored);
  // Example: stored fatalError 0 and reported 3 is a change and is stored; stored 2 and reported 3
  // are both fatal, so nothing is written.
  if ((stored.fatalError == 0) != (record.fatalError == 0)) {
    if (fsCFNotify != nullptr) fsCFNotify(&record);
    write(record);
    if (disk_m != nullptr && record.fatalError != 0) disk_m->onFatalError();
  }
  notifying_s = false;
}
