// The log streams. StatusStream writes what the operator must see into the
// log file (and the trace file with -trc); a plain LogStream writes progress
// lines into the trace file only, and only with -trc. Every write goes to the
// end of its file, so text from several streams (and from the early log)
// lands in the order of the writes. Lines end in "\n" alone. A status
// stream's line, and the lines it holds together, reach the file in one
// write: runs that append to one log never mix inside a line or a record.
#ifndef KELDO_PLATFORM_LOG_LOGSTREAM_H
#define KELDO_PLATFORM_LOG_LOGSTREAM_H

#include <cstdio>
#include <string>

#include "platform/trace/Ostream.h"

class LogStream : public Ostream {
 public:
  LogStream() : isFrameWorkContext_m(false) {}
  explicit LogStream(bool isFrameWorkContext) : isFrameWorkContext_m(isFrameWorkContext) {}
  // Writes the text still in the buffer.
  ~LogStream() override;

  // Ends the line and writes it, unless the stream holds its lines.
  Ostream& endl() override;
  void printBuffer() override;
  // From hold on, lines stay in the buffer until release writes them all.
  void hold() { held_m = true; }
  void release();

  // Starts the log's stream (fs_stream.h) at its name: the run's log as the
  // option check resolved it (fs_runfiles.h), else the name resolved here
  // (a name the tool chose itself, noFollow, never through a link). A new
  // file at the name, or with append the file there appended to; exists
  // receives whether a file stood there. The descriptor (kept as logFd_m),
  // or the refusal.
  static int startLog(const char* filename, bool append, bool noFollow, bool* exists = nullptr);
  // Starts the trace file "trc.log" anew (never through a link): the
  // descriptor (kept as traceFd_m), or the refusal.
  static int startTrace();
  // The trace printer's way to "trc.log" (trc_printer.h): a stream of its
  // own on the trace file, anew, or with append on the one the log streams
  // write now.
  static std::FILE* traceOpener(const char* name, bool append, int* error);
  // Opens the log where the early log has not (never truncated: its header
  // comes from the early log) and, with tracing, re-creates the trace file
  // with the header. 0, or -1 when a file cannot be opened or created
  // (failure() says why).
  static long init(const char* filename, bool isTraceEnable, bool noFollow = false);
  // Closes the log, then the trace file; -1 at the first failing close.
  static long close();
  // One line of the operator's at the log's end, also once the log was
  // closed (after its footer); nothing before the log exists.
  static void appendLine(const std::string& line);
  // Whether the run has a log (one was started): a program without one says
  // on standard error what a log would hold.
  static bool hasLog();
  // Text for one of the two files alone, at its end, while it is open: the
  // log, or the trace file with tracing.
  enum class Copy { log, trace };
  static void writeCopy(Copy copy, const std::string& text);
  // Whether the log or the trace file lost a line (failure(), or the trace
  // printer's own failure).
  static bool lineLost();
  // Why a line was lost, "NAME: REASON" of the log or the trace file; "" while none was.
  static std::string lostLine();
  // A lost line said on standard error as the node's tool says it
  // ("ERROR writing log file: NAME: REASON. Tool is exiting"): whether one was lost.
  static bool sayLost();
  // A write or close of the log or the trace file that the host refused or
  // cut short: the first is kept, as "NAME: REASON"; "" while none.
  // The early log's opening begins a new log, with none.
  static void noteFailure(const std::string& file, int code);
  static const std::string& failure();
  static void forgetFailure();

  static long logFd_m;
  static long traceFd_m;
  // Never destroyed: an exit-time destructor must not hand node memory back.
  static std::string& logFilename_m;
  static const char* traceFilename_m;
  static bool traceEnable_m;
  static bool logNoFollow_m;

 protected:
  // Over a caller's buffer of size bytes.
  LogStream(bool isFrameWorkContext, char* buffer, unsigned long size)
      : Ostream(buffer, size, 1), isFrameWorkContext_m(isFrameWorkContext) {}

 private:
  bool isFrameWorkContext_m;
  bool held_m = false;
};

class StatusStream : public LogStream {
 public:
  // Room for the longest line and a whole ERROR RECORD; a longer text goes
  // in pieces.
  static constexpr unsigned long lineRoom = 4096;

  StatusStream() : LogStream(true, line_m, sizeof line_m) {}

 private:
  char line_m[lineRoom + 1];
};

#endif
