#include "nodefs/NodeShell.h"

#include <cstdarg>

#include "nodefs/BlkDev.h"
#include "nodefs/Cache.h"
#include "nodefs/FInode.h"
#include "nodefs/FsCfError.h"
#include "platform/fsapi/fs_nodefs.h"

void shellInit() {}

void command_interpreter() {}

// The line is formatted where the file layer formats its own console
// messages; the layer hands it back to PRINT_FIX once installed.
int PRINT(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = fsVPrint(format, args);
  va_end(args);
  return n;
}

int PRINT_FIX(const char* text) { return fsConsoleText(text); }

namespace {

int storedErrorState(s_cf_error& record) { return cfErrorStorage_g.getState(record); }

// The file layer finds the node file system from static construction on, as
// it is linked; the file layer's start comes later.
struct InstallAtStart {
  InstallAtStart() { nodefs_install(); }
} installAtStart;

}  // namespace

// Linking the file system's entries links its static objects, which the
// program's start constructs; nothing here uses them.
extern const void* const nodefsStaticObjects[];
const void* const nodefsStaticObjects[] = {&dummyblk_s, &fileSystemCache_g, &FInodeContainer_g};

extern "C" void nodefs_install() { fsRegisterNodeFs({shellInit, command_interpreter, PRINT_FIX, storedErrorState}); }
