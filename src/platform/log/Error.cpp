#include "platform/log/Error.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/common/err_service.h"
#include "platform/common/host_standins.h"
#include "platform/common/run_stop.h"
#include "platform/common/std_out.h"
#include "platform/common/trc_printer.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/fsapi/fs_stream.h"
#include "platform/log/LogStream.h"
#include "platform/log/MigrSweeper.h"
#include "platform/log/log_text.h"
#include "platform/nodecls/udro_assert.h"

std::FILE* Error::errorFile_m = nullptr;
bool Error::isStreamErrorOn_m = false;
Error* Error::instance_m = nullptr;

namespace {

constexpr std::size_t headerSize = 512;

const char* const classNames[] = {
    "NOTIFY_ONLY", "RECOV",     "NON_RECOV",  "HW_ERROR",   "SW_CORRUPT", "FILE_CORRUPT", "STACK_CORRUPT",
    "SW_WDOG_EXP", "HOT_RESET", "HOT_RELOAD", "WARM_RESET", "COLD_RESET", "Unknown",      "Unknown",
    "Unknown",     "PARITY_ERROR", "HW_WDOG_EXP", "MWP_FAULT", "PROC_FAULTS", "UNKNOWN",
};

// The labels of a record's lines, the same in both forms.
constexpr const char recordStart[] = "------------- ERROR RECORD -------------";
constexpr const char timeLabel[] = " time                     :";
constexpr const char typeLabel[] = " error type               :";
constexpr const char classLabel[] = " error class              :";
constexpr const char userLabel[] = " user name                :";
constexpr const char fileLabel[] = " file name                :";
constexpr const char lineLabel[] = " line number              :";
constexpr const char infoLabel[] = " error info               :";
constexpr const char streamEnd[] = "------------------ END ------------------";
constexpr const char earlyEnd[] = "\n------------------ END -----------------\n";
constexpr int infoLabelLength = sizeof infoLabel - 1;

const char* orEmpty(const char* text) { return text != nullptr ? text : ""; }

// The caller's, kept for the process's life.
const char* earlyLogName_g = "";

// A line of the early log the host could not take is a lost line of the
// log, with the error of the call that failed (the write of the text, or its
// flush).
void writeEarly(std::FILE* out, const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0)
    LogStream::noteFailure(earlyLogName_g, -errno);
}

std::uint32_t errLogHandler(std::uint32_t errortype, std::uint32_t errorclass, const char* name, const char* file,
                            int line, const char* errorinfo) {
  return Error::instanceError()->err_log(errortype, errorclass, name, file, line, errorinfo);
}

// Reports reach the recorder from the start of the process on.
// The trace printer opens "trc.log" as the log is opened, through the gate,
// in every program that has the log.
struct InstallAtStart {
  InstallAtStart() {
    Error::installHandler();
    trc_set_opener(LogStream::traceOpener);
  }
} installAtStart;

}  // namespace

Error::Error() {
  if (instance_m == nullptr) instance_m = this;
}

Error* Error::instanceError() {
  static Error instance;
  return &instance;
}

void Error::installHandler() { err_set_handler(errLogHandler); }

const char* Error::className(std::uint32_t errorclass) {
  return errorclass < sizeof classNames / sizeof classNames[0] ? classNames[errorclass] : "Unknown";
}

bool Error::errorEarlyInit(const char* errFileName, unsigned long append, bool noFollow) {
  UDRO_PRECONDITION(errFileName);
  installHandler();
  earlyLogName_g = errFileName;
  LogStream::forgetFailure();
  // The log's own stream, which the log streams go on writing: one file.
  bool exists = false;
  int reason = LogStream::startLog(errFileName, append != 0, noFollow, &exists);
  const bool appends = append != 0 && exists;
  errorFile_m = reason >= 0 ? fsStreamFile(reason, &reason) : nullptr;
  if (errorFile_m == nullptr) return printError(errFileName, reason);
  // Records go to the early log while it is open.
  isStreamErrorOn_m = false;
  char header[headerSize];
  log_header(header, sizeof header);
  writeEarly(errorFile_m, std::string(appends ? "\n\n" : "") + header + "\n");
  return true;
}

void Error::initStreamError() {
  isStreamErrorOn_m = true;
  if (errorFile_m != nullptr) std::fclose(errorFile_m);
  errorFile_m = nullptr;
}

// The node's line stands as it is; the reason follows on a line of its own.
bool Error::printError(const char* fileName, int reason) {
  std_err_printf("ERROR opening log file: %s. Check the file permissions. Tool is exiting\n", fileName);
  if (reason != 0) std_err_printf("%s: %s\n", fileName, fsErrorText(reason).c_str());
  return false;
}

std::uint32_t Error::err_log(std::uint32_t errortype, std::uint32_t errorclass, const char* name, const char* file,
                             int line, const char* errorinfo) {
  const bool returns = errorclass == ERR_CLASS_NOTIFY_ONLY || errorclass == ERR_CLASS_RECOV;
  // A run with a stop request ends by its signal, whose record stands for the
  // failure's: whatever failed, failed for it (a departure: the signal is the cause).
  if (!returns) run_stop_point();
  const char* nameOfClass = className(errorclass);
  if (isStreamErrorOn_m) {
    streamErrors(errortype, nameOfClass, name, file, line, errorinfo);
  } else {
    printErrors(errortype, nameOfClass, name, file, line, errorinfo);
  }
  if (returns) return 0;
  // Once the process exit has begun nothing may start the clean-up again.
  if (MigrSweeper::exitBegun()) _exit(failedStatus);
  if (errorFile_m != nullptr) {
    std::fclose(errorFile_m);
    errorFile_m = nullptr;
  }
  printFooter(exitingText(failedStatus).c_str());
  MigrSweeper::instance()->exitTool(failedStatus);
}

// The record into the early log (standard error before there is one), in
// one write; the line breaks lead each line's text. Every text is written as
// it is.
void Error::printErrors(std::uint32_t errortype, const char* errorclass, const char* name, const char* file,
                        int line, const char* errorinfo) {
  std::string record = std::string(recordStart) + "\n" + timeLabel + log_time();
  record += typeLabel + std::to_string(static_cast<unsigned long>(errortype));
  record += std::string("\n") + classLabel + orEmpty(errorclass);
  record += std::string("\n") + userLabel + orEmpty(name);
  record += std::string("\n") + fileLabel + orEmpty(file);
  record += std::string("\n") + lineLabel + std::to_string(line);
  record += std::string("\n") + infoLabel;
  // The label's leading line break counts in its length.
  log_wrap_info(errorinfo, infoLabelLength + 1, [&record](const char* text, int length, bool first) {
    if (!first) record += '\n';
    record.append(text, static_cast<std::size_t>(length));
  });
  record += earlyEnd;
  if (errorFile_m != nullptr) {
    writeEarly(errorFile_m, record);
  } else {
    // Before there is a log: what standard error takes is all there is.
    static_cast<void>(std_err_write(record.data(), record.size()));
  }
}

// The whole record in one write.
void Error::streamErrors(std::uint32_t errortype, const char* errorclass, const char* name, const char* file,
                         int line, const char* errorinfo) {
  StatusStream out;
  out.hold();
  out.endl();
  out << recordStart;
  out.endl();
  out << timeLabel << log_time();
  out << typeLabel << static_cast<unsigned long>(errortype);
  out.endl();
  out << classLabel << errorclass;
  out.endl();
  out << userLabel << name;
  out.endl();
  out << fileLabel << file;
  out.endl();
  out << lineLabel << line;
  out.endl();
  out << infoLabel;
  log_wrap_info(errorinfo, infoLabelLength, [&out](const char* text, int length, bool) {
    char piece[2 * LOG_LINE_LIMIT + 1];
    std::memcpy(piece, text, static_cast<std::size_t>(length));
    piece[length] = '\0';
    out << piece;
    out.endl();
  });
  out << streamEnd;
  out.endl();
  out.release();
}

namespace {

// The footer's text, each copy in one write.
std::string footerText(const char* msg) {
  return std::string(msg) + "\n" + LOG_RULE + "\n## End Time :" + log_time() + LOG_RULE + "\n";
}

}  // namespace

// A run whose log or trace lost a line ends with status 3: the footer names
// that status, also where the line lost is the trace's copy of the footer
// itself, so the trace's copy goes first (a departure: the node wrote the
// log's copy first and named the status it was given).
void Error::printFooter(const char* msg) {
  // The footer names the run's outcome: a signal from now on changes nothing.
  run_stop_settle();
  const std::string lost = exitingText(failedStatus);
  LogStream::writeCopy(LogStream::Copy::trace, footerText(LogStream::lineLost() ? lost.c_str() : msg));
  LogStream::writeCopy(LogStream::Copy::log, footerText(LogStream::lineLost() ? lost.c_str() : msg));
  LogStream::close();
}

void Error::amendFooter(const std::string& reason) {
  std::string text = reason + "\n" + footerText(exitingText(failedStatus).c_str());
  text.pop_back();  // the line's end is appendLine's
  LogStream::appendLine(text);
}

std::string Error::exitingText(int status) {
  return "The tool is exiting with status " + std::to_string(status) + "\n";
}

std::uint32_t err_set_policy(std::uint32_t, std::uint32_t) { return 0; }
std::uint8_t err_get_policy(std::uint32_t, std::uint32_t) { return 0; }
std::uint32_t install_rst_hdlr(std::uint32_t, T_rst_hdlr, unsigned long*) { return 0; }
std::uint32_t err_kick_watchdog() { return 0; }

std::uint32_t err_last_reset(unsigned long* reason) {
  *reason = ERR_LRR_POWERON;
  return 0;
}
