#include "platform/common/trc_printer.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int trcLineSize = 2048;  // longest text one call writes
bool trcFlag_m = false;
std::FILE* trcFilePtr = nullptr;

int trc_vprintf(const char* format, va_list args) {
  if (!trcFlag_m || trcFilePtr == nullptr) return 0;
  char line[trcLineSize];
  std::vsnprintf(line, sizeof line, format, args);
  std::fputs(line, trcFilePtr);
  // Flushed at once: an abort right after a report must not lose it.
  std::fflush(trcFilePtr);
  return 0;
}

}  // namespace

void trc_init(bool trcFlag) {
  if (trcFilePtr != nullptr) {
    std::fclose(trcFilePtr);
    trcFilePtr = nullptr;
  }
  trcFlag_m = trcFlag;
  if (!trcFlag_m) return;
  trcFilePtr = std::fopen("trc.log", "w");
  if (trcFilePtr == nullptr) {
    std::fprintf(stderr, "assert error: %s in file: %s, line: %d \r\n", "trcFilePtr", __FILE__, __LINE__);
    std::abort();
  }
}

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
  trcFilePtr = std::fopen("trc.log", "a");
}

int trc_register(const char* /*name*/, std::uint32_t /*prio*/, std::uint32_t* /*prid*/) { return 0; }
int trc_allocate_event(...) { return 0; }
int trc_write_event(...) { return 0; }
int trc_redirect(...) { return 0; }
int prt_suspend(std::uint32_t /*instance*/) { return 0; }
int prt_resume(std::uint32_t /*instance*/) { return 0; }
