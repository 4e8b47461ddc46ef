#include "platform/log/MigrSweeper.h"

#include <cstdlib>
#include <new>
#include <string>

#include "platform/common/run_stop.h"
#include "platform/common/std_out.h"
#include "platform/fshost/fs_commit.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/fshost/fs_treecommit.h"
#include "platform/log/Error.h"
#include "platform/log/LogStream.h"
#include "platform/nodecls/udro_assert.h"
#include "platform/trace/OstreamSinks.h"

MigrSweeper* MigrSweeper::instance_m = nullptr;

namespace {
// Set once exitTool begins the process exit.
bool exitBegun_m = false;
// Set once the end could not remove a name a commit left.
bool leftoversStayed_m = false;

void noteStayed(const std::string& path, int code) {
  MigrSweeper::sayStayed(path, code);
  leftoversStayed_m = true;
}
// A success whose log lost a line is a failure, said once on standard error.
int failedIfLogLost(int status) {
  if (status != 0 || !LogStream::sayLost()) return status;
  return Error::failedStatus;
}
}  // namespace

MigrSweeper::MigrSweeper() : cleanupCallbacks_m(0, nullptr), nextRoutine_m(0), lastRoutine_m(nullptr) {
  if (instance_m == nullptr) instance_m = this;
}

// The sweeper is never destroyed: its array may live in node memory, and an
// exit-time destructor must not call into the executive, which may be gone.
MigrSweeper* MigrSweeper::instance() {
  alignas(MigrSweeper) static unsigned char storage[sizeof(MigrSweeper)];
  static MigrSweeper* const sweeper = new (storage) MigrSweeper();
  (void)sweeper;
  return instance_m;
}

void MigrSweeper::registerCleanupRoutine(CleanupRoutine a) {
  UDRO_PRECONDITION(a);
  cleanupCallbacks_m.push_back(reinterpret_cast<void*>(a));
}

void MigrSweeper::registerLastRoutine(CleanupRoutine a) {
  UDRO_PRECONDITION(a);
  lastRoutine_m = a;
}

// The end is read again after every call: a routine may register another.
void MigrSweeper::cleanup() {
  while (nextRoutine_m < cleanupCallbacks_m.size()) {
    CleanupRoutine routine = reinterpret_cast<CleanupRoutine>(cleanupCallbacks_m[nextRoutine_m++]);
    routine();
  }
  // Taken before it runs: a report that ends the run from inside it must not run it again.
  const CleanupRoutine last = lastRoutine_m;
  lastRoutine_m = nullptr;
  if (last != nullptr) last();
}

void MigrSweeper::exitTool(int exitStatus) {
  // The status is given: a signal from now on changes nothing.
  run_stop_settle();
  // Export files still open get what their streams gathered before a
  // routine may remove the directory they are in.
  FileStream::writeAllGathered();
  // A whole file or tree the end cut short (an export under way) is given
  // up, the old one kept; an old file a commit could not remove is tried again.
  for (const FsLeftover& stayed : fsEndReplacements()) noteStayed(stayed.path(), stayed.failure);
  for (const T_fsTreeFailure& stayed : fsEndTreeReplacements()) noteStayed(stayed.path, stayed.code);
  // The log is a product of every run that writes one: a line lost, also
  // one the clean-up names, never lets the run end as a success.
  exitStatus = failedIfLogLost(exitStatus);
  cleanup();
  exitStatus = std_err_left_status(failedIfLogLost(exitStatus));
  // The process status keeps only the low 8 bits; a failure must not read as success.
  int status = exitStatus != 0 && (exitStatus & 0xFF) == 0 ? 1 : exitStatus;
  exitBegun_m = true;
  std::exit(status);
}

bool MigrSweeper::exitBegun() { return exitBegun_m; }

bool MigrSweeper::leftoversStayed() { return leftoversStayed_m; }

void MigrSweeper::sayStayed(const std::string& path, int code) {
  const std::string line = "Clean-up could not remove " + path + ": " + fsErrorText(code);
  if (LogStream::hasLog()) return LogStream::appendLine(line);
  std_err_left_line(line);
}
