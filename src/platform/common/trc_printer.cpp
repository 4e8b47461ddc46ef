#include "platform/common/trc_printer.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>

namespace {

constexpr int trcLineSize = 2048;  // longest text one call writes
bool trcFlag_m = false;
std::FILE* trcFilePtr = nullptr;
int trcFailure_m = 0;

// The file layer's way to "trc.log", installed by the program: this layer
// makes no name on the host itself.
TrcOpener opener_m = nullptr;

void noteFailure(int code) {
  if (trcFailure_m == 0) trcFailure_m = code != 0 ? code : -EIO;
}

void openTrc(bool append) {
  int error = -ENOSYS;
  trcFilePtr = opener_m != nullptr ? opener_m("trc.log", append, &error) : nullptr;
  if (trcFilePtr == nullptr) noteFailure(error);
}

int trc_vprintf(const char* format, va_list args) {
  if (!trcFlag_m || trcFilePtr == nullptr) return 0;
  char line[trcLineSize];
  std::vsnprintf(line, sizeof line, format, args);
  std::fputs(line, trcFilePtr);
  // Flushed at once: an abort right after a report must not lose it.
  if (std::fflush(trcFilePtr) != 0 || std::ferror(trcFilePtr) != 0) noteFailure(-errno);
  return 0;
}

}  // namespace

bool trc_init(bool trcFlag) {
  if (trcFilePtr != nullptr) {
    std::fclose(trcFilePtr);
    trcFilePtr = nullptr;
  }
  trcFlag_m = trcFlag;
  trcFailure_m = 0;
  if (!trcFlag_m) return true;
  openTrc(false);
  // The node aborted here; the caller ends the run through its clean-up, which an abort skips.
  return trcFilePtr != nullptr;
}

void trc_set_opener(TrcOpener opener) { opener_m = opener; }

int trc_failure() { return trcFailure_m; }

int trc_printf(std::uint32_t /*prid*/, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int rc = trc_vprintf(format, args);
  va_end(args);
  return rc;
}

int trc_def_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int rc = trc_vprintf(format, args);
  va_end(args);
  return rc;
}

bool trc_is_on() { return trcFlag_m && trcFilePtr != nullptr; }

void trc_reopen() {
  if (!trcFlag_m) return;
  if (trcFilePtr != nullptr) std::fclose(trcFilePtr);
  openTrc(true);
}

int trc_register(const char* /*name*/, std::uint32_t /*prio*/, std::uint32_t* /*prid*/) { return 0; }
int trc_allocate_event(...) { return 0; }
int trc_write_event(...) { return 0; }
int trc_redirect(...) { return 0; }
int prt_suspend(std::uint32_t /*instance*/) { return 0; }
int prt_resume(std::uint32_t /*instance*/) { return 0; }
