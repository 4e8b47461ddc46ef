#include "platform/log/LogStream.h"


#include "platform/common/std_out.h"
#include "platform/common/trc_printer.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/fshost/fs_regular.h"
#include "platform/fshost/fs_runfiles.h"
#include "platform/fsapi/fs_stream.h"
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
// The log and the trace file as their streams resolved them, following the
// files the streams made: a later open finds those very files. Never
// destroyed: exit-time writers still reach them.
FsTarget& logTarget_g = *new FsTarget();
FsTarget& traceTarget_g = *new FsTarget();

// The run's file of a role as the option check resolved it, else the name
// resolved now.
int targetOf(const char* role, const char* name, FsLinks links, FsTarget& target) {
  if (const FsTarget* run = fsRunTarget(role)) {
    target = *run;
    return 0;
  }
  return fsResolveTarget(fsHostPath(name), links, target);
}

// The log and the trace are streams opened to append (fs_stream.h): every
// write lands at the end of the file whatever the seek answers, so only the
// write's failure is a line lost.
void appendTo(long fd, const char* text, unsigned long length, const std::string& file) {
  static_cast<void>(FSlseek(static_cast<int>(fd), 0, seekEnd));
  if (int rc = fsWriteAll(static_cast<int>(fd), text, length)) LogStream::noteFailure(file, rc);
}

// The node's sync after a log line: one the file system refuses leaves the
// line not known to be stored.
void syncAfter(const std::string& file) {
  if (const int rc = FSsync(); rc != FS_OK) LogStream::noteFailure(file, rc);
}

// The log the stream wrote before, appended to again while it stands there.
int reopenLog() {
  if (!logTarget_g.resolved()) return -EBADF;
  return fsStreamOpen(logTarget_g, FsStreamStart::append, true);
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
  syncAfter(logFilename_m);
}

int LogStream::startLog(const char* filename, bool append, bool noFollow, bool* exists) {
  closeFile(logFd_m, logFilename_m);
  logFilename_m = filename;
  logNoFollow_m = noFollow;
  const int rc = targetOf(fsRoleLog, filename, noFollow ? FsLinks::refuse : FsLinks::follow, logTarget_g);
  if (exists != nullptr) *exists = rc == 0 && logTarget_g.kind != FsKind::missing;
  if (rc != 0) return rc;
  const int fd = fsStreamOpen(logTarget_g, append ? FsStreamStart::append : FsStreamStart::fresh, true);
  if (fd >= 0) logFd_m = fd;
  return fd;
}

int LogStream::startTrace() {
  closeFile(traceFd_m, traceFilename_m);
  if (int rc = targetOf(fsRoleTrace, traceFilename_m, FsLinks::refuse, traceTarget_g)) return rc;
  const int fd = fsStreamOpen(traceTarget_g, FsStreamStart::fresh, true);
  if (fd >= 0) traceFd_m = fd;
  return fd;
}

std::FILE* LogStream::traceOpener(const char*, bool append, int* error) {
  const int fd = append && traceFd_m >= 0 ? static_cast<int>(traceFd_m) : startTrace();
  if (fd < 0) {
    *error = fd;
    return nullptr;
  }
  return fsStreamFile(fd, error);
}

long LogStream::init(const char* filename, bool isTraceEnable, bool noFollow) {
  UDRO_PRECONDITION(filename != nullptr);
  traceEnable_m = isTraceEnable;
  // The early log's stream is the log's: opened again, its header would go.
  if (logFd_m < 0 || logFilename_m != filename) {
    const int fd = startLog(filename, true, noFollow);
    if (fd < 0) {
      noteFailure(filename, fd);
      return -1;
    }
  }
  closeFile(traceFd_m, traceFilename_m);
  if (!traceEnable_m) return 0;
  // Made anew: what stood there, or what the trace printer began, gives way.
  const int fd = startTrace();
  if (fd < 0) {
    noteFailure(traceFilename_m, fd);
    return -1;
  }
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
  long fd = reopenLog();
  if (fd < 0) return;
  appendTo(fd, text.data(), text.size(), logFilename_m);
  closeFile(fd, logFilename_m);
}

bool LogStream::hasLog() { return logFd_m >= 0 || !logFilename_m.empty(); }

void LogStream::writeCopy(Copy copy, const std::string& text) {
  if (copy == Copy::log && logFd_m >= 0) appendTo(logFd_m, text.data(), text.size(), logFilename_m);
  if (copy == Copy::trace && traceEnable_m && traceFd_m >= 0)
    appendTo(traceFd_m, text.data(), text.size(), traceFilename_m);
  syncAfter(logFilename_m);
}

bool LogStream::lineLost() { return !failure_g.empty() || trc_failure() != 0; }

std::string LogStream::lostLine() {
  if (!lineLost()) return "";
  return !failure_g.empty() ? failure_g : std::string(traceFilename_m) + ": " + fsErrorText(trc_failure());
}

bool LogStream::sayLost() {
  const std::string lost = lostLine();
  if (lost.empty()) return false;
  std_err_printf("ERROR writing log file: %s. Tool is exiting\n", lost.c_str());
  return true;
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
