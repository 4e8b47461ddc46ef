// The database's reports, by severity, to the node's error service; a copy of
// each goes to the diagnostics file "dmErrorLog" while error logging is on for
// the running container. A debug command may capture errors instead of having
// them reported.
#ifndef KELDO_DATAMNGT_ERROR_ERROR_H
#define KELDO_DATAMNGT_ERROR_ERROR_H

#include <cstdint>
#include <string>

#include "platform/fshost/fs_target.h"

class CController;

// The engine of the first database object; the reports write their file copy
// only while there is one. Tests set it until a database object does.
extern CController* dataMgnt_g;

// The engine layer's answer to "which container is running": copies the path
// into containerId (101 bytes) and answers whether the engine is initialised.
typedef bool (*T_DmRunningContainerHook)(CController* engine, char* containerId);
// Installed by the engine layer when an engine is constructed.
void dm_setRunningContainerHook(T_DmRunningContainerHook hook);
// The running container of dataMgnt_g into containerId (101 bytes); false
// without an engine or when none is selected yet.
bool dm_runningContainer(char* containerId);

class CError {
 public:
  virtual ~CError() = default;

  // Class 0, user "dm"; returns.
  static void notifyError(std::uint32_t errNbr, const char* cause, const char* file, int line);
  // Class 1; returns.
  static void RecError(std::uint32_t errNbr, const char* cause, const char* file, int line);
  // Class 2, never captured: ends the run.
  static void NRecError(std::uint32_t errNbr, const char* cause, const char* file, int line);
  // Class 10: ends the run.
  static void WarmReset(std::uint32_t errNbr, const char* cause, const char* file, int line);
  // The database assertion: 0x10007, class 2, user "DM_ASRT".
  static void Assert(const char* cause, const char* file, int line);
  // "Log :" line in "dmErrorLog" while logging is on; file and line are not written.
  static void fileLog(const char* text, const char* file, int line);
  // False when fileLog would drop the text: a caller then builds none.
  static bool fileLogWanted() { return !init_m || errorLog_m; }

  static std::uint32_t resetReason();
  static void readErrorLoggingStatus();
  static void enableErrorLogging();
  static void disableErrorLogging();
  static void clearErrorLog();
  static bool isErrorLogging() { return errorLog_m; }

  static void sstInterceptBegin();
  static void sstInterceptEnd(std::uint32_t& errNbr);

 private:
  static void report(const char* head, std::uint32_t errNbr, std::uint32_t errClass, const char* cause,
                     const char* file, int line, bool capturable);
  static void storeErrorLogging(bool on);

  static bool errorLog_m;
  static bool init_m;
  static bool sstIntercept_m;
  static std::uint32_t sstError_m;
};

// The name of the diagnostics file, in the file API's current directory.
extern const char dmErrorLogName[];

// The engine's diagnostics files ("dmErrorLog", "dmTrOverflow",
// "dmTraceLog.txt") are written as the log is: never through a link, never
// into a FIFO or anything else that is no regular file (a character device
// is written as it is), never over a file the run reads or writes under
// another name (platform/fshost/fs_runfiles.h).
// A diagnostics file's name (a name the database chose itself, in the file
// API's working directory) as the file layer's gate resolved it, once, the
// first time it is asked for, a link there refused: its writers write
// through this target (platform/fsapi/fs_stream.h), which follows the file
// they made.
FsTarget& dm_diagnosticsTarget(const char* name);
// Why name must not be written, as the file layer's gate judges it: "" when
// it may, else "NAME : is also ROLE", "NAME is a symbolic link" or
// "NAME : REASON" (a FIFO, a file without its owner's write bit, a look at
// the name the host failed).
std::string dm_diagnosticsRefusal(const char* name);
// One line in the run's log about name, the first time only.
void dm_noteDiagnostics(const char* name, const std::string& line);
// Appends text to the diagnostics file name, which starts anew first when it
// is longer than limit bytes; a refusal or a failed write is named once in
// the log and the run goes on without the text.
void dm_appendDiagnostics(const char* name, unsigned long limit, const std::string& text);

#endif
