// The root task's work: the node layers in a fixed order, the command line,
// the log, then the debug mode or one migration, and the end of the process
// with the run's status.
#ifndef KELDO_MIGRATOR_MIGRROOT_H
#define KELDO_MIGRATOR_MIGRROOT_H

// Never returns: every way out ends the process.
[[noreturn]] void MigrRootRun();

#endif
