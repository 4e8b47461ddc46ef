// The engine's output set-up, apart from the root task so that programs that
// start the node their own way can use it.
#ifndef KELDO_MIGRATOR_MIGROUTPUT_H
#define KELDO_MIGRATOR_MIGROUTPUT_H

#include "platform/trace/Ostream.h"

// The debug dispatcher's output sink: standard output.
int print_std_out(char* buffer, int length);
// Starts the stream manager and keeps a fresh stream's format in defState.
void OstreamInit();
extern Ostream::State defState;
// The node's trace and debug output as its start-up sets them up before any
// set registers its commands: the trace printer (on or off), the console
// streams and the debug dispatcher writing to standard output.
void MigrStartDebugOutput(bool trace);

#endif
