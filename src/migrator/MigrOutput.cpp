#include "migrator/MigrOutput.h"

#include "migrator/MigrErrors.h"
#include "platform/board/board_pic.h"
#include "platform/common/std_out.h"
#include "platform/common/trc_printer.h"
#include "platform/common/run_stop.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/log/Error.h"
#include "platform/fshost/fs_regular.h"
#include "platform/fshost/fs_runfiles.h"
#include "platform/fsapi/fsapi.h"
#include "platform/log/LogStream.h"
#include "platform/log/MigrSweeper.h"
#include "platform/trace/dbg_dispatch.h"

Ostream::State defState;

namespace {

// The program's name in what it says of its standard streams.
constexpr char programName[] = "keldo";
constexpr unsigned debugHookSlots = 10;

}  // namespace

int print_std_out(char* buffer, int length) {
  // A failure is kept for the session, which ends at its next line (MigrStdoutFailure).
  static_cast<void>(std_out_write(buffer, static_cast<std::size_t>(length)));
  return 0;
}

std::string MigrStdoutFailure() {
  const int error = std_out_failure();
  return error != 0 ? std_out_failure_text(programName, "standard output", error) : "";
}

void OstreamInit() {
  Ostream::initManager();
  Ostream fresh;
  fresh.saveState(defState);
}

bool MigrStartDebugOutput(bool trace) {
  const bool made = trc_init(trace);
  OstreamInit();
  dbg_init(debugHookSlots, print_std_out);
  return made;
}

void MigrEndIfLogLost() {
  if (LogStream::sayLost()) MigrSweeper::instance()->exitTool(Error::failedStatus);
}

void MigrTakeStops() {
  std_out_on_failure(run_stop_stream_failed);
  run_stop_set_handler(MigrEndAtStop);
  run_stop_point();
}

void MigrEndAtStop(int cause) {
  if (cause != RUN_STOP_STREAM_FAILED) pix_end_by_signal(cause);
  const std::string reason = MigrStdoutFailure();
  std_err_printf("%s\n", reason.c_str());
  migrFatal(MIGR_ERR_ENGINE, __FILE__, __LINE__, "Unable to write the console output", reason);
  // Only a test that took over the error service gets here.
  MigrSweeper::instance()->exitTool(Error::failedStatus);
}

void MigrEndIfOutputLost() {
  if (std_out_close(programName, StdStreams::output)) return;
  // The log holds the run's outcome already: it says the end after it.
  Error::amendFooter(MigrStdoutFailure());
  MigrSweeper::instance()->exitTool(Error::failedStatus);
}

void MigrFinishOutput(int status) {
  std_out_printf("Migration finished with code %u\n", static_cast<unsigned>(status));
  MigrEndIfOutputLost();
}

bool MigrCloseStreams() { return std_out_close(programName, StdStreams::outputAndError); }

bool MigrArchiveStillWanted() { return run_stop_pending() == 0 && !LogStream::lineLost(); }

int migrMakeArchive(MigrDmTar& tar, const std::string& archive, const std::string& directory) {
  FsTarget target;
  if (const FsTarget* run = fsRunTarget(fsRoleOutput)) {
    target = *run;
  } else {
    // A name that resolves nowhere is refused by the archive's writer, which names why.
    static_cast<void>(fsResolveTarget(fsHostPath(archive), FsLinks::follow, target));
  }
  MigrEndIfLogLost();
  const int rc = tar.createDmTar(target, archive, directory, MigrArchiveStillWanted);
  // An archive given up because the log was lost is said as a lost log.
  if (rc != 0) MigrEndIfLogLost();
  return rc;
}


