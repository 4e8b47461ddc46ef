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
// SIGINT, SIGTERM, SIGHUP and SIGQUIT, taken before anything else (the
// board's start takes them), end it as they end keldo, at its next stop
// point: the container's write gives up as after a failed write, and the
// end is "Stray Handler N", the record "STRAY SIGNAL" and status 3 through
// the exit sweeper (the scratch directory and the zone file removed, an
// older output as it stood). Once the output took its name a signal changes
// nothing.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "migrator/MigrOutput.h"
#include "migrator/MigrStart.h"
#include "platform/common/host_read.h"
#include "platform/common/run_key.h"
#include "platform/common/run_stop.h"
#include "platform/common/std_out.h"
#include "platform/log/MigrSweeper.h"
#include "platform/zonefile/zone_file.h"
#include "tools/fixturekit/FixtureWriter.h"

namespace {

constexpr int usageStatus = 2;
constexpr int startStatus = 3;
constexpr std::size_t descriptionLimit = std::size_t(64) << 20;

// Parsed before the node starts: a refused description leaves nothing behind.
FixtureDesc desc_g;

// What could fail once the container is written is done before it takes the
// output's name, so that its failure leaves no output: standard output, which
// takes nothing but where a layer might print, is checked as every program
// checks it (the failure said there), and the zone file goes.
bool lastSteps(std::string& error) {
  if (!std_out_close("keldo_fixture", StdStreams::output)) return false;
  if (const int removed = zone_file_remove()) {
    error = "cannot remove " + prozone_file_name() + ": " + std::strerror(removed);
    return false;
  }
  return true;
}

// Writes desc_g to the output; the exit status.
int writeOutput(const char* out) {
  std::string error;
  const FixtureStatus status = fixtureWrite(desc_g, out, error, lastSteps);
  // A stop asked for says its own end.
  if (status != fixtureDone && !error.empty() && run_stop_pending() == 0)
    std_err_printf("keldo_fixture: %s\n", error.c_str());
  return status;
}

// Reads and parses the description into desc_g; the exit status when that
// fails, else 0. Its locals end here: the node's start never returns.
int readDescription(const char* path) {
  std::string text;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  const int rc = fd < 0 ? -errno : host_read_all(fd, descriptionLimit, text);
  // Only read: its close says nothing of what was read.
  if (fd >= 0) ::close(fd);
  if (rc != 0) {
    std_err_printf("keldo_fixture: cannot read %s: %s\nusage: keldo_fixture DESC OUT\n", path, std::strerror(-rc));
    return usageStatus;
  }
  std::string error;
  if (fixtureParse(text, path, desc_g, error)) return 0;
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

// The node's start registered the zone file's removal with the exit sweeper,
// which every end runs: this one, and a report's.
void root() {
  int status = startStatus;
  if (MigrRootStart() == 0) {
    MigrStartDebugOutput(false);
    // A signal that came while the node started ends the run here.
    run_stop_point();
    status = writeOutput(argarray[2]);
  }
  // The output took its name: a signal from now on changes nothing. Else one
  // that came during the write (which gave up for it) ends the run here.
  if (status == 0) run_stop_settle();
  run_stop_point();
  // An output written passed the check of standard output in its last steps;
  // after a failure it is checked here only to say what failed there too.
  if (status != 0) static_cast<void>(std_out_close("keldo_fixture", StdStreams::output));
  MigrSweeper::instance()->exitTool(status);
}
