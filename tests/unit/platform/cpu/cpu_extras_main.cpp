// Test main of the stack checker, backtrace and debugger-adapter tests: the
// tests call executive directives, so they run inside the init task of an
// executive started the way the tool starts it, stack checker included.
#include "cpu_extras_support.h"
#include "exec_start.h"

#if KELDO_SANITIZE
// The leak checker scans the thread's stack, not the tasks' own stacks, so
// whatever only a task still points at looks leaked when a child process
// ends through a fatal error.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif

int main(int argc, char** argv) {
  ExecStartConfig config;
  config.workspace = 32 * 1024 * 1024;
  config.extensions = 4;
  config.stackChecker = true;
  config.stackSize = cpux::testStackSize;
  config.priority = cpux::testPriority;
  return exec_run_gtest(argc, argv, config);
}
