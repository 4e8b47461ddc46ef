/*
 * Console output and placeholder shell procedures for the back-end: fsPrint formats into a
 * 512-byte line (longer text is cut) and hands it to the installed node file system's printFix,
 * while fsConsoleText writes text to STDOUT through the dispatcher's write call.
 */
#include "platform/fshost/fs_nodefs.h"

#include <cstdio>
#include <cstring>

#include "platform/fshost/fs_host.h"

namespace {

constexpr std::size_t consoleLineSize = 512;

}  // namespace

void fsNoShell() {}

int fsNoShellCall(int, int, t_shellExtCmd, int, unsigned long) { return 0; }

int fsPrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = fsVPrint(format, args);
  va_end(args);
  return n;
}

int fsVPrint(const char* format, va_list args) {
  char text[consoleLineSize];
  int n = std::vsnprintf(text, sizeof text, format, args);
  if (n < 0) return n;
  const int written = fsNodeFs().printFix(text);
  // On success the answer is vsnprintf's count, which for a cut line exceeds the 511 characters
  // actually printed.
  return written < 0 ? written : n;
}

int fsConsoleText(const char* text) {
  t_args args{};
  args.fd = STDOUT;
  args.buffer = const_cast<char*>(text);
  args.nbytes = static_cast<int>(std::strlen(text));
  fsCall(FS_OP_WRITE, &args);
  return args.rc;
}
