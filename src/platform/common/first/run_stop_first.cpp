// Linked whole into every tool (keldo_tool), never into a test: the run's
// stop signals are taken before anything else of the program, also in the
// tools that do not start the node (fsshell, keldo_dump, keldo_tar,
// dbfixture); in one that starts it the board's start takes them too, and
// the second time changes nothing. The priority puts this
// constructor ahead of every static object of the program (those run at the
// default priority, after every numbered one), so a signal during their
// construction is a stop request like any later one; only the dynamic
// loader's and the shared libraries' start come before it.
#include "platform/common/run_stop.h"

namespace {

[[gnu::constructor(101)]] void takeStopSignalsFirst() { run_stop_take_first(); }

}  // namespace
