// The error service of the node platform. Every layer reports through
// err_report and err_printf (platform/common/err_service.h); this recorder
// turns each report into an ERROR RECORD in the log and ends the run with
// status 3 for every class but 0 (notify only) and 1 (recoverable).
//
// Records go first to the early log (buffered standard I/O, opened by
// errorEarlyInit), after initStreamError through a StatusStream. A report
// before errorEarlyInit writes its early-form record to standard error.
#ifndef KELDO_PLATFORM_LOG_ERROR_H
#define KELDO_PLATFORM_LOG_ERROR_H

#include <cstdint>
#include <cstdio>
#include <string>

class Error {
 public:
  static Error* instanceError();

  // Opens the early log, the log's own stream (LogStream::startLog), and
  // writes the header. An existing log is appended to (after "\n\n") with
  // append non-zero, else a new file takes its name (its other names keep
  // their bytes); a name the tool chose itself (noFollow) is never opened
  // through a link. false, after the message on standard error, when it
  // cannot be opened.
  static bool errorEarlyInit(const char* errFileName, unsigned long append, bool noFollow = false);
  // Closes the early log; records go through the status stream from now on.
  static void initStreamError();

  // Writes the record; returns 0 for classes 0 and 1, else writes the footer
  // for status 3, runs the clean-up and ends the process with 3.
  std::uint32_t err_log(std::uint32_t errortype, std::uint32_t errorclass, const char* name, const char* file,
                        int line, const char* errorinfo);
  static void printErrors(std::uint32_t errortype, const char* errorclass, const char* name, const char* file,
                          int line, const char* errorinfo);
  static void streamErrors(std::uint32_t errortype, const char* errorclass, const char* name, const char* file,
                           int line, const char* errorinfo);
  // The footer (msg, end time), then the log and trace files are closed.
  static void printFooter(const char* msg);
  // After the footer: REASON, then a footer again that names failedStatus,
  // appended where the log can still take them, for a run that fails once its footer stands (an output that could not be
  // written).
  static void amendFooter(const std::string& reason);
  // The status of a run ended by a fatal record or by a lost log or trace line.
  static constexpr int failedStatus = 3;
  // The footer's line that names the status the process ends with.
  static std::string exitingText(int status);
  // The log-file message on standard error, as the node words it, and the
  // reason on a line of its own (minus the host's error number, or the file
  // layer's refusal); false.
  static bool printError(const char* fileName, int reason);

  // The name of an error class in records.
  static const char* className(std::uint32_t errorclass);
  // Routes err_report and err_printf here; done at static construction and again by errorEarlyInit.
  static void installHandler();

 private:
  Error();
  static std::FILE* errorFile_m;
  static bool isStreamErrorOn_m;
  static Error* instance_m;
};

// Node error calls without meaning on the host: each does nothing and gives 0.
typedef void (*T_rst_hdlr)(std::uint32_t);
std::uint32_t err_set_policy(std::uint32_t task_id, std::uint32_t reg);
std::uint8_t err_get_policy(std::uint32_t task_id, std::uint32_t selection);
std::uint32_t install_rst_hdlr(std::uint32_t ctxt, T_rst_hdlr rst_hdlr, unsigned long* handle);
std::uint32_t err_kick_watchdog();
// Stores ERR_LRR_POWERON (0).
std::uint32_t err_last_reset(unsigned long* reason);

#endif
