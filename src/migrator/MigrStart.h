// The tool's start-up: the process entry's work, the node start routine MAIN
// and the root entry that the executive's "ROOT" task calls once the node
// platform stands.
#ifndef KELDO_MIGRATOR_MIGRSTART_H
#define KELDO_MIGRATOR_MIGRSTART_H

#include <cstdint>

// The process's arguments, kept by the process entry for root.
extern int argcount;
extern char** argarray;
// The run key "%lx_%lx" of host id and process id.
extern char hostid_pid[80];

// The process entry's work: node RAM, the board, then MAIN. Does not return:
// either root ends the process, or MAIN came back because a configuration
// call was refused, which ends it with status 3 after
// "Migration Finished. Please check the logfile.". The program took its stop
// signals before anything else of it (the board's start has them taken,
// platform/common/run_stop.h); here it gets keldo's end at a stop request
// (MigrEndAtStop) unless it installed its own: "Stray Handler N", the record
// "STRAY SIGNAL" and status 3, through the exit sweeper's clean-up. Until
// the root task runs, a request waits for the program's first stop point.
[[noreturn]] void MigrStartNode(int argc, char** argv);

// Configures and starts the executive; returns 0 only when that failed.
int MAIN();

// The root entry: each program that starts the node defines its own.
void root();

// The root task's first steps, in order: the file API, XAPI's memory, XAPI
// with its timer tasks; then the run's clean-up (cleanUp) is registered with
// the exit sweeper as the routine that runs last, so that every program that
// starts the node removes its zone file on every end that goes through the
// sweeper, a report's too. 0, or the first failing status (already reported).
std::uint32_t MigrRootStart();

// Test seam: the CPU type MAIN hands to system_init (7); another value makes
// the start-up refuse its configuration.
void MigrSetCpuType(std::uint32_t cpu_type);

#endif
