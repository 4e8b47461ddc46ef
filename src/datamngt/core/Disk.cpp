/*
 * Controls write permission for disk tables. Each CDisk holds its own dm-directory flag, its last
 * requested disk access and whether control is on, while the effective disk access is one static
 * flag shared by all instances. setWriteControl, enableWriteAccess and disableWriteAccess derive
 * that shared flag from the control state and the request. isWriteAccessAllowed reads it per
 * persistency level, synchronize turns a failed sync into a file loss, and operator<< prints the
 * state.
 */
#include "datamngt/core/Disk.h"

#include "datamngt/core/DmFile.h"
#include "platform/fsapi/fsapi.h"
#include "platform/trace/Ostream.h"

// This flag is shared by every CDisk, and each constructor sets it back to true.
bool CDisk::diskWritingAccessEnabled_m = true;

CDisk::CDisk()
    : dmdirWritingAccessEnabled_m(true),
      requestedDiskWritingAccessEnabled_m(true),
      diskWriteAccessControlEnabled_m(false) {
  diskWritingAccessEnabled_m = true;
}

void CDisk::setWriteControl(bool on) {
  diskWriteAccessControlEnabled_m = on;
  // Example: with control on and the request false, the flag becomes false. With control off it
  // becomes true whatever was requested.
  diskWritingAccessEnabled_m = !on || requestedDiskWritingAccessEnabled_m;
}

void CDisk::enableWriteAccess() {
  requestedDiskWritingAccessEnabled_m = true;
  // While control is off only the request is stored; a later setWriteControl(true) applies it.
  if (diskWriteAccessControlEnabled_m) diskWritingAccessEnabled_m = true;
}

void CDisk::disableWriteAccess() {
  requestedDiskWritingAccessEnabled_m = false;
  if (diskWriteAccessControlEnabled_m) diskWritingAccessEnabled_m = false;
}

bool CDisk::isWriteAccessAllowed(T_DMpersistencyLevel level) const {
  switch (level) {
    // E_DM_DISK also needs the dm-directory flag. The two other disk levels need only the shared
    // flag, and any other level is always allowed.
    case E_DM_DISK: return diskWritingAccessEnabled_m && dmdirWritingAccessEnabled_m;
    case E_DM_DISK_PROT:
    case E_DM_DISK_RDONLY: return diskWritingAccessEnabled_m;
    default: return true;
  }
}

// Records the flush wrote are not known to be on disk when the sync fails: a
// fault of the database's files, as a failed write is.
void CDisk::synchronize() {
  // A failed sync goes to dmFileLoss with "." as its path.
  if (const int rc = FSsync(); rc != FS_OK) dmFileLoss("CDisk::synchronize", ".", rc, "src/DATAMNGT/sources/core/Disk", __LINE__);
}

Ostream& operator<<(Ostream& stream, const CDisk& disk) {
  stream << (disk.dmdirWritingAccessEnabled_m ? "Writing access to /dm directory ENABLED "
                                              : "Writing access to /dm directory DISABLED ")
         << endl;
  if (disk.diskWriteAccessControlEnabled_m) {
    stream << "Control over writing access to disk ON " << endl;
    stream << (CDisk::diskWritingAccessEnabled_m ? "Writing access to disk ENABLED " : "Writing access to disk DISABLED ")
           << endl;
  } else {
    stream << "Control over writing access to disk OFF " << endl;
    stream << (disk.requestedDiskWritingAccessEnabled_m ? "Requested writing access to disk = ENABLED "
                                                        : "Requested writing access to disk = DISABLED ")
           << endl;
    // With control off this line is fixed text, matching setWriteControl(false), which sets the
    // shared flag true.
    stream << "Effective writing access to disk = ENABLED " << endl;
  }
  return stream;
}
