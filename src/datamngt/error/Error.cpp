#include "datamngt/error/Error.h"

#include <algorithm>
#include <map>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "datamngt/error/DmConfigFile.h"
#include "datamngt/error/dm_types.h"
#include "platform/common/err_service.h"
#include "platform/common/host_standins.h"
#include "platform/fsapi/File.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/fshost/fs_regular.h"
#include "platform/fshost/fs_runfiles.h"
#include "platform/fsapi/fs_stream.h"
#include "platform/log/LogStream.h"
#include "platform/nodecls/udro_assert.h"
#include "platform/trace/trace_files.h"
#include "platform/xapi/xapi_time.h"

CController* dataMgnt_g = nullptr;

const char dmErrorLogName[] = "dmErrorLog";

bool CError::errorLog_m = false;
bool CError::init_m = false;
bool CError::sstIntercept_m = false;
std::uint32_t CError::sstError_m = 0;

namespace {

const char errorSource[] = "src/DATAMNGT/sources/error/Error";
constexpr unsigned long errorLogLimit = 20000;
constexpr std::uint32_t ERR_CLASS_WARM_RESET = 10;

T_DmRunningContainerHook runningContainerHook = nullptr;

std::string hexText(std::uint32_t value) {
  char text[12];
  std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(value));
  return text;
}

// The names already named in the log.
std::vector<std::string>& notedNames() {
  static auto* const names = new std::vector<std::string>();
  return *names;
}

// Why the open of a diagnostics file was refused, as the log names it: the
// name is the engine's own, so a link there was put by someone else.
std::string openRefusal(const char* name, int rc) {
  FsTarget now;
  if (rc == FS_ENOTREG && fsTargetNow(dm_diagnosticsTarget(name), now) == 0 && now.kind == FsKind::symlink)
    return std::string(name) + " is a symbolic link: not written through it";
  return std::string(name) + " : " + fsErrorText(rc) + ": not written";
}

// The diagnostics file's stream, appended to; one longer than limit starts
// anew (the node deleted it). One whose length the host will not tell is not
// written: its code, as a refused open's.
int openDiagnostics(FsTarget& target, unsigned long limit) {
  const int fd = fsStreamOpen(target, FsStreamStart::appendOwn, true);
  if (fd < 0 || target.kind != FsKind::regular) return fd;
  t_stat st{};
  const int looked = FSfstat(fd, &st);
  if (looked == FS_OK && static_cast<unsigned long>(st.st_size) <= limit) return fd;
  // Opened to append only: nothing written through it yet to lose.
  static_cast<void>(FSclose(fd));
  return looked == FS_OK ? fsStreamOpen(target, FsStreamStart::fresh, true) : looked;
}

// Appends text to "dmErrorLog" while error logging is on and an engine exists.
void writeErrorLog(bool logging, const std::string& text) {
  if (!logging || dataMgnt_g == nullptr) return;
  dm_appendDiagnostics(dmErrorLogName, errorLogLimit, text);
}

}  // namespace

void dm_setRunningContainerHook(T_DmRunningContainerHook hook) { runningContainerHook = hook; }

bool dm_runningContainer(char* containerId) {
  containerId[0] = '\0';
  if (dataMgnt_g == nullptr || runningContainerHook == nullptr) return false;
  return runningContainerHook(dataMgnt_g, containerId);
}

FsTarget& dm_diagnosticsTarget(const char* name) {
  // Never destroyed: an exit-time report may still write. Kept by the working
  // directory too: a program that moves (a test) has its files where it is.
  static auto* const targets = new std::map<std::pair<FsFileId, std::string>, FsTarget>();
  // A name that does not resolve stays an unresolved target, which every
  // writer's check refuses and the log names (dm_diagnosticsRefusal).
  FsTarget working;
  static_cast<void>(fsResolveTarget(fsHostPath("."), FsLinks::follow, working));
  const auto key = std::make_pair(working.file, std::string(name));
  auto it = targets->find(key);
  if (it == targets->end()) {
    it = targets->emplace(key, FsTarget{}).first;
    static_cast<void>(fsResolveTarget(fsHostPath(name), FsLinks::refuse, it->second));
  }
  return it->second;
}

std::string dm_diagnosticsRefusal(const char* name) {
  FsTarget now;
  // A look the host failed tells nothing of what stands there: its reason is named, nothing written.
  if (const int looked = fsTargetNow(dm_diagnosticsTarget(name), now))
    return std::string(name) + " : " + fsErrorText(looked);
  const char* role = nullptr;
  const int rc = fsRunWriterCheck(now, true, &role);
  if (role != nullptr) return std::string(name) + " : is also " + role;
  if (rc == FS_ENOTREG && now.kind == FsKind::symlink) return std::string(name) + " is a symbolic link";
  if (!now.resolved()) return std::string(name) + " : " + fsErrorText(-ENOENT);
  return rc != 0 ? std::string(name) + " : " + fsErrorText(rc) : "";
}

void dm_noteDiagnostics(const char* name, const std::string& line) {
  std::vector<std::string>& noted = notedNames();
  if (std::find(noted.begin(), noted.end(), name) != noted.end()) return;
  noted.emplace_back(name);
  LogStream::appendLine(line);
}

// The node wrote these files without a word on failure; a file left unwritten
// is said once in the log here, so that its absence is explained.
void dm_appendDiagnostics(const char* name, unsigned long limit, const std::string& text) {
  const std::string refusal = dm_diagnosticsRefusal(name);
  if (!refusal.empty()) return dm_noteDiagnostics(name, refusal + ": not written");
  const int fd = openDiagnostics(dm_diagnosticsTarget(name), limit);
  if (fd < 0) return dm_noteDiagnostics(name, openRefusal(name, fd));
  int rc = fsWriteAll(fd, text.data(), text.size());
  if (const int closed = FSclose(fd); rc == 0 && closed < 0) rc = closed;
  if (rc != 0) dm_noteDiagnostics(name, std::string(name) + ": " + fsErrorText(rc) + ": not written");
}

void CError::report(const char* head, std::uint32_t errNbr, std::uint32_t errClass, const char* cause,
                    const char* file, int line, bool capturable) {
  writeErrorLog(errorLog_m, std::string(head) + hexText(errNbr) + ") :" + cause + DM_ENDL "    file : " + file +
                                " -- line : " + std::to_string(line) + DM_ENDL DM_ENDL);
  if (capturable && sstIntercept_m) {
    sstError_m = errNbr;
    return;
  }
  err_printf(errNbr, errClass, "dm", file, line, "%s", cause);
}

void CError::notifyError(std::uint32_t errNbr, const char* cause, const char* file, int line) {
  report("Notify Error(0x", errNbr, ERR_CLASS_NOTIFY_ONLY, cause, file, line, true);
}

void CError::RecError(std::uint32_t errNbr, const char* cause, const char* file, int line) {
  report("Rec Error(0x", errNbr, ERR_CLASS_RECOV, cause, file, line, true);
}

void CError::NRecError(std::uint32_t errNbr, const char* cause, const char* file, int line) {
  report("NRec Error(0x", errNbr, ERR_CLASS_NON_RECOV, cause, file, line, false);
}

void CError::WarmReset(std::uint32_t errNbr, const char* cause, const char* file, int line) {
  report("Warm reset(0x", errNbr, ERR_CLASS_WARM_RESET, cause, file, line, true);
}

void CError::Assert(const char* cause, const char* file, int line) {
  writeErrorLog(errorLog_m, std::string("Assert(") + cause + " ) ;" + file + " ; " + std::to_string(line) + DM_ENDL);
  err_printf(DM_ERR_ASSERTION, ERR_CLASS_NON_RECOV, "DM_ASRT", file, line, "%s", cause);
}

void CError::fileLog(const char* text, const char*, int) {
  if (!init_m) {
    UdroAssert("init_m", errorSource, __LINE__);
    return;
  }
  if (!errorLog_m || dataMgnt_g == nullptr) return;
  std::uint32_t seconds = 0, microseconds = 0;
  xtm_gettimestamp(&seconds, &microseconds);
  writeErrorLog(true, "Log :" + std::to_string(seconds) + ":" + std::to_string(microseconds) + ":" + text + DM_ENDL);
}

std::uint32_t CError::resetReason() {
  T_reset_reason reason = ERR_LRR_POWERON;
  err_last_reset_reason(&reason);
  return reason;
}

void CError::readErrorLoggingStatus() {
  init_m = true;
  char container[DM_MAX_PATH_NAME_LEN + 1];
  if (dm_runningContainer(container)) errorLog_m = CDmConfigFile(container).getErrLog();
}

void CError::storeErrorLogging(bool on) {
  if (!init_m) {
    UdroAssert("init_m", errorSource, __LINE__);
    return;
  }
  errorLog_m = on;
  char container[DM_MAX_PATH_NAME_LEN + 1];
  if (dm_runningContainer(container)) CDmConfigFile(container).setErrLog(on);
}

void CError::enableErrorLogging() { storeErrorLogging(true); }

void CError::disableErrorLogging() { storeErrorLogging(false); }

void CError::clearErrorLog() {
  if (!init_m) {
    UdroAssert("init_m", errorSource, __LINE__);
    return;
  }
  if (dataMgnt_g == nullptr || !dm_diagnosticsRefusal(dmErrorLogName).empty()) return;
  FsTarget now;
  int rc = fsTargetNow(dm_diagnosticsTarget(dmErrorLogName), now);
  if (rc == 0 && now.kind == FsKind::regular) rc = fsTargetRemove(now);
  if (rc != 0) LogStream::appendLine(std::string(dmErrorLogName) + " : " + fsErrorText(rc) + ": not removed");
}

void CError::sstInterceptBegin() {
  sstError_m = 0;
  sstIntercept_m = true;
}

void CError::sstInterceptEnd(std::uint32_t& errNbr) {
  sstIntercept_m = false;
  errNbr = sstError_m;
}
