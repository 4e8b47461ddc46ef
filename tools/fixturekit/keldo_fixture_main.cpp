// keldo_fixture DESC OUT: writes the container that the description file
// DESC gives (FixtureDesc.h) to OUT, an archive when OUT ends in ".tar", else
// a new directory. The node starts as the tool starts it, since the
// container is written through the database itself.
//
// Exit 0 and nothing on standard output when written; 2 with
// "<file>:<line>: <reason>" for a refused description, or with the usage
// line; 1 with a message for any other failure, 3 when a database report
// ends the run. No output is left after a failure, nor the reset-safe
// zone's file after any end.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "migrator/MigrCleanUp.h"
#include "migrator/MigrOutput.h"
#include "migrator/MigrStart.h"
#include "platform/common/std_out.h"
#include "platform/log/MigrSweeper.h"
#include "tools/fixturekit/FixtureWriter.h"

namespace {

constexpr int usageStatus = 2;
constexpr int startStatus = 3;

// Parsed before the node starts: a refused description leaves nothing behind.
FixtureDesc desc_g;

// Writes desc_g to the output; the exit status.
int writeOutput(const char* out) {
  std::string error;
  const FixtureStatus status = fixtureWrite(desc_g, out, error);
  if (status != fixtureDone) std_err_printf("keldo_fixture: %s\n", error.c_str());
  return status;
}

// Reads and parses the description into desc_g; the exit status when that
// fails, else 0. Its locals end here: the node's start never returns.
int readDescription(const char* path) {
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) {
    // The stream keeps no reason of its own: the host's is the last call's.
    const char* reason = errno != 0 ? std::strerror(errno) : "cannot be read";
    std_err_printf("keldo_fixture: cannot read %s: %s\nusage: keldo_fixture DESC OUT\n", path, reason);
    return usageStatus;
  }
  std::string error;
  if (fixtureParse(text.str(), path, desc_g, error)) return 0;
  std_err_printf("%s\n", error.c_str());
  return fixtureBadDesc;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std_err_printf("usage: keldo_fixture DESC OUT\n");
    return usageStatus;
  }
  if (int status = readDescription(argv[1])) return status;
  MigrStartNode(argc, argv);
}

void root() {
  int status = startStatus;
  // A report that ends the run still removes the zone file.
  MigrSweeper::instance()->registerCleanupRoutine(cleanUp);
  if (MigrRootStart() == 0) {
    MigrStartDebugOutput(false);
    status = writeOutput(argarray[2]);
  }
  // Nothing goes to standard output; what a layer might print there is
  // checked as in every program (a failure said, status 1).
  if (!std_out_close("keldo_fixture", StdStreams::output) && status == 0) status = 1;
  cleanUp();
  std::exit(status);
}
