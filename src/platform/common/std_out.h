// Standard output and standard error of every program: one writer each,
// which keeps the host's error of the first write that failed, taken at that
// write; and the program's one end, which flushes and closes standard output
// (and standard error, where the program's product is a text there: a
// version, a help, a usage text) and checks them, as a careful tool checks
// its output at exit. Every text a program writes to either stream goes
// through its writer (but the few words that may come from a signal handler:
// std_err_write_signal_safe), so the reason the end says is the one the
// failed write met, never one guessed afterwards from errno or the C
// library's error flag.
// A reader that went away (a broken pipe) is such a failure. A program that
// ends on its way as a failure ends so too: an output cut short never reads
// as success.
#ifndef KELDO_PLATFORM_COMMON_STD_OUT_H
#define KELDO_PLATFORM_COMMON_STD_OUT_H

#include <cstdarg>
#include <cstddef>
#include <string>

// Writes the bytes to standard output (an interrupted write again); false
// once a write has failed, now or before: nothing goes out after the first
// failure, so a closed pipe costs one failed write, not one per line.
// A stop request (run_stop.h) ends the writing at once: a long text is
// written a piece at a time and its rest given up at a request, a wait for
// a reader that takes nothing ends at one, and a text begun after it goes
// only as far as the stream takes it without waiting; false then. That is
// no failure of the stream while the run has still to act on the request
// (it ends by it at its next stop point); once its outcome was decided, the
// text cut short is a failed write (EINTR).
[[nodiscard]] bool std_out_write(const char* data, std::size_t length);
// The text formatted, then written as std_out_write does; the number of
// characters formatted.
int std_out_vprintf(const char* format, va_list args);
int std_out_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes the bytes to standard error (an interrupted write again): false
// when the write failed. Each text is tried, also after a failure (each is a
// message of its own), and the first failure's error is kept.
[[nodiscard]] bool std_err_write(const char* data, std::size_t length);
// The text formatted, then written as std_err_write does.
void std_err_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The words on standard error of a path that may run in a signal handler
// or on a task's context at any dispatch point, where whatever was stopped
// may be inside the writer above or the C library's stdio: one write(2), no
// formatting, no allocation, nothing kept (async-signal-safe). Standard
// error was the place to tell, so a failure has none left to be said.
void std_err_write_signal_safe(const char* data, std::size_t length);

// The host's error (an errno value) of the first write, flush or close of
// standard output (standard error) that failed; 0 while none did.
int std_out_failure();
int std_err_failure();

// hook runs once, at the first failure of standard output (at once when one
// was met already): a program that ends at its next stop point asks for it
// there (run_stop_stream_failed), as at a stop signal.
void std_out_on_failure(void (*hook)());
// For a program whose reader may go away as a matter of course (the node
// shell's transfer peer that ended): a broken pipe drops the rest of the
// output and is no failure. Needs std_out_ignore_sigpipe, so that the write
// learns of the broken pipe at all.
void std_out_peer_may_leave();

// "PROGRAM: standard output: REASON" (STREAM names the stream).
std::string std_out_failure_text(const char* program, const char* stream, int error);

// A write to a reader that went away fails with EPIPE instead of ending the
// program by the signal, so that the failure is said and the end is the
// program's own. For the programs that leave the signal to nothing else;
// the board's interrupt controller then leaves SIGPIPE alone too.
void std_out_ignore_sigpipe();
bool std_out_sigpipe_ignored();

enum class StdStreams { output, outputAndError };
// The end: whatever the C library's stream still holds is flushed, and
// standard output (with outputAndError standard error too) is closed and
// checked. True when every write, the flush and the close went; otherwise
// the first failure is said on standard error (as far as it can still be
// written) and false. The descriptors stay open on what they were: a file
// the program opens afterwards never takes their numbers.
[[nodiscard]] bool std_out_close(const char* program, StdStreams streams);

// A name of the program's own that it could not remove, even once more (a
// temporary, an old file a replacement put aside, its zone file, a scratch
// directory), in a program without a log: "PROGRAM: could not remove NAME:
// REASON" (reason, the host's) on standard error. Nothing of a later run
// removes it, so the run fails for it (std_err_left_status). keldo names what
// stays in its log instead and keeps its zone file beside it for its next
// run, which removes both; its status stays.
void std_err_left(const char* program, const std::string& name, const std::string& reason);
// The same said in the words of keldo's clean-up, line as its log would hold
// it ("Clean-up could not remove NAME: REASON"), by a program that ends
// through the exit sweeper without a log (keldo_fixture).
void std_err_left_line(const std::string& line);
// The status a run ends with: status, or 1 where status was 0 and a name of
// its own stayed, said by std_err_left or std_err_left_line.
[[nodiscard]] int std_err_left_status(int status);

#endif
