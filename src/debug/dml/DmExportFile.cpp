#include "debug/dml/DmExportFile.h"

#include <cerrno>
#include <string>

#include "platform/common/run_stop.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/fshost/fs_regular.h"
#include "platform/fshost/fs_runfiles.h"
#include "platform/trace/OstreamSinks.h"

// A file the session reads or writes is never an export's, whatever name
// leads there, nor anything the file layer's gate refuses (a link that names
// nothing, a FIFO, a read-only file): it is refused before anything is made.
bool dm_openExportAt(FileStream& fs, const FsTarget& target, const char* name, Ostream& os, RunScratch temporary) {
  const char* role = nullptr;
  const int refused = fsRunWriterCheck(target, true, &role);
  const int rc = refused == 0 ? fs.create(target, temporary) : refused;
  if (rc == 0) return true;
  // A refusal is the operator's name (a file of the session's among them); a look at it the host
  // failed, or a temporary it would not make (refused 0, never a refusal), is a lost export.
  if (role == nullptr && !fsIsRefusal(refused)) dm_noteExportLost(name, rc);
  os << "Unable to open the file :" << name;
  if (role != nullptr) {
    os << ": is also " << role;
  } else {
    // Also where the temporary beside the file could not be made: the host's reason.
    os << ": " << fsErrorText(rc).c_str();
  }
  os << endl;
  return false;
}

FsTarget dm_exportTarget(const char* name) {
  FsTarget target;
  // Why it resolves nowhere travels in the target's refusal, which dm_openExportAt judges.
  static_cast<void>(fsResolveTarget(fsHostPath(name != nullptr ? name : ""), FsLinks::follow, target));
  return target;
}

bool dm_openExport(FileStream& fs, const char* name, Ostream& os) {
  return dm_openExportAt(fs, dm_exportTarget(name), name, os);
}

namespace {

// Writes the rest and ends the file by close or install.
bool endExport(FileStream& fs, bool install, const char* name, Ostream& os) {
  int failure = dm_exportStops() ? -EINTR : 0;
  if (failure == 0) {
    fs.flush();
    install ? fs.install() : fs.close();
    failure = fs.failure();
  }
  if (failure == 0) return true;
  fs.discard();
  dm_noteExportLost(name, failure);
  os << "Unable to write the file :" << name << ": " << fsErrorText(failure).c_str() << endl;
  return false;
}

}  // namespace

bool dm_closeExport(FileStream& fs, const char* name, Ostream& os) { return endExport(fs, false, name, os); }

bool dm_installExport(FileStream& fs, const char* name, Ostream& os) { return endExport(fs, true, name, os); }

void dm_endPaired(FileStream& fs, bool keep, const char* name, Ostream& os) {
  if (keep) {
    fs.settle();
    return;
  }
  std::string kept;
  const int rc = fs.rollBack(&kept);
  if (rc == 0) return;
  dm_noteExportLost(name, rc);
  os << "Unable to write the file :" << name << ": " << fsErrorText(rc).c_str();
  if (!kept.empty()) os << "; the new file stands, the old one is kept as " << kept.c_str();
  os << endl;
}

namespace {

// Never destroyed: the session's end reads it while the process ends.
std::string& exportLost_g = *new std::string();

}  // namespace

void dm_noteExportLost(const std::string& name, int code) {
  if (exportLost_g.empty()) exportLost_g = name + ": " + fsErrorText(code);
}

const std::string& dm_exportLost() { return exportLost_g; }

bool dm_exportStops() { return run_stop_pending() != 0; }
