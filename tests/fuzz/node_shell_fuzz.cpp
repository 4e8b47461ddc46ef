// The node's file shell on any keystrokes: the input's first byte turns the
// echo on (odd) or off, the rest is typed into the interpreter, which reads
// it to its end on a fresh node root in the scratch folder; "upload" and
// "download" take their peer's bytes from the same input. Whatever the lines
// ask, the shell ends at the end of its input and leaves nothing in the
// scratch folder outside the root.
//
// The root is a small file system that wears out: an input may make 64
// entries, write 64 KiB and make 1024 calls of the file layer, then every
// call fails. So copies of copies stay small, and scripts that run
// themselves several times over end within the input's share.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "nodefs/NodeShell.h"
#include "platform/fsapi/fsapi.h"

namespace {

constexpr int NO_SPACE = -28;
constexpr int IO_ERROR = -5;
constexpr int ENTRIES = 64;
constexpr long BYTES = 64 * 1024;
constexpr long CALLS = 1024;

void (*fileLayer_g)(int, t_args*) = nullptr;
int entriesLeft_g = 0;
long bytesLeft_g = 0;
long callsLeft_g = 0;

bool makesEntry(int opcode, const t_args& args) {
  return opcode == FS_OP_CREATE || opcode == FS_OP_MKDIR || opcode == FS_OP_LINK ||
         (opcode == FS_OP_OPEN && (args.options & FS_O_CREAT) != 0);
}

void smallFileSystem(int opcode, t_args* args) {
  if (--callsLeft_g < 0) {
    args->rc = args->rcl = IO_ERROR;
    return;
  }
  const bool full = (makesEntry(opcode, *args) && --entriesLeft_g < 0) ||
                    (opcode == FS_OP_WRITE && args->fd != STDOUT && args->nbytes > 0 &&
                     (bytesLeft_g -= args->nbytes) < 0);
  if (full) {
    args->rc = NO_SPACE;
    return;
  }
  fileLayer_g(opcode, args);
}

void checkScratch() {
  for (const auto& entry : std::filesystem::directory_iterator(fz::path("")))
    if (entry.path().filename() != "root") std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fz::setUp();
  if (!fileLayer_g) {
    fileLayer_g = fsAccess_table->call;
    fsAccess_table->call = smallFileSystem;
  }
  // The limits first: the root's set-up goes through the same layer.
  entriesLeft_g = ENTRIES;
  bytesLeft_g = BYTES;
  callsLeft_g = CALLS;
  fz::freshNodeRoot();
  shellInit();
  fsshell::short_commands_enabled_g = false;
  fz::lineFrom(data + 1, size - 1);
  command_interpreter(1, data[0] % 2, nullptr, STDIN, 0);
  shellInit();  // the history goes with the input
  checkScratch();
  fz::endInput();
  return 0;
}
