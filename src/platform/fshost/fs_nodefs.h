// What the host back-end uses of the node's own file system: the shell's
// start and interpreter, the console output, and the flash card's error
// record. The node file system sits above this layer and installs its
// procedures at start (fsRegisterNodeFs, fs_host.h); until then the back-end
// has no shell, a cleared error record, and writes console text itself.
#ifndef KELDO_PLATFORM_FSHOST_FS_NODEFS_H
#define KELDO_PLATFORM_FSHOST_FS_NODEFS_H

#include <cstdarg>
#include <cstdint>

#include "platform/fshost/fs_call.h"

// The flash card's error record, 116 bytes in the node's own byte order.
struct s_cf_error {
  std::uint32_t fatalError;  // 0: no fatal error recorded
  char diskName[11];
  std::uint8_t info[81];
  std::uint8_t dskError;
  std::uint8_t dskExtError;
  std::int32_t status;  // after two fill bytes
  std::uint32_t numberOfWrites;
  std::uint32_t numberOfReads;
  std::uint32_t numberOfWritesBlocked;
};
typedef s_cf_error t_cf_error;
static_assert(sizeof(s_cf_error) == 116, "the error record is 116 bytes");

struct t_fsNodeFsProcs {
  void (*shellInit)();                       // once, by the first FSinit
  t_shellCall shellCall;                     // the access table's shell entry
  int (*printFix)(const char* text);         // one console text, to STDOUT
  int (*cfGetState)(s_cf_error& record);     // the stored error record
};

// Console output of the file layer and the node file system: formatted into
// a line of at most 511 characters (a longer one is cut) and handed to the
// console procedure. The number of characters formatted, or the console's
// failure (the standard output stream keeps it for the program's end too).
[[nodiscard]] int fsPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[nodiscard]] int fsVPrint(const char* format, va_list args);

// The shell procedures until the node file system installs its own: nothing
// (the interpreter answers 0).
void fsNoShell();
[[nodiscard]] int fsNoShellCall(int exit_mode, int local_echo, t_shellExtCmd ext_cmd, int std_in,
                                unsigned long context);

// Writes text to the virtual STDOUT through the dispatcher (write call 3):
// the console until the node file system installs its own.
[[nodiscard]] int fsConsoleText(const char* text);

#endif
