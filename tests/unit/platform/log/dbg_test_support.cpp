/*
 * Keeps a process-wide copy of the dispatcher's console output through a callback that appends
 * every chunk. It also tells whether a body aborts by running it in a forked child and reading the
 * child's exit status.
 */
#include "dbg_test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "platform/trace/dbg_dispatch.h"

namespace dt {

namespace {

std::string console_g;

int keep(char* text, int length) {
  console_g.append(text, static_cast<std::size_t>(length));
  return length;
}

}  // namespace

void catchConsole() {
  console_g.clear();
  dispatchRegisterDbgOutputCallback(keep);
}

const std::string& console() { return console_g; }

bool aborts(const std::function<void()>& body) {
  // Flushing first stops buffered output being written by both processes.
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child == 0) {
    // The abort's message is the child's own business.
    std::freopen("/dev/null", "w", stderr);
    body();
    _exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT;
}

}  // namespace dt
