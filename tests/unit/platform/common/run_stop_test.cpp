#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "platform/common/run_stop.h"

namespace {

const int stopSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// What a child's exit status says went wrong.
const char* const failures[] = {
    "",
    "the signal ignored at the start was taken",
    "a signal at its default was not taken",
    "the signal ignored at the start recorded a request",
    "a taken signal recorded no request",
};

bool leftIgnored(int sig) {
  struct sigaction now {};
  return sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

bool atDefault(int sig) {
  struct sigaction now {};
  return sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_DFL;
}

// A program's start: every stop signal at its default but ignored, which is
// left ignored (0: none), then the signals taken and each one sent. The exit
// status indexes failures.
int startWithIgnored(int ignored) {
  for (int sig : stopSignals) std::signal(sig, sig == ignored ? SIG_IGN : SIG_DFL);
  run_stop_take_signals();
  int firstTaken = 0;
  for (int sig : stopSignals) {
    if (sig == ignored && !leftIgnored(sig)) return 1;
    if (sig != ignored && (leftIgnored(sig) || atDefault(sig))) return 2;
    if (sig != ignored && firstTaken == 0) firstTaken = sig;
  }
  if (ignored != 0) {
    raise(ignored);
    if (run_stop_pending() != 0) return 3;
  }
  for (int sig : stopSignals) {
    if (sig != ignored) raise(sig);
  }
  return run_stop_pending() == firstTaken ? 0 : 4;
}

// Run in a child, as a program starts once: its exit status, -1 when a signal
// ended it.
int startedInChild(int ignored) {
  const pid_t pid = fork();
  if (pid == 0) _exit(startWithIgnored(ignored));
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A stop signal ignored when the program started (nohup, a shell's trap '',
// SIGINT and SIGQUIT of a script's background job) stays ignored; the others
// are taken as stop requests.
TEST(RunStop, ASignalIgnoredAtTheStartStaysIgnoredAndTheOthersAreTaken) {
  for (int ignored : {0, SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
    const int status = startedInChild(ignored);
    const char* why = status >= 0 && status < static_cast<int>(std::size(failures)) ? failures[status] : "it died";
    EXPECT_EQ(status, 0) << (ignored != 0 ? strsignal(ignored) : "nothing") << " ignored at the start: " << why;
  }
}

}  // namespace
