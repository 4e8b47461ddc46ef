#include "platform/fshost/fs_call.h"

int STDIN = 65;
int STDOUT = 66;

void init_stdio_file_descriptors(int in, int out) {
  STDIN = in;
  STDOUT = out;
}

// A full file system may free room by collecting garbage; one collection and
// one more attempt with the same record, never more.
void fsInvoke(int opcode, t_args& args) {
  fsAccess_table->call(opcode, &args);
  if (args.rc == FS_ENFILE || args.rc == FS_ENOSPC) {
    t_args gc{};
    gc.opt = 1;
    fsAccess_table->call(FS_OP_GC, &gc);
    fsAccess_table->call(opcode, &args);
  }
}
