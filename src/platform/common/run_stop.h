// A run's stop signals and its stop requests, in one place. A signal that
// would end the run (a hang-up, an interrupt, a quit, a termination) is only
// recorded where it arrives, in this module's host handler; the run acts on
// it at its own stop points, places of its flow where ending is as safe as
// any failure's end, and ends there through the same clean-up. Work that
// makes a file of its own (an archive being packed or unpacked, an export)
// or runs long (a load, a print of a table) asks for a pending request in its
// own loop and gives up as at a failed write, so that what it made goes as a
// failure's would, and the end that follows names the signal. A program
// whose output failed asks for the same stop (RUN_STOP_STREAM_FAILED): the
// command under way gives up alike, and the end says the output's failure.
// Once the run's outcome is decided (its output in place, its footer
// written, its exit begun) a request changes nothing.
//
// Every program takes the signals before its own static objects are made
// (run_stop_take_first, from a constructor that runs first of the
// program's): one that starts the node by construction, as the board's start
// takes them (platform/board/board.cpp), so no such program can leave them
// to the host or to the emulated interrupts; every tool, whether it starts
// the node or not, by the object library platform_stop_first
// (first/run_stop_first.cpp), which keldo_tool links into each. Each program
// says in one place how it ends at a request (run_stop_set_handler): keldo
// and the other programs that start the node as keldo does (the node's start
// installs that end), the tools with status 128 + N (run_stop_tool_end).
#ifndef KELDO_PLATFORM_COMMON_RUN_STOP_H
#define KELDO_PLATFORM_COMMON_RUN_STOP_H

// Installs the host handler of the stop signals (SIGHUP, SIGINT, SIGQUIT,
// SIGTERM), which records them, and ignores the file-size limit's signal, so
// that a write beyond the limit fails (EFBIG) as one on a full disk does. A
// stop signal ignored when the program started stays ignored: whoever
// started it so (nohup, a shell's trap '') wants it to go on. Once is enough;
// again changes nothing.
void run_stop_take_signals();
// The signals are taken: the controller of the emulated interrupts leaves sig
// to this module when it is a stop signal (recorded, or left ignored), and
// hands in its own signals that would end the run (a SIGILL sent from
// outside) as requests.
bool run_stop_signals_taken();
bool run_stop_holds(int sig);
// What a program does before anything else of it exists: the stop signals
// taken (run_stop_take_signals) and SIGPIPE ignored, so that its one end says
// a reader that went away (std_out.h). Once is enough.
void run_stop_take_first();

// The cause of a request that no signal made: a standard stream of the
// program failed (a write of its output, std_out.h; the node shell's read of
// its input). The run gives up at its stop points as at a stop signal, and
// its end says the stream's failure, not a signal. No signal has its number.
constexpr int RUN_STOP_STREAM_FAILED = 0x1000;

// Records a request of cause sig (a signal's number, or
// RUN_STOP_STREAM_FAILED) unless one is recorded already: the first one
// counts. Async-signal-safe.
void run_stop_request(int sig);
// run_stop_request(RUN_STOP_STREAM_FAILED): the hook a program whose output
// failed gives std_out_on_failure.
void run_stop_stream_failed();
// The cause of a request the run has still to act on; 0 when there is none
// or the outcome is decided.
int run_stop_pending();
// The cause of the first request recorded, whether or not the outcome was
// decided since; 0 when none was. A request still ends what the program was
// printing (std_out.h), its outcome standing as decided.
int run_stop_requested();

// How the run ends at a request, given its cause; it does not return. A run
// installs it once it can end as its statuses say (keldo once it can write
// its log's footer): until then a request waits.
typedef void (*run_stop_handler)(int sig);
void run_stop_set_handler(run_stop_handler handler);
// Whether a program installed its end: the node's start installs keldo's
// for a program that has none yet.
bool run_stop_has_handler();
// A stop point: with a request pending and a handler installed, decides the
// outcome and ends the run through the handler; otherwise returns at once.
void run_stop_point();
// The outcome is decided: requests from now on change nothing.
void run_stop_settle();

// The end of a tool at a stop signal (every program but those that end as
// keldo does): "PROGRAM: ended by signal N" on standard error; the status it
// exits with, 128 + N, as a shell reports a signal's end.
constexpr int RUN_STOP_SIGNAL_STATUS_BASE = 128;
int run_stop_tool_end(const char* program, int sig);

#endif
