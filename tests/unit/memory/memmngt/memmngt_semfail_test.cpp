// A spare semaphore that the executive cannot make ends the tool. The
// executive runs in the death test's own process.
#include <gtest/gtest.h>

#include <cstdlib>

#include "exec_start.h"
#include "memmngt_test_support.h"
#include "memory/memmngt/memmngt.h"

namespace {

void initWithTooFewSemaphores(rtems_task_argument) {
  static memmngt_test::HostParent parent;
  MemMngt::Init::initFull(parent, 100);
  std::exit(0);
}

TEST(SemaphoresDeathTest, ASpareTheExecutiveCannotMakeEndsTheTool) {
  EXPECT_EXIT(
      {
        memmngt_test::ReportLog log;
        ExecStartConfig config;
        config.semaphores = 4;
        config.entry = initWithTooFewSemaphores;
        exec_start(config);
      },
      testing::ExitedWithCode(3),
      "ERROR RECORD -+\nnumber 0x[0-9a-f]+ class 2 user MMSL file src/MEMMNGT/sources/semaphorefactory line 56");
}

}  // namespace
