// Runs a GoogleTest program inside the node: the real start-up, then the
// tests as the body of the "ROOT" task. The clock moves only when a test
// announces ticks itself.
#include <gtest/gtest.h>

#include <cstdlib>

#include "exec/exec_port.h"
#include "migrator/MigrStart.h"

int main(int argc, char** argv) { MigrStartNode(argc, argv); }

void root() {
  exec_set_idle_advance(false);
  testing::InitGoogleTest(&argcount, argarray);
  std::exit(RUN_ALL_TESTS());
}
