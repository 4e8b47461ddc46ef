#include "platform/log/LogStream.h"


#include "platform/common/trc_printer.h"
#include "platform/fsapi/fs_error_text.h"
#include "platform/fsapi/fs_output.h"
#include "platform/fsapi/fsapi.h"
#include "platform/log/log_text.h"
#include "platform/nodecls/udro_assert.h"
#include "platform/trace/trace_files.h"

long LogStream::logFd_m = -1;
long LogStream::traceFd_m = -1;
// Any length: a long path given with -log must not be cut to another file's
// name. Never destroyed, so that exit-time writers still find it.
std::string& LogStream::logFilename_m = *new std::string();
const char* LogStream::traceFilename_m = "trc.log";
bool LogStream::traceEnable_m = false;
bool LogStream::logNoFollow_m = false;

namespace {

constexpr int seekEnd = 2;
constexpr std::size_t headerSize = 512;

// Never destroyed, as the log's name.
std::string& failure_g = *new std::string();

void appendTo(long fd, const char* text, unsigned long length, const std::string& file) {
  FSlseek(static_cast<int>(fd), 0, seekEnd);
  if (int rc = fsWriteAll(static_cast<int>(fd), text, length)) LogStream::noteFailure(file, rc);
}

// Other runs may append to the same log at the same time.
int openLog() {
  return fsOpenOutput(LogStream::logFilename_m.c_str(),
                      fsOutEveryWriteAtEnd | (LogStream::logNoFollow_m ? fsOutNoFollow : 0), TRACE_FILE_MODE);
}

// Closes fd when open; false when the close fails (fd then stays).
bool closeFile(long& fd, const std::string& file) {
  if (fd < 0) return true;
  if (int rc = FSclose(static_cast<int>(fd)); rc < 0) {
    LogStream::noteFailure(file, rc);
    return false;
  }
  fd = -1;
  return true;
}

}  // namespace

LogStream::~LogStream() {
  if (length() != 0) flushBuffer();
}

Ostream& LogStream::endl() {
  *this << "\n";
  if (!held_m) flushBuffer();
  return *this;
}

void LogStream::release() {
  held_m = false;
  if (length() != 0) flushBuffer();
}

void LogStream::printBuffer() {
  if (isFrameWorkContext_m) {
    if (logFd_m < 0) return;
    appendTo(logFd_m, _buffer, _currentSize, logFilename_m);
  }
  if (traceEnable_m) {
    if (traceFd_m < 0) return;
    appendTo(traceFd_m, _buffer, _currentSize, traceFilename_m);
  }
  FSsync();
}

long LogStream::init(const char* filename, bool isTraceEnable, bool noFollow) {
  UDRO_PRECONDITION(filename != nullptr);
  logFilename_m = filename;
  traceEnable_m = isTraceEnable;
  logNoFollow_m = noFollow;
  closeFile(logFd_m, logFilename_m);
  closeFile(traceFd_m, traceFilename_m);
  int fd = openLog();
  if (fd < 0) {
    noteFailure(logFilename_m, fd);
    return -1;
  }
  logFd_m = fd;
  if (!traceEnable_m) return 0;
  // A link there is refused by the open below, as the trace printer refuses it.
  if (fsPathKind(traceFilename_m, true) == FsKind::regular) FSunlink(traceFilename_m);
  fd = fsOpenOutput(traceFilename_m, fsOutTruncate | fsOutNoFollow | fsOutEveryWriteAtEnd, TRACE_FILE_MODE);
  if (fd < 0) {
    noteFailure(traceFilename_m, fd);
    return -1;
  }
  traceFd_m = fd;
  char header[headerSize];
  int n = log_header(header, sizeof header);
  appendTo(fd, header, static_cast<unsigned long>(n), traceFilename_m);
  // The trace printer still writes to the file just removed.
  trc_reopen();
  return 0;
}

void LogStream::appendLine(const std::string& line) {
  const std::string text = line + "\n";
  if (logFd_m >= 0) {
    appendTo(logFd_m, text.data(), text.size(), logFilename_m);
    return;
  }
  if (logFilename_m.empty()) return;
  long fd = openLog();
  if (fd < 0) return;
  appendTo(fd, text.data(), text.size(), logFilename_m);
  closeFile(fd, logFilename_m);
}

long LogStream::close() {
  if (!closeFile(logFd_m, logFilename_m) || !closeFile(traceFd_m, traceFilename_m)) return -1;
  return 0;
}

void LogStream::noteFailure(const std::string& file, int code) {
  if (failure_g.empty()) failure_g = file + ": " + fsErrorText(code);
}

const std::string& LogStream::failure() { return failure_g; }

void LogStream::forgetFailure() { failure_g.clear(); }
