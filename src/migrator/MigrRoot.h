// The root task's work: the node layers in a fixed order, the command line,
// the log, then the debug mode or one migration, and the end of the process
// with the run's status.
#ifndef KELDO_MIGRATOR_MIGRROOT_H
#define KELDO_MIGRATOR_MIGRROOT_H

#include "platform/trace/Ostream.h"

// Never returns: every way out ends the process.
[[noreturn]] void MigrRootRun();

// The debug dispatcher's output sink: standard output.
int print_std_out(char* buffer, int length);
// Starts the stream manager and keeps a fresh stream's format in defState.
void OstreamInit();
extern Ostream::State defState;

#endif
