#include "migrator/MigrRoot.h"

#include <cstdio>
#include <string>
#include <vector>

#include "datamngt/api/DmFlat.h"
#include "debug/DmTrDe.h"
#include "memory/krnltrc/trctool.h"
#include "memory/setup/memory_setup.h"
#include "migrator/MigrCleanUp.h"
#include "migrator/MigrControl.h"
#include "migrator/MigrFSProxy.h"
#include "migrator/MigrOptions.h"
#include "migrator/MigrOutput.h"
#include "migrator/MigrStart.h"
#include "migrator/MigrTrcDbg.h"
#include "platform/common/err_service.h"
#include "platform/common/run_key.h"
#include "platform/common/std_out.h"
#include "platform/common/trc_printer.h"
#include "platform/fsapi/fsapi.h"
#include "platform/log/Error.h"
#include "platform/log/LogStream.h"
#include "platform/log/MigrSweeper.h"
#include "platform/trace/dbg_dispatch.h"

namespace {

const char* const rootUser = "root";

// The sweeper runs cleanUp, registered by the node layers' start (MigrRootStart).
[[noreturn]] void endProcess(int status) { MigrSweeper::instance()->exitTool(status); }

void reportStartFailure(std::uint32_t code, int line) {
  err_report(code, ERR_CLASS_NON_RECOV, rootUser, __FILE__, line, nullptr, 0);
}

// The file API, then XAPI: a failure ends the tool, with no zone file left.
void startNodeLayers() {
  if (std::uint32_t rc = MigrRootStart()) {
    cleanUp();
    reportStartFailure(rc, __LINE__);
  }
}

void formRunKey() { std::snprintf(hostid_pid, sizeof hostid_pid, "%s", run_key().c_str()); }

std::vector<std::string> processArguments() {
  std::vector<std::string> args;
  for (int i = 0; i < argcount; ++i) args.emplace_back(argarray[i] != nullptr ? argarray[i] : "");
  return args;
}

void readOptions() {
  setOptionDefaults();
  MigrCmdOutcome outcome = readCommandLine(processArguments());
  if (!outcome.endsRun) return;
  // A failure is kept, for MigrCloseStreams to say.
  static_cast<void>(std_err_write(outcome.text.data(), outcome.text.size()));
  // -help and -ver have their text for product: one that could not be written fails.
  const bool written = MigrCloseStreams();
  endProcess(written || outcome.status != 0 ? outcome.status : Error::failedStatus);
}

void startLogging() {
  if (!Error::errorEarlyInit(logFile.c_str(), static_cast<unsigned long>(logAppend), logNamedByTool))
    endProcess(MIGR_USAGE_STATUS);
  if (!MigrStartDebugOutput(trcFlag != 0)) MigrEndIfLogLost();
  trctool_init();
  // A log stream that cannot be opened is noted as a lost log, which ends the run here.
  LogStream::init(logFile.c_str(), trcFlag != 0, logNamedByTool);
  MigrEndIfLogLost();
}

// The objects of the program that the run relies on, made here, once the
// node layers and the log exist, rather than at process start.
typedef void (*ProgramInit)();
const ProgramInit programInits[] = {
    [] { constructProzoneSpare(); },
    [] { Error::instanceError(); },
    [] { MigrFSProxy::instance(); },
    [] { dm_buildNotifyLists(); },
    [] { dm_installDebugSet(); },
};

void runProgramInits() {
  for (ProgramInit init : programInits) init();
}

int runDebugMode() {
  MigrTrcDbg debugMode(hostid_pid);
  debugMode.configure(inputFile, outputFile);
  debugMode.executeTrcDbgCmds();
  return 0;
}

int runMigration() {
  MigrControl control(hostid_pid);
  control.updateCommandTags(cfgFile, nt, ext, chain, loopback);
  control.configure(cfgFile, inputFile, fromVersion, toVersion, databaseName, capFlag, nceFlag);
  migApplicationInits();
  return control.initMigration(outputFile);
}

// The run wrote the log's one footer already.
[[noreturn]] void finish(int status) {
  MigrEndIfLogLost();
  MigrFinishOutput(status);
  MigrSweeper::instance()->exitTool(status);
}

}  // namespace

void MigrRootRun() {
  startNodeLayers();
  formRunKey();
  readOptions();
  noteRunFiles();
  startLogging();
  // From here on a signal, or standard output that failed, ends the run with
  // its footer at the run's next stop point; one that came earlier ends it now.
  MigrTakeStops();
  removeDeadRunsDebris();
  runProgramInits();
  Error::initStreamError();
  finish(interactiveMode ? runDebugMode() : runMigration());
}
