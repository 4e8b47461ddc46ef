/*
 * Opens a script as a regular file; on refusal it prints the file and the reason, which is the
 * host's text for a negative error code and otherwise "unknown error".
 */
#include "debug/dml/DmScript.h"

#include <string>

#include "platform/fsapi/File.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/fsapi/fsapi.h"
#include "platform/trace/Ostream.h"

namespace {

std::string hostReason(int rc) { return rc < 0 ? fsErrorText(rc) : std::string("unknown error"); }

}  // namespace

bool dm_openScript(FsFile& file, const char* name, Ostream& os) {
  int error = 0;
  if (file.openRegular(name, error)) return true;
  os << "Unable to open the file :" << name << ": " << hostReason(error).c_str() << endl;
  return false;
}
