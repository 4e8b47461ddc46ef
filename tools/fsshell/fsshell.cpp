// Test program: the node's file shell on standard input and output.
//   fsshell [-c LINE] DIR
// DIR becomes the working directory and the node root; the character
// callbacks of the file layer read standard input (time-out in hundredths of
// a second) and write standard output. With -c LINE the line runs once,
// otherwise the interpreter reads standard input until it ends. Every path
// resolves beneath DIR: one that leaves it through a link names nothing.
// SIGINT, SIGTERM, SIGHUP and SIGQUIT are taken before the program's static
// objects are made (platform/common/run_stop.h; one ignored at the start
// stays ignored) and end the shell at its next stop point: a transfer or a
// copy under way gives up first, its temporary removed and the old file kept.
// A write past the file-size limit fails (EFBIG) as one on a full disk does.
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "nodefs/NodeShell.h"
#include "platform/common/run_stop.h"
#include "platform/fsapi/fs_host.h"

namespace {

int receiveChars(char* buffer, int timeout, int nbytes, std::uint32_t) {
  pollfd in{STDIN_FILENO, POLLIN, 0};
  if (::poll(&in, 1, timeout < 0 ? -1 : timeout * 10) <= 0) return 0;
  ssize_t n = ::read(STDIN_FILENO, buffer, static_cast<std::size_t>(nbytes));
  return n > 0 ? static_cast<int>(n) : 0;
}

int sendChars(const char* buffer, int nbytes, std::uint32_t) {
  int done = 0;
  while (done < nbytes) {
    ssize_t n = ::write(STDOUT_FILENO, buffer + done, static_cast<std::size_t>(nbytes - done));
    if (n <= 0) return done;
    done += static_cast<int>(n);
  }
  return done;
}

constexpr int SIGNAL_STATUS_BASE = 128;  // + the signal's number, as a shell reports it

[[noreturn]] void endBySignal(int sig) {
  std::fprintf(stderr, "fsshell: ended by signal %d\n", sig);
  std::_Exit(SIGNAL_STATUS_BASE + sig);
}

int usage() {
  std::fputs(
      "usage: fsshell [-c LINE] DIR\n"
      "  runs the node's file shell in DIR; paths stay beneath DIR (a link that leads\n"
      "  out of it names nothing)\n"
      "  -c LINE   runs the one line: status 0 when its command succeeded, 1 when it\n"
      "            reported a failure (an error, a usage text, \"Command not found\"),\n"
      "            or the line is longer than 248 characters (it does not run); the\n"
      "            line is taken as typed: TAB, NUL and the other control characters\n"
      "            but the editor's keys are dropped, a line end ends it\n"
      "  without -c the shell reads standard input to its end; status 0\n"
      "status 2: usage or DIR cannot be entered; 128+N signal N (SIGHUP, SIGINT,\n"
      "SIGQUIT, SIGTERM), a transfer or copy under way given up, the old file kept\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* line = nullptr;
  int at = 1;
  if (at + 1 < argc && std::strcmp(argv[at], "-c") == 0) {
    line = argv[at + 1];
    at += 2;
  }
  if (at + 1 != argc) return usage();
  const char* dir = argv[at];
  if (::chdir(dir) != 0) {
    std::perror(dir);
    return 2;
  }
  std::signal(SIGPIPE, SIG_IGN);
  FSinit();
  char root[4096];
  if (!::getcwd(root, sizeof root)) return 2;
  fsSetNodeRoot(root);
  t_fsProcessCbks cbks{receiveChars, sendChars, 0, 0, nullptr};
  FSprocessCbks(&cbks);
  // From here on a stop signal ends the shell; one that came earlier ends it now.
  run_stop_set_handler(endBySignal);
  run_stop_point();
  if (line) {
    fsshell::last_used_std_in_g = STDIN;
    fsshell::h_given_line(line, nullptr, 0);
    return fsshell::command_failed_g ? 1 : 0;
  }
  command_interpreter(1, 0, nullptr, STDIN, 0);
  return 0;
}
