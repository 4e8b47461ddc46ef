// Stand-in for the part of a run that is not built yet: the debug mode. It
// ends the tool with a non-recoverable report, so no run claims success.
#include "migrator/MigrErrors.h"
#include "migrator/MigrTrcDbg.h"

namespace {

const char* const debugModeMissing = "Debug mode not built yet";

}  // namespace

MigrTrcDbg::MigrTrcDbg(const std::string& runKey) : baseDir_m("baseDir_" + runKey) {}

MigrTrcDbg::~MigrTrcDbg() = default;

void MigrTrcDbg::configure(const std::string& /*inputFile*/, const std::string& outputFile) {
  outputFile_m = outputFile;
  migrFatal(MIGR_ERR_ENGINE, __FILE__, __LINE__, debugModeMissing);
}

void MigrTrcDbg::executeTrcDbgCmds() { migrFatal(MIGR_ERR_ENGINE, __FILE__, __LINE__, debugModeMissing); }
