// A run's stop requests. A signal that would end the run (a hang-up, an
// interrupt, a quit, a termination) is only recorded where it arrives, in the
// host's signal handler; the run acts on it at its own stop points, places of
// its flow where ending is as safe as any failure's end, and ends there
// through the same clean-up. Work that makes a file of its own (an archive
// being packed or unpacked, an export) gives up at a pending request as at a
// failed write, so that what it made goes as a failure's would, and the end
// that follows names the signal. Once the run's outcome is decided (its output
// in place, its footer written, its exit begun) a request changes nothing.
#ifndef KELDO_PLATFORM_COMMON_RUN_STOP_H
#define KELDO_PLATFORM_COMMON_RUN_STOP_H

// Records sig unless a request is recorded already: the first one counts.
// Async-signal-safe.
void run_stop_request(int sig);
// The signal of a request the run has still to act on; 0 when there is none
// or the outcome is decided.
int run_stop_pending();

// How the run ends at a request, given its signal; it does not return. A run
// installs it once it can write its log's footer: until then a request waits.
typedef void (*run_stop_handler)(int sig);
void run_stop_set_handler(run_stop_handler handler);
// A stop point: with a request pending and a handler installed, decides the
// outcome and ends the run through the handler; otherwise returns at once.
void run_stop_point();
// The outcome is decided: requests from now on change nothing.
void run_stop_settle();

#endif
