// The end of the process for the layers the exit sweeper (platform/log) does
// not serve: the executive and the zone's flat layer below it, the node's
// shell, which the test programs run without it, and the process entry before
// the node's memory exists. A run that has started ends through
// MigrSweeper::exitTool, which sweeps first.
#ifndef KELDO_PLATFORM_COMMON_PROC_END_H
#define KELDO_PLATFORM_COMMON_PROC_END_H

// Flushes the standard streams and runs the exit handlers (the zone file's
// removal among them) before the process ends with status.
[[noreturn]] void proc_exit(int status);
// Ends at once with nothing run: a state the program cannot leave otherwise.
[[noreturn]] void proc_abort();
// handler runs when the process ends through proc_exit or a return from
// main, the last registered first. False when it cannot be registered.
bool proc_at_exit(void (*handler)());

#endif
