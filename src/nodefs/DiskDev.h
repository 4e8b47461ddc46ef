// The compact-flash disk as the fatal-error record keeper sees it. The disk
// driver's class has more operations; these four are the keeper's, in the
// order of the driver's table of virtual operations.
#ifndef KELDO_NODEFS_DISKDEV_H
#define KELDO_NODEFS_DISKDEV_H

#include "platform/fshost/fs_nodefs.h"

class DiskDev {
 public:
  virtual ~DiskDev() = default;
  // Reads count bytes from sector first on; error and extError receive the
  // disk's error codes. The disk's result.
  virtual int readSectors(void* buffer, unsigned first, unsigned count, int* error, int* extError) = 0;
  virtual int writeSectors(const void* buffer, unsigned first, unsigned count) = 0;
  // Learns of an error state before the keeper compares it with the stored one.
  virtual void noteError(s_cf_error& record) = 0;
  // A fatal state found at start or newly recorded.
  virtual void onFatalError() = 0;
};

#endif
