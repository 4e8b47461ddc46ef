// Linked whole into the programs that run (keldo, fsdiag), never into a test:
// the run's stop signals are taken before anything else of the program. The
// priority puts this constructor ahead of every static object of the program
// (those run at the default priority, after every numbered one), so a signal
// during their construction is a stop request like any later one; only the
// dynamic loader's and the shared libraries' start come before it. SIGPIPE
// is ignored here too, before anything can write: a reader that went away is
// a failed write, which the program's one end says (std_out.h), not a signal.
#include "platform/common/run_stop.h"
#include "platform/common/std_out.h"

namespace {

[[gnu::constructor(101)]] void takeStopSignalsFirst() {
  run_stop_take_signals();
  std_out_ignore_sigpipe();
}

}  // namespace
