// The compact-flash fatal-error record. The node keeps the state of a fatal
// compact-flash error in a sector of its own on the card, so that it survives
// a restart:
//   bytes   0 ... 115  the error record (s_cf_error)
//   bytes 116 ... 507  reserved, zero
//   bytes 508 ... 511  CRC-32 of bytes 0 ... 507, in the node's byte order
// A sector whose CRC does not match holds no fatal error; it is overwritten
// with the cleared record the next time the state is read.
//
// When the fatal state changes, the file layer's error handler (fsCFNotify)
// is told. The keeper of this program has no disk: its state reads cleared
// and writes do nothing.
#ifndef KELDO_NODEFS_FSCFERROR_H
#define KELDO_NODEFS_FSCFERROR_H

#include <cstddef>
#include <cstdint>

#include "nodefs/DiskDev.h"

class CFErrorStorage {
 public:
  static constexpr unsigned errorSector = 2;
  static constexpr std::size_t sectorSize = 512;
  static constexpr std::size_t crcOffset = sectorSize - 4;

  CFErrorStorage() = default;

  // Keeps the disk; a fatal state stored on it is handed to the disk's onFatalError.
  void init(DiskDev* disk);
  // The stored record, or the cleared one, which then replaces a damaged
  // sector on the disk. Answers 0.
  int getState(s_cf_error& record);
  // The stored record: false when the sector is damaged (record cleared);
  // true without a disk (record cleared).
  bool read(s_cf_error& record);
  // Stores the record with its CRC; without a disk nothing.
  void write(const s_cf_error& record);
  // Reports an error state. Only a change of the fatal state (one of the
  // stored and the reported record fatal, the other not) is stored and
  // reaches the file layer's handler; a report started from inside a report
  // is dropped.
  void notifyFatalError(s_cf_error& record);

 private:
  DiskDev* disk_m = nullptr;
  static bool notifying_s;
};

extern CFErrorStorage cfErrorStorage_g;

#endif
