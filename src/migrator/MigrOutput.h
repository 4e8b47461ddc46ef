// The engine's output set-up, apart from the root task so that programs that
// start the node their own way can use it.
#ifndef KELDO_MIGRATOR_MIGROUTPUT_H
#define KELDO_MIGRATOR_MIGROUTPUT_H

#include <string>

#include "migrator/MigrDmTar.h"

#include "platform/trace/Ostream.h"

// The debug dispatcher's output sink: standard output, whose first failure
// is kept (platform/common/std_out.h).
int print_std_out(char* buffer, int length);
// "keldo: standard output: REASON" once a write of it failed, else "".
std::string MigrStdoutFailure();
// Starts the stream manager and keeps a fresh stream's format in defState.
void OstreamInit();
extern Ostream::State defState;
// The node's trace and debug output as its start-up sets them up before any
// set registers its commands: the trace printer (on or off), the console
// streams and the debug dispatcher writing to standard output. false when
// "trc.log" could not be made.
bool MigrStartDebugOutput(bool trace);

// A run whose log or "trc.log" lost a line ends with status 3 through the
// clean-up, after saying why on standard error. Returns while nothing was
// lost. An output archive already in place stays: the old one is gone, and
// the status tells that the run did not end as it should.
void MigrEndIfLogLost();
// From here on a stop request ends the run at its next stop point
// (MigrEndAtStop), one that came earlier ends it now; a failed write of
// standard output requests the stop as a stop signal does.
void MigrTakeStops();
// The end of the run at a stop request: for a signal "Stray Handler N" and
// the record "STRAY SIGNAL" (pix_end_by_signal); for standard output that
// failed before the run's outcome was decided (a console line, a prompt),
// "keldo: standard output: REASON" on standard error and in the log's ERROR
// RECORD "Unable to write the console output". Status 3 either way, through
// the clean-up: no archive, -out as it stood.
[[noreturn]] void MigrEndAtStop(int cause);
// The end of standard output: closed and checked. Returns when all went;
// otherwise the run ends with status 3, the reason said on standard error
// and, after what the log holds already (its footer, -cap's lists), in the
// log with a footer of status 3 (an output archive in place stays).
void MigrEndIfOutputLost();
// The run's last words: "Migration finished with code STATUS" on standard
// output, then MigrEndIfOutputLost.
void MigrFinishOutput(int status);
// The end of a run whose product is a text on standard error (-help, -ver,
// a usage text): both streams closed and checked (MigrEndIfOutputLost's check);
// false, the failure said, when a write of either failed.
bool MigrCloseStreams();
// Asked right before the output archive takes its name (the commit step's
// stillWanted): no while the run is asked to stop or its log lost a line, so
// that a log already lost never commits an archive.
bool MigrArchiveStillWanted();
// Packs directory into the run's output archive (named archive), as the
// option check resolved it (platform/fshost/fs_runfiles.h; the name resolved
// here where none was), only while MigrArchiveStillWanted: MigrDmTar's
// result. A run whose log lost a line, before or during the packing, ends
// here (MigrEndIfLogLost).
int migrMakeArchive(MigrDmTar& tar, const std::string& archive, const std::string& directory);


#endif
