// Running the configured migration and reporting it: the status report, the
// output archive and the log's one footer.
#include <cstdio>

#include "migrator/MigrControl.h"
#include "migrator/MigrDmTar.h"
#include "migrator/MigrErrors.h"
#include "migrator/MigrOptions.h"
#include "migrator/MigrOutput.h"
#include "migrator/Migrator.h"
#include "platform/common/run_stop.h"
#include "platform/log/Error.h"
#include "platform/log/LogStream.h"
#include "platform/log/MigrSweeper.h"

namespace {

constexpr int capabilitiesStatus = 0;

// The status report's line for each status of a run.
struct StatusLine {
  int status;
  bool checkOnly;
  const char* text;
};
const StatusLine statusLines[] = {
    {MIGR_FAIL, false, "Migration failed"},
    {MIGR_FAIL, true, "Migration failed"},
    {CONSISTENCY_CHECKING_FAIL, false, "Consistency ckecking failed"},
    {CONSISTENCY_CHECKING_FAIL, true, "Consistency ckecking failed"},
    {MIGR_OK, true, "Consistency checking on the database is successful"},
    {MIGR_OK, false, "Conversion & consistency checking of the database is Completed "},
};

}  // namespace

int MigrControl::initMigration(const std::string& outputFile) {
  run_stop_point();
  if (capFlag_m) {
    migrator().printCapablities();
    // The lists are the run's product: the log closed, and a line lost ends the run as a migration's
    // does (the exit sweeper says it and ends with 3).
    static_cast<void>(LogStream::close());
    MigrEndIfOutputLost();
    MigrSweeper::instance()->exitTool(capabilitiesStatus);
  }
  int status;
  if (desiredVersion_m != currentVersion_m) {
    status = migrator().migration(currentVersion_m, desiredVersion_m, dataBaseVer_m, dataBaseName_m);
    printStatus(status, false);
    if (status == MIGR_OK) makeTar(outputFile);
  } else {
    status = migrator().consistencyCheck(desiredVersion_m);
    printStatus(status, true);
  }
  printFooter(status);
  return status;
}

void MigrControl::makeTar(const std::string& outputFile) {
  const std::string archive = migrOutputName(outputFile, false);
  if (migrMakeArchive(*migTar_m, archive, migrator().getCurrentContainerId()) != 0) {
    migrFatal(MIGR_ERR_ENGINE, __FILE__, __LINE__, "Unable to create the output tar file", migTar_m->failure());
    return;
  }
  // The archive is in place: the run's outcome is decided, and the archive stays.
  run_stop_settle();
  {
    StatusStream out;
    out << "\nOutput database tar file name: " << archive.c_str() << endl;
  }
  // A line lost now ends the run with 3: the footer says so where it can be written.
  printFooter(MIGR_OK);
  MigrEndIfLogLost();
}

void MigrControl::printStatus(int status, bool checkOnly) {
  StatusStream out;
  out << endl << "************ Status Report *************" << endl;
  for (const StatusLine& line : statusLines) {
    if (line.status == status && line.checkOnly == checkOnly) out << line.text << endl;
  }
}

void MigrControl::printFooter(int status) {
  if (footerWritten_m) return;
  footerWritten_m = true;
  Error::printFooter(Error::exitingText(status).c_str());
}
