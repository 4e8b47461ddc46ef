// The exit sweeper: the one place that knows what the run leaves behind it
// (the reset-safe zone's file, work directories). Components register a
// clean-up routine when they create something to remove; exitTool runs them all
// in registration order, then the one registered to run last, and ends the
// process.
#ifndef KELDO_PLATFORM_LOG_MIGRSWEEPER_H
#define KELDO_PLATFORM_LOG_MIGRSWEEPER_H

#include <string>

#include "platform/log/MigrPtrVector.h"

class MigrSweeper {
 public:
  typedef void (*CleanupRoutine)();

  static MigrSweeper* instance();
  // A null routine is a broken precondition.
  void registerCleanupRoutine(CleanupRoutine a);
  // The routine that runs after every other one, whenever those were
  // registered: the removal of the name that tells other runs the rest are
  // this run's own (the zone file), which must outlast them all. A null
  // routine is a broken precondition; a second replaces the first.
  void registerLastRoutine(CleanupRoutine a);
  // Runs the routines not run yet, then ends the process with exitStatus (1
  // for a non-zero status whose low 8 bits are 0). Called again from a routine
  // (a report that ends the run), it goes on with the routines after it.
  [[noreturn]] void exitTool(int exitStatus);
  // True once the process exit has begun: nothing may start a clean-up then.
  static bool exitBegun();
  // True once exitTool could not remove a file or an old tree a commit step
  // left (named in the log): the routines that run after it keep what the
  // next run needs to remove it (keldo's zone file).
  static bool leftoversStayed();
  // A name of the run's own that the end could not remove, code the host's
  // reason: "Clean-up could not remove NAME: REASON" in the log, where the
  // next run in the directory removes it (the status stays); a program
  // without a log says it on standard error, as its ERROR RECORDs
  // (std_err_left_line), and exitTool then ends a run that would have ended
  // 0 with 1 (std_err_left_status), as nothing removes it after.
  static void sayStayed(const std::string& path, int code);

 private:
  MigrSweeper();
  ~MigrSweeper() = default;
  void cleanup();

  MigrPtrVector cleanupCallbacks_m;
  int nextRoutine_m;             // the first routine not yet run
  CleanupRoutine lastRoutine_m;  // not yet run
  static MigrSweeper* instance_m;
};

#endif
