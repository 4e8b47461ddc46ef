// The engine's output set-up, apart from the root task so that programs that
// start the node their own way can use it.
#ifndef KELDO_MIGRATOR_MIGROUTPUT_H
#define KELDO_MIGRATOR_MIGROUTPUT_H

#include <string>

#include "platform/fsapi/fs_output.h"
#include "platform/trace/Ostream.h"

// The debug dispatcher's output sink: standard output.
int print_std_out(char* buffer, int length);
// Starts the stream manager and keeps a fresh stream's format in defState.
void OstreamInit();
extern Ostream::State defState;
// The node's trace and debug output as its start-up sets them up before any
// set registers its commands: the trace printer (on or off), the console
// streams and the debug dispatcher writing to standard output. false when
// "trc.log" could not be made.
bool MigrStartDebugOutput(bool trace);

// A run whose log or "trc.log" lost a line ends with status 3 through the
// clean-up, after saying why on standard error and removing archive (the
// output the run made, by the identity it had when made; none without a
// path): an archive beside an incomplete log would read as a complete run,
// and a file put at its name since is not the run's. Returns while nothing
// was lost; an archive let stand then is removed by a later call that finds
// a line lost.
void MigrEndIfLogLost(const FsOutputFile& archive = FsOutputFile());

#endif
