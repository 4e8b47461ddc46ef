#include "debug/dml/DmExportFile.h"

#include "platform/fsapi/fs_error_text.h"
#include "platform/fsapi/fs_output.h"
#include "platform/fsapi/fsapi.h"
#include "platform/trace/OstreamSinks.h"

bool dm_openExport(FileStream& fs, const char* name, Ostream& os) {
  const int rc = fs.create(name);
  if (rc == 0) return true;
  os << "Unable to open the file :" << name;
  if (rc == FS_ENOTREG) os << ": " << fsErrorText(rc).c_str();
  os << endl;
  return false;
}

bool dm_closeExport(FileStream& fs, const char* name, Ostream& os) {
  fs.flush();
  fs.close();
  if (fs.failure() == 0) return true;
  // Only a file of its own goes: a device or the file behind a link stays.
  if (fsPathKind(name, true) == FsKind::regular) FSunlink(name);
  os << "Unable to write the file :" << name << ": " << fsErrorText(fs.failure()).c_str() << endl;
  return false;
}
