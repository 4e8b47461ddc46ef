// Test program: the node's file shell on standard input and output.
//   fsshell [-ram KIB] [-c LINE] DIR
// DIR becomes the working directory and the node root; the character
// callbacks of the file layer read standard input (time-out in hundredths of
// a second) and write standard output. With -c LINE the line runs once,
// otherwise the interpreter reads standard input until it ends. Every path
// resolves beneath DIR: one that leaves it through a link names nothing.
// SIGINT, SIGTERM, SIGHUP and SIGQUIT are taken before the program's static
// objects are made (platform/common/run_stop.h; one ignored at the start
// stays ignored) and end the shell at its next stop point: a transfer or a
// copy under way gives up first, its temporary removed and the old file kept.
// A read of standard input or a write of standard output that fails ends it
// the same way, with status 1 and the reason on standard error; output to a
// reader that went away (a broken pipe) is dropped.
// A write past the file-size limit fails (EFBIG) as one on a full disk does.
// With -ram KIB, KIB KiB of memory at a fixed address stand for the node's
// RAM, so that "ram2file", "upload -m" and "download -m" have memory of the
// node to read and write: a test knows its address and its bytes.
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "nodefs/NodeShell.h"
#include "platform/common/owned_mem.h"
#include "platform/common/run_stop.h"
#include "platform/common/std_out.h"
#include "platform/fsapi/fsapi.h"
#include "platform/fshost/fs_commit.h"
#include "platform/fshost/fs_host.h"
#include "platform/fshost/fs_path.h"

namespace {

// A read of standard input the host refused: its error. The shell ends at
// its next stop point, as at a stop signal, so that a command under way
// gives up first; a write of standard output that failed ends it the same
// way (platform/common/std_out.h keeps its error).
int inputError_g = 0;

// An interrupted read is read again; a failed one is no end of the input.
int receiveChars(char* buffer, int timeout, int nbytes, std::uint32_t) {
  pollfd in{STDIN_FILENO, POLLIN, 0};
  if (::poll(&in, 1, timeout < 0 ? -1 : timeout * 10) <= 0) return 0;
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, static_cast<std::size_t>(nbytes));
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR && run_stop_pending() == 0) continue;
    if (errno != EINTR && inputError_g == 0 && std_out_failure() == 0) {
      inputError_g = errno;
      run_stop_stream_failed();
    }
    return 0;
  }
}

// A reader that went away (a transfer's peer that ended, "| head") drops the
// rest, as the shell always did (std_out_peer_may_leave).
int sendChars(const char* buffer, int nbytes, std::uint32_t) {
  return std_out_write(buffer, static_cast<std::size_t>(nbytes)) ? nbytes : 0;
}

constexpr char programName[] = "fsshell";
// Where -ram puts the node's RAM, and what its byte k holds (k mod this).
constexpr std::uintptr_t RAM_ADDRESS = 0x40000000;
constexpr unsigned RAM_PATTERN = 251;
constexpr long RAM_MAX_KIB = 65536;

// The shell's end at a stop request: a copy or a transfer it cut short is
// given up (the old file kept), and an old file one replaced that stays even
// then is named, before the end's own words. A stop signal ends it with
// 128+N and its line; a console that failed (a read of standard input, a
// write of standard output) ends it as a failed command does, with 1,
// naming why.
[[noreturn]] void endBySignal(int sig) {
  fsEndReplacementsSaid(programName);
  if (sig == RUN_STOP_STREAM_FAILED && inputError_g != 0) {
    std_err_printf("%s\n", std_out_failure_text(programName, "standard input", inputError_g).c_str());
    std::_Exit(1);
  }
  if (sig == RUN_STOP_STREAM_FAILED) {
    static_cast<void>(std_out_close(programName, StdStreams::output));  // says the failure
    std::_Exit(1);
  }
  std::_Exit(run_stop_tool_end(programName, sig));
}

// The shell's end but at a stop request (one still pending ends it there):
// an old file a copy or a transfer replaced but could not remove goes here;
// one that stays even then is named, and fails a shell that would have ended
// 0. Its output is checked last, as a failed write ends it.
int end(int status) {
  run_stop_point();
  fsEndReplacementsSaid(programName);
  return std_out_close(programName, StdStreams::output) ? std_err_left_status(status) : 1;
}

// The node's RAM of -ram: mapped at its fixed address, filled, registered.
bool mapRam(long kib) {
  const std::size_t length = static_cast<std::size_t>(kib) * 1024;
  void* at = ::mmap(reinterpret_cast<void*>(RAM_ADDRESS), length, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (at == MAP_FAILED) return false;
  // A kernel without MAP_FIXED_NOREPLACE may place it elsewhere: no use for the node's address.
  if (at != reinterpret_cast<void*>(RAM_ADDRESS)) {
    ::munmap(at, length);
    errno = EEXIST;
    return false;
  }
  auto* bytes = static_cast<unsigned char*>(at);
  for (std::size_t k = 0; k < length; ++k) bytes[k] = static_cast<unsigned char>(k % RAM_PATTERN);
  if (owned_mem_add(at, length, OWNED_NODE_RAM)) return true;
  // The table of the node's memory is full: no host call failed, the room did.
  errno = ENOMEM;
  return false;
}

int usage() {
  std::fputs(
      "usage: fsshell [-ram KIB] [-c LINE] DIR\n"
      "  runs the node's file shell in DIR; paths stay beneath DIR (a link that leads\n"
      "  out of it names nothing)\n"
      "  -ram KIB  KIB KiB (1 to 65536) at address 40000000 stand for the node's RAM,\n"
      "            its byte k holding k mod 251 (ram2file, upload -m, download -m)\n"
      "  -c LINE   runs the one line: status 0 when its command succeeded, 1 when it\n"
      "            reported a failure (an error, a usage text, \"Command not found\"),\n"
      "            or the line is longer than 248 characters (it does not run); the\n"
      "            line is taken as typed: TAB, NUL and the other control characters\n"
      "            but the editor's keys are dropped, a line end ends it\n"
      "  without -c the shell reads standard input to its end; status 0\n"
      "status 1 also when a read of standard input or a write of standard output\n"
      "failed: the shell ends there, naming why on standard error\n"
      "status 2: usage or DIR cannot be entered; 128+N signal N (SIGHUP, SIGINT,\n"
      "SIGQUIT, SIGTERM), a transfer or copy under way given up, the old file kept\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* line = nullptr;
  long ramKib = 0;
  int at = 1;
  for (; at + 1 < argc && argv[at][0] == '-'; at += 2) {
    if (std::strcmp(argv[at], "-c") == 0) {
      line = argv[at + 1];
      continue;
    }
    char* end = nullptr;
    ramKib = std::strtol(argv[at + 1], &end, 10);
    if (std::strcmp(argv[at], "-ram") != 0 || *end || ramKib < 1 || ramKib > RAM_MAX_KIB) return usage();
  }
  if (at + 1 != argc) return usage();
  if (ramKib > 0 && !mapRam(ramKib)) {
    std_err_printf("fsshell: cannot map %ld KiB at %lx: %s\n", ramKib, static_cast<unsigned long>(RAM_ADDRESS),
                 std::strerror(errno));
    return 2;
  }
  const char* dir = argv[at];
  if (::chdir(dir) != 0) {
    std_err_printf("%s: %s\n", dir, std::strerror(errno));
    return 2;
  }
  std_out_ignore_sigpipe();
  std_out_peer_may_leave();
  std_out_on_failure(run_stop_stream_failed);
  FSinit();
  char root[4096];
  if (!::getcwd(root, sizeof root)) return 2;
  if (const int rc = fsSetNodeRoot(root)) {
    std_err_printf("fsshell: %s: %s\n", dir, std::strerror(-rc));
    return 2;
  }
  t_fsProcessCbks cbks{receiveChars, sendChars, 0, 0, nullptr};
  if (const int rc = FSprocessCbks(&cbks); rc != 1) {
    std_err_printf("fsshell: the console: %s\n", FSerror(rc));
    return 3;
  }
  // From here on a stop signal ends the shell; one that came earlier ends it now.
  run_stop_set_handler(endBySignal);
  run_stop_point();
  if (line) {
    fsshell::last_used_std_in_g = STDIN;
    fsshell::h_given_line(line, nullptr, 0);
    return end(fsshell::command_failed_g ? 1 : 0);
  }
  command_interpreter(1, 0, nullptr, STDIN, 0);
  return end(0);
}
