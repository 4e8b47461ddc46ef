// Global allocation before and after XAPI general memory exists. Each case
// needs a process of its own (ctest runs it so): general memory is set up once.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/xapi/xapi_memory.h"
#include "unit/platform/xapi/xapi_test_support.h"

namespace {

xt::TestAllocator* setUpGeneralMemory() {
  auto general = new xt::TestAllocator(1024 * 1024, 16);
  xm_addmemrange(general->start(), general->length());
  EXPECT_EQ(0u, xm_initmem(general));
  return general;
}

TEST(NodeAllocation, BlocksGoBackTheWayTheyCame) {
  if (xm_initialised()) GTEST_SKIP() << "needs a process of its own";
  int* early = new int(1);
  char* earlyArray = new char[64];
  xt::TestAllocator* general = setUpGeneralMemory();
  delete early;
  delete[] earlyArray;
  EXPECT_EQ(0, general->frees);  // host heap blocks went back to the host heap

  int* late = new int(2);
  EXPECT_TRUE(general->contains(late));
  EXPECT_EQ(1, general->mallocs);
  delete late;
  EXPECT_EQ(1, general->frees);

  // Library code takes the same operators.
  auto text = std::make_unique<std::string>(100, 'x');
  EXPECT_TRUE(general->contains(text.get()));
  EXPECT_TRUE(general->contains(text->data()));
}

TEST(NodeAllocation, NoMemoryEndsTheToolWithStatus3) {
  if (xm_initialised()) GTEST_SKIP() << "needs a process of its own";
  xt::TestAllocator* general = setUpGeneralMemory();
  pid_t child = fork();
  ASSERT_NE(-1, child);
  if (child == 0) {
    general->refuse = 1;
    // Volatile: an optimiser may leave out a new-expression whose memory is never used.
    char* volatile never = new char[100];  // the report returns to the capturing handler
    _exit(never == nullptr ? 4 : 5);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(3, WEXITSTATUS(status));

  general->refuse = 1;
  char* none = new (std::nothrow) char[100];
  EXPECT_EQ(nullptr, none);
  ASSERT_EQ(1u, xt::reports().size());
  EXPECT_EQ("getm", xt::reports()[0].user);
  EXPECT_EQ("SIZE=100", xt::reports()[0].info);
}

}  // namespace
