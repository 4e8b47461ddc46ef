#include "migrator/MigrControl.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "migrator/MigrCleanUp.h"
#include "migrator/MigrConfig.h"
#include "migrator/MigrConfigFile.h"
#include "migrator/MigrDatabaseItf.h"
#include "migrator/MigrDmTar.h"
#include "migrator/MigrErrors.h"
#include "migrator/MigrFSProxy.h"
#include "migrator/MigrUtility.h"
#include "migrator/Migrator.h"
#include "platform/common/run_key.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/fshost/fs_regular.h"
#include "platform/fshost/fs_replace.h"
#include "platform/fshost/fs_runfiles.h"
#include "platform/fsapi/fsapi.h"
#include "platform/log/LogStream.h"
#include "platform/log/MigrSweeper.h"

namespace {

constexpr std::size_t versionLength = 6;
// The stamped name keeps at most this many characters.
constexpr std::size_t nameLength = 27;
const char* const noStoredName = "NO_NAME";
const char* const noNameMark = "NoName";
// The set-up's error texts are formatted into this many characters.
constexpr std::size_t faultTextSize = 80;

// The run's work directories, held from when the run made them to the
// exit, which removes them: hops empty them and move the migrated container
// from one to the other, never their names.
MigrWorkDir workDirectories_g[2];
MigrWorkDir& fromDirectory_m = workDirectories_g[0];
MigrWorkDir& toDirectory_m = workDirectories_g[1];

// Versions are ordered from their second character on ("A3.300" and
// "04.400" compare as "3.300" and "4.400").
std::string fromSecond(const std::string& version) {
  return version.size() > 1 ? version.substr(1, versionLength - 1) : "";
}

// A fault of the run's set-up: it ends the tool with status 3. False, for
// the caller to stop where a test has taken over the error service.
bool runFault(std::uint32_t type, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
bool runFault(std::uint32_t type, int line, const char* format, ...) {
  char text[faultTextSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  migrFatal(type, __FILE__, line, text);
  return false;
}

const char* const openText = "Could NOT open the configuration file";
const char* const corruptedText = "Configuration file is corrupted";
const char* const closeText = "Could NOT close the configuration file";
const char* const writeText = "Could NOT write to the the configuration file";

void tagFault(const char* text, const std::string& more = "") {
  migrFatal(MIGR_ERR_CONFIG_FILE, __FILE__, __LINE__, text, more);
}

// Where the rewrite's commit step could not restore the old file: the new
// text stands, and the operator must find the old one.
std::string keptText(const std::string& kept) {
  return kept.empty() ? "" : "; its new text stands in its place; the old file is kept as " + kept;
}

}  // namespace

const char* const MigrControl::defaultTarget = "A4.500";

MigrControl::MigrControl(const std::string& runKey, Migrator* migrator, MigrDatabaseFactory* databases,
                         MigrConfigFile* paths)
    : runKey_m(runKey),
      capFlag_m(0),
      migrator_m(migrator),
      ownsMigrator_m(false),
      databases_m(databases),
      paths_m(paths),
      footerWritten_m(false) {
  fromDirectory_m.name = run_scratch_name(runScratchFrom, runKey);
  toDirectory_m.name = run_scratch_name(runScratchTo, runKey);
}

MigrControl::~MigrControl() {
  if (ownsMigrator_m) Migrator::deleteInstance();
}

Migrator& MigrControl::migrator() {
  if (migrator_m == nullptr) {
    migrator_m = Migrator::getInstance();
    ownsMigrator_m = true;
  }
  return *migrator_m;
}

MigrDatabaseFactory& MigrControl::databases() {
  if (databases_m == nullptr) databases_m = MigrDatabaseFactory::instance();
  return *databases_m;
}

MigrConfigFile& MigrControl::paths() {
  if (paths_m == nullptr) paths_m = MigrConfigFile::getInstance();
  return *paths_m;
}

// ---- Configuring the run ----

void MigrControl::configure(const std::string& cfgFile, const std::string& inputFile, const std::string& fromVersion,
                            const std::string& toVersion, const std::string& databaseName, int capFlag,
                            bool nceFlag) {
  migrator();
  migTar_m = std::make_unique<MigrDmTar>();
  capFlag_m = capFlag;
  if (capFlag_m) return;
  dataBaseName_m = databaseName.substr(0, nameLength);
  MigrSweeper::instance()->registerCleanupRoutine(cleanupTempDirs);
  std::string container, current, target;
  if (!createWorkDirectories() || !unpackInput(inputFile, container) || !containerVersion(container, nceFlag, current))
    return;
  if (!fromVersion.empty() && fromVersion != current) {
    runFault(MIGR_ERR_VERSION, __LINE__, "Version supplied (%s) and version of database(%s) are different\n",
             fromVersion.c_str(), current.c_str());
    return;
  }
  dataBaseName_m = (dataBaseName_m + current).substr(0, nameLength);
  takeStoredVersionAndName(container, current);
  if (!checkedTarget(toVersion, target) || !checkPaths(current, target)) return;
  setVersions(current, target);
  std::string desired;
  MigrUtility::constructPath(toDirectory_m.name, desiredVersion_m, desired);
  migrator().setDesiredDbContainerId(desired, toDirectory_m.name);
  extractCdeArchive(cfgFile);
}

// Exclusively: an entry of that name that the run did not make is not its to
// use, nor to remove.
bool MigrControl::createWorkDirectories() {
  for (MigrWorkDir& dir : workDirectories_g) {
    const int made = migrMakeWorkDir(dir);
    if (made != FS_OK) {
      const std::string text = "Unable to create the " + dir.name + " directory";
      migrFatal(MIGR_ERR_ENGINE, __FILE__, __LINE__, text.c_str(), dir.name + ": " + fsErrorText(made));
      return false;
    }
  }
  return true;
}

bool MigrControl::unpackInput(const std::string& inputFile, std::string& container) {
  {
    StatusStream out;
    out << "Input database tar file name : " << inputFile.c_str() << endl;
  }
  if (migTar_m->extractFromTar(inputFile, fromDirectory_m.name, container) != 0) {
    migrFatal(MIGR_ERR_ENGINE, __FILE__, __LINE__, "Input Tarfile is corrupted, not able untar the file",
              migTar_m->failure());
    return false;
  }
  migrator().setCurrentDbContainerId(container, fromDirectory_m.name);
  return true;
}

// A release-4 container names its version in its path; any other keeps it in
// its "config" file, and cannot take the release-4 tags.
bool MigrControl::containerVersion(const std::string& container, bool nceFlag, std::string& version) {
  std::string inPath;
  MigrUtility::getVersionFromPath(container, inPath);
  if (!inPath.empty()) {
    MigrUtility::convertTo2dot3Format(inPath, version);
    return true;
  }
  if (nceFlag)
    return runFault(MIGR_ERR_VERSION, __LINE__, "Cannot Specify the tags -nt, -ext, -chain for R5.x i/p DB");
  std::string name;
  databases().getDatabaseVersion(container, version, name);
  return true;
}

// The stored version holds from here on, for release-4 containers too. A
// container stored without a name gets "NoName" in place of the first six
// characters of the name to stamp.
void MigrControl::takeStoredVersionAndName(const std::string& container, std::string& version) {
  std::string name;
  databases().getDatabaseVersion(container, version, name);
  if (name == noStoredName) dataBaseName_m.replace(0, std::strlen(noNameMark), noNameMark);
}

bool MigrControl::checkedTarget(const std::string& toVersion, std::string& target) {
  target = toVersion.empty() ? defaultTarget : toVersion;
  if (target.size() == versionLength) return true;
  return runFault(MIGR_ERR_VERSION, __LINE__, "Target version supplied (%s) has the wrong format must be like A4.500",
                  toVersion.c_str());
}

bool MigrControl::checkPaths(const std::string& current, const std::string& target) {
  MigrConfigFile& tables = paths();
  if (!tables.checkToVersion(target))
    return runFault(MIGR_ERR_VERSION, __LINE__, "The TO database version %s is not supported\n", target.c_str());
  if (current != target) {
    if (!tables.checkFromVersion(current))
      return runFault(MIGR_ERR_VERSION, __LINE__, "The FROM database version %s is not supported\n",
                      current.c_str());
    if (!tables.doesFromTopathExist(target, current))
      return runFault(MIGR_ERR_VERSION, __LINE__, "The FROM %s to TO version %s is not supported\n",
                      current.c_str(), target.c_str());
  }
  if (fromSecond(current) > fromSecond(target))
    return runFault(
        MIGR_ERR_VERSION, __LINE__,
        "The TO version supplied (%s) is lower than FROM version supplied (%s). Refusing downwards migration\n",
        target.c_str(), current.c_str());
  return true;
}

void MigrControl::setVersions(const std::string& from, const std::string& to) {
  currentVersion_m = from;
  desiredVersion_m = to.empty() ? defaultTarget : to;
  dataBaseVer_m = desiredVersion_m;
}

void MigrControl::cleanupTempDirs() {
  for (MigrWorkDir& dir : workDirectories_g) migrRemoveWorkDir(dir);
}

// ---- Command tags ----

void MigrControl::updateCommandTags(const std::string& file, const std::string& nt, const std::string& ext,
                                    const std::string& chain, const std::string& loopback) {
  const struct {
    const char* tag;
    const std::string& value;
  } tags[] = {{"EXT", ext}, {"CHAIN", chain}, {"NT", nt}, {"LOOPBACK", loopback}};
  MigrConfig::setConfigFielName(file.c_str());
  MigrConfig* reader = MigrConfig::getFileInstance();
  for (const auto& t : tags) {
    MigrConfig::TagLine line;
    const bool presentRead = MigrConfig::findTagLine(reader->getConfigText(), t.tag, tagValueSize, line);
    const std::string& present = line.value;
    int deleted = tagNotFound;
    if (presentRead && t.value != present) deleted = deleteCommandTags(file, t.tag, present);
    if (deleted != tagCommentedOut && !t.value.empty() && t.value != present) writeCommandTags(file, t.tag, t.value);
  }
  reader->refreshBuffer();
}

// Whole lines only: a tag word inside other text, a comment above all, is the
// operator's and stays as it is.
int MigrControl::deleteCommandTags(const std::string& file, const std::string& tag, const std::string& presentValue) {
  std::string text;
  if (!readConfiguration(file, text)) return tagNotFound;
  MigrConfig::TagLine line;
  if (!MigrConfig::findTagLine(text, tag, tagValueSize, line) || line.value != presentValue) return tagNotFound;
  if (line.commented) return tagCommentedOut;
  // The last line, without a line end, goes with the break before it: the
  // file is again what it was before the tag was written after its last line.
  const bool lastWithoutEnd = line.next == text.size() && text.back() != '\n';
  const std::size_t from = lastWithoutEnd && line.start > 0 && text[line.start - 1] == '\n' ? line.start - 1 : line.start;
  replaceConfiguration(file, text.substr(0, from) + text.substr(line.next));
  return tagDeleted;
}

void MigrControl::writeCommandTags(const std::string& file, const std::string& tag, const std::string& value) {
  std::string text;
  if (!readConfiguration(file, text)) return;
  const std::size_t after = MigrConfig::findAfterPathBlock(text);
  if (after == std::string::npos) {
    tagFault(corruptedText);
    return;
  }
  // After the marker's whole line, not right after its word: what follows
  // the word on that line (a comment) stays on it, and the tag is a line.
  const std::string ownLine = tag + " " + value;
  const bool lastLineEnds = after > 0 && text[after - 1] == '\n';
  const std::string inserted = lastLineEnds ? ownLine + "\n" : "\n" + ownLine;
  replaceConfiguration(file, text.substr(0, after) + inserted + text.substr(after));
}

bool MigrControl::readConfiguration(const std::string& file, std::string& text) {
  int fd = FSopen(file.c_str(), FS_O_RDONLY | FS_O_REGULAR, 0);
  if (fd < 0) {
    tagFault(openText, fsNamedErrorText(file, fd));
    return false;
  }
  fsCloseAfterReading(fd);
  if (const int rc = MigrFSProxy::instance()->readFile(file, text); rc < 0) {
    tagFault(corruptedText, fsNamedErrorText(file, rc));
    return false;
  }
  return true;
}

void MigrControl::replaceConfiguration(const std::string& file, const std::string& text) {
  std::string kept;
  // The run's configuration as the option check resolved it; a name given here alone is resolved now.
  const FsTarget* run = fsRunTarget(fsRoleConfig);
  FsTarget target;
  // A name that resolves nowhere fails the replacement's open below.
  if (run == nullptr) static_cast<void>(fsResolveTarget(fsHostPath(file), FsLinks::follow, target));
  int hostError = 0;
  const FsReplaceResult result =
      fsHostReplaceText(run != nullptr ? *run : target, text, FsReplaceSync::durable, &hostError, &kept);
  // The host's reason follows the text, then where the old file was kept.
  const std::string reason = fsNamedErrorText(file, -hostError);
  switch (result) {
    case FsReplaceResult::done: break;
    case FsReplaceResult::openFailed: tagFault(openText, reason); return;
    case FsReplaceResult::writeFailed: tagFault(writeText, reason); return;
    case FsReplaceResult::closeFailed: tagFault(closeText, reason + keptText(kept)); return;
  }
  if (const int synced = FSsync(); synced != FS_OK) tagFault(writeText, fsNamedErrorText(file, synced));
}
