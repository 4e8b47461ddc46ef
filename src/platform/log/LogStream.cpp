#include "platform/log/LogStream.h"

#include "platform/common/trc_printer.h"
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

namespace {

constexpr int seekEnd = 2;
constexpr std::size_t headerSize = 512;

void appendTo(long fd, const char* text, unsigned long length) {
  FSlseek(static_cast<int>(fd), 0, seekEnd);
  FSwrite(static_cast<int>(fd), text, static_cast<int>(length));
}

// Closes fd when open; false when the close fails (fd then stays).
bool closeFile(long& fd) {
  if (fd < 0) return true;
  if (FSclose(static_cast<int>(fd)) < 0) return false;
  fd = -1;
  return true;
}

}  // namespace

LogStream::~LogStream() {
  if (length() != 0) flushBuffer();
}

Ostream& LogStream::endl() {
  *this << "\n";
  flushBuffer();
  return *this;
}

void LogStream::printBuffer() {
  if (isFrameWorkContext_m) {
    if (logFd_m < 0) return;
    appendTo(logFd_m, _buffer, _currentSize);
  }
  if (traceEnable_m) {
    if (traceFd_m < 0) return;
    appendTo(traceFd_m, _buffer, _currentSize);
  }
  FSsync();
}

long LogStream::init(const char* filename, bool isTraceEnable) {
  UDRO_PRECONDITION(filename != nullptr);
  logFilename_m = filename;
  traceEnable_m = isTraceEnable;
  closeFile(logFd_m);
  closeFile(traceFd_m);
  int fd = fs_open_at_end(logFilename_m.c_str(), TRACE_FILE_MODE);
  if (fd < 0) return -1;
  logFd_m = fd;
  if (!traceEnable_m) return 0;
  if (fs_exists(traceFilename_m)) FSunlink(traceFilename_m);
  fd = FScreate(traceFilename_m, TRACE_FILE_MODE);
  if (fd < 0) return -1;
  traceFd_m = fd;
  char header[headerSize];
  int n = log_header(header, sizeof header);
  FSwrite(fd, header, n);
  // The trace printer still writes to the file just removed.
  trc_reopen();
  return 0;
}

void LogStream::appendLine(const std::string& line) {
  const std::string text = line + "\n";
  if (logFd_m >= 0) {
    appendTo(logFd_m, text.data(), text.size());
    return;
  }
  if (logFilename_m.empty()) return;
  const int fd = fs_open_at_end(logFilename_m.c_str(), TRACE_FILE_MODE);
  if (fd < 0) return;
  appendTo(fd, text.data(), text.size());
  FSclose(fd);
}

long LogStream::close() {
  if (!closeFile(logFd_m) || !closeFile(traceFd_m)) return -1;
  return 0;
}
