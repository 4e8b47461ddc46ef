// Test main of the stack checker, backtrace and debugger-adapter tests: the
// tests call executive directives, so they run inside the init task of an
// executive started the way the tool starts it, stack checker included.
#include "cpu_extras_support.h"
#include "exec_start.h"

int main(int argc, char** argv) {
  ExecStartConfig config;
  config.workspace = 32 * 1024 * 1024;
  config.extensions = 4;
  config.stackChecker = true;
  config.stackSize = cpux::testStackSize;
  config.priority = cpux::testPriority;
  return exec_run_gtest(argc, argv, config);
}
