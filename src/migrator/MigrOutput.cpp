#include "migrator/MigrOutput.h"

#include <cstdio>

#include "platform/common/dbg_output.h"
#include "platform/common/trc_printer.h"
#include "platform/fsapi/fs_error_text.h"
#include "platform/fsapi/fs_output.h"
#include "platform/fsapi/fsapi.h"
#include "platform/log/LogStream.h"
#include "platform/log/MigrSweeper.h"
#include "platform/trace/dbg_dispatch.h"

Ostream::State defState;

namespace {

constexpr int stdoutDescriptor = 1;
constexpr unsigned debugHookSlots = 10;
constexpr int lostLogStatus = 3;

// "trc.log" is the tool's own name: never written through a link.
std::FILE* openOwnTrace(const char* name, bool append, int* error) {
  return fsOpenOutputStream(name, (append ? fsOutAppend : fsOutTruncate) | fsOutNoFollow, error);
}

// The output archive a check let stand. Never destroyed: the last check runs
// at the process's end.
FsOutputFile& keptArchive_g = *new FsOutputFile();

}  // namespace

int print_std_out(char* buffer, int length) {
  if (dbg_stdout_failed()) return 0;
  if (FSwrite(stdoutDescriptor, buffer, length) < 0) dbg_stdout_mark_failed();
  return 0;
}

void OstreamInit() {
  Ostream::initManager();
  Ostream fresh;
  fresh.saveState(defState);
}

bool MigrStartDebugOutput(bool trace) {
  trc_set_opener(openOwnTrace);
  const bool made = trc_init(trace);
  OstreamInit();
  dbg_init(debugHookSlots, print_std_out);
  return made;
}

void MigrEndIfLogLost(const FsOutputFile& archive) {
  std::string lost = LogStream::failure();
  if (lost.empty() && trc_failure() != 0) lost = std::string("trc.log: ") + fsErrorText(trc_failure());
  if (lost.empty()) {
    if (!archive.path.empty()) keptArchive_g = archive;
    return;
  }
  std::fprintf(stderr, "ERROR writing log file: %s. Tool is exiting\n", lost.c_str());
  fsRemoveOutput(archive.path.empty() ? keptArchive_g : archive);
  MigrSweeper::instance()->exitTool(lostLogStatus);
}
