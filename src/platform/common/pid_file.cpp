#include "platform/common/pid_file.h"

#include <unistd.h>

#include <cstdio>

namespace {
const char* const pidFileName = "pid";
}

void write_pid() {
  std::FILE* f = std::fopen(pidFileName, "w");
  if (f == nullptr) {
    std::fputs("Cannot write pid\n", stderr);
    return;
  }
  std::fprintf(f, "%ld\n", static_cast<long>(::getpid()));
  std::fclose(f);
}

void unlink_pid() { ::unlink(pidFileName); }
