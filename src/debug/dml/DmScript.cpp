#include "debug/dml/DmScript.h"

#include "platform/fsapi/File.h"
#include "platform/fsapi/fs_error_text.h"
#include "platform/fsapi/fsapi.h"
#include "platform/trace/Ostream.h"

namespace {

std::string hostReason(int rc) { return rc < 0 ? fsErrorText(rc) : std::string("unknown error"); }

}  // namespace

std::string dm_scriptRefusal(const char* name) {
  t_stat st{};
  const int rc = FSstat(name, &st);
  if (rc != FS_OK) return hostReason(rc);
  return (st.st_mode & FS_S_IFMT) == FS_S_IFREG ? std::string() : "not a regular file";
}

bool dm_openScript(FsFile& file, const char* name, Ostream& os) {
  std::string reason = dm_scriptRefusal(name);
  int error = 0;
  if (reason.empty() && !file.open(name, FS_O_RDONLY, error)) reason = hostReason(error);
  if (reason.empty()) return true;
  os << "Unable to open the file :" << name << ": " << reason.c_str() << endl;
  return false;
}
