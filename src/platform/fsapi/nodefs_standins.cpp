#include "platform/fsapi/nodefs_standins.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/fsapi/fs_host.h"

int CFErrorStorage::getState(s_cf_error& record) {
  std::memset(&record, 0, sizeof record);
  return 0;
}

void shellInit() {}

void command_interpreter() {}

int PRINT(const char* format, ...) {
  char text[520];
  va_list ap;
  va_start(ap, format);
  // Output past 519 characters is cut off, but n still counts the full formatted length.
  int n = std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  if (n < 0) return n;
  t_args args{};
  args.fd = STDOUT;
  args.buffer = text;
  args.nbytes = static_cast<int>(std::strlen(text));
  fsCall(FS_OP_WRITE, &args);
  return n;
}
