// The CDE parameter archive: the configuration's "CDE_FILE_PATH" names a
// directory holding an archive of the node's parameter profiles, which is
// unpacked there for the rules to read. Every outcome is a line in the log,
// and the run goes on without the archive, the directory or a profile
// refused; but a listing, a look, an open, a read or a write the host
// refuses also ends the run with its report (migrCdeFault), as a stop asked
// for does here, before anything is deleted.
#include <algorithm>
#include <cstring>
#include <vector>

#include "migrator/MigrCdePath.h"
#include "migrator/MigrCdeTags.h"
#include "migrator/MigrControl.h"
#include "migrator/MigrDmTar.h"
#include "migrator/MigrErrors.h"
#include "migrator/MigrFSProxy.h"
#include "platform/common/run_stop.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/fshost/fs_hold.h"
#include "platform/fshost/fs_regular.h"
#include "platform/fshost/fs_runfiles.h"
#include "platform/fsapi/fsapi.h"
#include "platform/log/LogStream.h"

namespace {

// The archive is chosen, and names deleted, among this many names listed.
constexpr std::size_t nameSlots = 10;
constexpr std::size_t archiveNameLength = 12;
const char* const keyPrefix = "key";
// Names with one of these are no archive of profiles.
const char* const notInArchiveName[] = {cdeMediaGatewayTag, cdeFirstDtmfTag, cdeSecondDtmfTag, cdeFurtherProfileTag,
                                        "DESC", keyPrefix};

bool startsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// The one rule that takes a name for an archive of profiles: the archive the
// step unpacks, and the archives it deletes after a complete unpack.
bool isCdeArchive(const std::string& name) {
  if (name.size() != archiveNameLength || name.find(cdeArchiveTag) == std::string::npos) return false;
  for (const char* part : notInArchiveName) {
    if (name.find(part) != std::string::npos) return false;
  }
  return true;
}

// An entry's name as the directory lists it: without "./" before it or '/'
// after it.
std::string listedName(std::string entry) {
  while (entry.compare(0, 2, "./") == 0) entry.erase(0, 2);
  while (!entry.empty() && entry.back() == '/') entry.pop_back();
  return entry;
}

// The first nameSlots names of the directory, the rest empty: 0, or the
// failure of its listing.
int listSlots(const std::string& directory, std::vector<std::string>& slots) {
  std::vector<std::string> names;
  if (const int rc = MigrFSProxy::instance()->listDirectory(directory, names)) return rc;
  names.resize(nameSlots);
  slots = names;
  return 0;
}

// A line of the step's own text, then the file and the host's reason on a
// line of their own.
void logFailure(StatusStream& out, const char* text, const std::string& file, int code) {
  out << text << endl << fsNamedErrorText(file, code).c_str() << endl;
}

}  // namespace

void MigrControl::extractCdeArchive(const std::string& cfgFile) {
  std::string directory;
  if (!readCdeDirectory(cfgFile, directory)) return;
  StatusStream out;
  // Resolved once, as the configuration spells it, and held: the listings,
  // the unpack and the deletions all act in the directory resolved now, and
  // never through a link put in it since.
  FsHold held;
  std::vector<std::string> slots;
  int rc = fsHoldNodeDirectory(directory.c_str(), held);
  if (rc == 0) {
    migrCdeDirectoryKeep(directory, held.dir());
    rc = listSlots(directory, slots);
  }
  if (rc != 0) {
    logFailure(out, "\n==Get CDE file list fail!!!", directory, rc);
    // Unlike a directory that is not there, one the host would not list fails the run.
    migrCdeFault(rc, "Get CDE file list fail!!!", directory, __FILE__, __LINE__);
    return;
  }
  std::string archive;
  for (const std::string& name : slots) {
    if (isCdeArchive(name)) {
      archive = name;
      break;
    }
  }
  if (archive.empty()) {
    out << "\n==Can't got CDE tar file: " << archive.c_str() << " or file number exceed max 6 in directory:"
        << directory.c_str() << endl;
    return;
  }
  const std::string path = directory + "/" + archive;
  out << "\n==Got CDE tar file: " << path.c_str() << endl;
  std::vector<std::string> entries;
  const bool extracted = migTar_m->extractFromTarFile(path, directory, &entries) == 0;
  out << (extracted ? "\n==extractFromTarFile ok!" : "\n==extractFromTarFile Failed!") << endl;
  // Deleting after a failed unpack would lose the profiles it did not reach;
  // a run asked to stop deletes nothing either and ends here.
  const bool stopped = run_stop_pending() != 0;
  if (!extracted || stopped) {
    // Which entry stopped the unpack and why, so the operator can mend the directory.
    if (!extracted) out << "\n==" << migTar_m->failure().c_str() << endl;
    out << "\n==CDE tar file kept: " << path.c_str() << endl;
    run_stop_point();
    // An unpack the host cut short fails the run, where one the reader refused by its rules is only logged.
    if (!extracted && migrCdeHostFault(migTar_m->failureCode()))
      migrFatal(MIGR_ERR_FILE_PROXY, __FILE__, __LINE__, ("Unable to untar the CDE tar file " + path).c_str(),
                migTar_m->failure());
    return;
  }
  std::vector<std::string> names{archive};
  for (const std::string& entry : entries) names.push_back(listedName(entry));
  deleteCdeLeftovers(directory, names);
}

bool MigrControl::readCdeDirectory(const std::string& cfgFile, std::string& directory) {
  StatusStream out;
  const int fd = FSopen(cfgFile.c_str(), FS_O_RDONLY | FS_O_REGULAR, 0);
  if (fd < 0) {
    logFailure(out, "\nCould NOT open the configuration file to read the CDE_FILE_PATH", cfgFile, fd);
    // Without the directory the archive would pass for absent: an open the host refused fails the run.
    migrCdeFault(fd, "Could NOT open the configuration file to read the CDE_FILE_PATH", cfgFile, __FILE__,
                 __LINE__);
    return false;
  }
  std::string text;
  const char* problem = nullptr;
  int readFault = 0;
  if (const int read = MigrFSProxy::instance()->readFile(cfgFile, text); read < 0) {
    problem = "\nConfiguration file is corrupted to read CDE_FILE_PATH";
    readFault = read;
  } else {
    const MigrCdePathResult found = migrCdeFilePath(text, directory);
    if (found == migrCdePathMissing) problem = "\nCan't find CDE_FILE_PATH at configure file";
    if (found == migrCdePathTooLong) problem = "\nCDE_FILE_PATH at configure file length exceed max 128";
  }
  if (readFault != 0) {
    logFailure(out, problem, cfgFile, readFault);
  } else if (problem != nullptr) {
    out << problem << endl;
  } else {
    out << "\nCDE_FILE_PATH at configure file is:" << directory.c_str() << endl;
  }
  const int closing = FSclose(fd);
  const bool closed = closing == 1;
  if (!closed) logFailure(out, "\nCould NOT close the configuration file", cfgFile, closing);
  migrCdeFault(readFault, "Configuration file is corrupted to read CDE_FILE_PATH", cfgFile, __FILE__, __LINE__);
  return problem == nullptr && closed;
}

// The archive and the key material it held go; the profiles stay.
void MigrControl::deleteCdeLeftovers(const std::string& directory, const std::vector<std::string>& held) {
  StatusStream out;
  std::vector<std::string> slots;
  if (const int rc = listSlots(directory, slots)) {
    logFailure(out, "\n==Get CDE file list fail2!!!", directory, rc);
    migrCdeFault(rc, "Get CDE file list fail2!!!", directory, __FILE__, __LINE__);
    return;
  }
  out << "\n==extracted CDE files list: " << endl;
  for (const std::string& name : slots) {
    out << "\n" << name.c_str();
    // Of the key and archive names only the archive's own: all of them took archives never unpacked. An
    // archive is the name the archive was chosen by, not a name that begins with the tag: one rule for both.
    const bool own = std::find(held.begin(), held.end(), name) != held.end();
    if (!name.empty() && own && (startsWith(name, keyPrefix) || isCdeArchive(name))) {
      // Resolved once, as it stands (a link there is removed itself), and removed only while it is
      // the file judged. The archive or a key file may be a file the run was given by another name: it stays.
      FsTarget file;
      const char* role = nullptr;
      int resolved = fsResolveTarget(fsHostPath(directory + "/" + name), FsLinks::keep, file);
      if (resolved == 0) resolved = fsRunFileRole(file, role);
      if (role != nullptr) {
        out << " kept: is also " << role << endl;
        continue;
      }
      if (const int removed = resolved != 0 ? resolved : fsTargetRemove(file); removed != 0) {
        logFailure(out, "delete failed!!!", directory + "/" + name, removed);
        // A removal refused ends the step as the node's does; a look the host refused ends the run.
        migrCdeFault(resolved, "delete failed!!!", directory + "/" + name, __FILE__, __LINE__);
        return;
      }
      out << "delete ok!";
    }
    out << endl;
  }
}
