#include "migrator/MigrTrcDbg.h"

#include "datamngt/api/Database.h"
#include "datamngt/api/DmFlat.h"
#include "debug/dml/DmExportFile.h"
#include "migrator/MigrCleanUp.h"
#include "migrator/MigrErrors.h"
#include "migrator/MigrFSProxy.h"
#include "migrator/MigrOptions.h"
#include "migrator/MigrOutput.h"
#include "migrator/MigrUsage.h"
#include "migrator/MigrUtility.h"
#include "platform/board/board.h"
#include "platform/common/config_words.h"
#include "platform/common/run_key.h"
#include "platform/common/run_stop.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/common/dbg_output.h"
#include "platform/fshost/fs_runfiles.h"
#include "platform/fsapi/fsapi.h"
#include "platform/log/Error.h"
#include "platform/log/LogStream.h"
#include "platform/log/MigrDbgDispatch.h"
#include "platform/log/MigrSweeper.h"

std::string baseDir_m;

namespace {

// The report lines of the three failures that end the debug mode.
constexpr int baseDirLine = 217;
constexpr int untarLine = 225;
constexpr int tarLine = 306;

constexpr int standardInput = 0;

// Only a base directory this run made is removed.
MigrWorkDir baseDir_g;

// The sync of every table before the archive is packed: why the session's
// changes did not all reach the table files, or empty. With writing to disk
// disabled the sync answers 0 and writes nothing, and the changes it left in
// the cache would be missing from the archive.
std::string unsyncedChanges(d_Database& db) {
  const T_DMresult result = dm_table_sync(C_FREE_TABLE);
  if (result != DM_OK) return dm_error(result);
  const CController* engine = db.getEngine();
  const CCache* cache = engine != nullptr ? engine->getCache() : nullptr;
  if (cache == nullptr || cache->getNbrDirtyEl() == 0) return "";
  return std::to_string(cache->getNbrDirtyEl()) + " changed records not written" +
         (is_dm_writing_access_disabled() ? ": writing access to disk disabled" : "");
}

}  // namespace

void cleanupBeseDir() { migrRemoveWorkDir(baseDir_g); }

MigrTrcDbg::MigrTrcDbg(const std::string& runKey) { baseDir_m = run_scratch_name(runScratchDebugBase, runKey); }

MigrTrcDbg::~MigrTrcDbg() = default;

void MigrTrcDbg::configure(const std::string& inpFileName, const std::string& outpFileName) {
  MigrSweeper::instance()->registerCleanupRoutine(cleanupBeseDir);
  baseDir_g.name = baseDir_m;
  const int made = migrMakeWorkDir(baseDir_g);
  if (made != FS_OK) {
    migrFatal(MIGR_ERR_ENGINE, __FILE__, baseDirLine, "Unable to create the \"base\" directory",
              baseDir_m + ": " + fsErrorText(made));
    return;
  }
  fsRunTreeAdd(baseDir_m, "a file of the open container");
  if (migTar_m.extractFromTar(inpFileName, baseDir_m, containerId_m) != 0) {
    migrFatal(MIGR_ERR_ENGINE, __FILE__, untarLine, "Input Tarfile is corrupted, not able to untar.",
              migTar_m.failure());
    return;
  }
  stampVersion();
  outFileName_m = outpFileName;
}

// A release-4 container names its version in its path; any other keeps the
// version and name already in its "config" file.
void MigrTrcDbg::stampVersion() {
  std::string inPath;
  MigrUtility::getVersionFromPath(containerId_m, inPath);
  std::string version;
  std::string name;
  if (!inPath.empty()) {
    MigrUtility::convertTo2dot3Format(inPath, version);
    name = inPath + "_db";
  } else {
    char storedVersion[DM_VERSION_LEN + 1] = {};
    char storedName[DM_VERSION_LEN + 1] = {};
    d_Database::getDatabaseVersion(containerId_m.c_str(), storedVersion, storedName);
    version = storedVersion;
    name = storedName;
  }
  database_m.openDB(containerId_m, MigrDatabase::readWrite);
  d_Database::setDatabaseVersion(containerId_m.c_str(), version.c_str(), name.c_str());
}

void MigrTrcDbg::executeTrcDbgCmds() {
  MigrDbgDispatch* dispatch = MigrDbgDispatch::getInstance();
  dbg_printf("\nOffline database migration tool(Version: %s Build: %s)\n\r", toolVersion_m, migrBuildNumber());
  dbg_printf("-------------------------------------------------\n\r");
  dbg_printf("Debug window to view and modify the database.\n\r");
  dbg_printf("Type exit to exit from the debug shell hierarchy. \n\n\r");
  dbg_printf(">");
  std::string line;
  while (readDbgCmdLine(line)) {
    if (!dispatch->dbgInput(&line[0])) break;
  }
  // A console line that could not be shown ends the session here too, before the archive.
  run_stop_point();
  const std::string archive = migrOutputName(outFileName_m, true);
  // Every change of the session reaches the table files, also those of a
  // DML run that failed part-way.
  if (const std::string reason = unsyncedChanges(*database_m.getDB()); !reason.empty()) {
    dbg_printf("Unable to write the session's changes: %s\n\r", reason.c_str());
    migrFatal(MIGR_ERR_ENGINE, __FILE__, __LINE__, "Unable to write the session's changes to the table files", reason);
    return;
  }
  if (migrMakeArchive(migTar_m, archive, containerId_m) != 0) {
    migrFatal(MIGR_ERR_ENGINE, __FILE__, tarLine, "Unble to create the output tar file", migTar_m.failure());
    return;
  }
  // The archive is in place: the session's outcome is decided, and the archive stays.
  run_stop_settle();
  const std::string created = "The output tar file created with name " + archive;
  // An export the host would not write is a product of the session lost: the
  // archive of its changes stands, and the session ends as a failure.
  if (const std::string& lost = dm_exportLost(); !lost.empty()) {
    LogStream::appendLine(created);
    migrFatal(MIGR_ERR_ENGINE, __FILE__, __LINE__, "An export of the session could not be written", lost);
    return;
  }
  // Where a line was lost since, the footer names the status the session ends with instead.
  Error::printFooter((created + "\n").c_str());
  MigrEndIfLogLost();
}

// The session ends as a failure: no archive, -out as it stood.
void MigrTrcDbg::inputFailed(int code) {
  const std::string reason = "standard input: " + fsErrorText(code);
  dbg_printf("Unable to read the console input: %s\n\r", fsErrorText(code).c_str());
  migrFatal(MIGR_ERR_ENGINE, __FILE__, __LINE__, "Unable to read the console input", reason);
}

// Reads byte by byte, waiting through the board so that host signals are
// served while the console waits; a signal that ends the run ends it here. A
// line that does not fit is read to its end and dropped whole: its rest would
// run as a command the operator never typed (the node took it as a line of its
// own).
bool MigrTrcDbg::readDbgCmdLine(std::string& cmdLine) {
  cmdLine.clear();
  // A console write that failed requested the stop (MigrTakeStops): the
  // session ends before any further command, as at a failed read.
  run_stop_point();
  if (inputEnded_m) return false;
  bool tooLong = false;
  for (;;) {
    board_poll_stdin(-1);
    run_stop_point();
    char c = 0;
    const int got = FSread(standardInput, &c, 1);
    if (got < 0 && fsIoFailure(got) == FS_EINTR) continue;
    // A read the host refused is no end of the input: the line it cut runs no part of it.
    if (got < 0) inputFailed(fsIoFailure(got));
    if (got != 1) {
      inputEnded_m = true;
      if (cmdLine.empty() && !tooLong) return false;
      break;
    }
    if (c == '\n') break;
    if (cmdLine.size() < lineLength) {
      cmdLine += c;
    } else {
      tooLong = true;
    }
  }
  if (tooLong) {
    dbg_printf("Line refused: a console line holds at most %u characters\n\r", static_cast<unsigned>(lineLength));
    cmdLine.clear();
  }
  return true;
}
