// Whether disk tables may be written: a per-engine switch for the dm
// directory, and the effective disk write access shared by every engine of
// the process, which follows the last request while control is on.
#ifndef KELDO_DATAMNGT_CORE_DISK_H
#define KELDO_DATAMNGT_CORE_DISK_H

#include "datamngt/error/dm_types.h"

class Ostream;

class CDisk {
 public:
  // Sets the dm-directory flag, the request and the shared flag.
  CDisk();

  void setWriteControl(bool on);
  void enableWriteAccess();
  void disableWriteAccess();
  void enableDmDirWritingAccess() { dmdirWritingAccessEnabled_m = true; }
  void disableDmDirWritingAccess() { dmdirWritingAccessEnabled_m = false; }
  [[nodiscard]] bool isWriteAccessAllowed(T_DMpersistencyLevel level) const;
  [[nodiscard]] static bool isWriteAccessEnabled() { return diskWritingAccessEnabled_m; }
  static void synchronize();

  friend Ostream& operator<<(Ostream& stream, const CDisk& disk);

 private:
  bool dmdirWritingAccessEnabled_m;
  bool requestedDiskWritingAccessEnabled_m;
  bool diskWriteAccessControlEnabled_m;

  static bool diskWritingAccessEnabled_m;
};

#endif
