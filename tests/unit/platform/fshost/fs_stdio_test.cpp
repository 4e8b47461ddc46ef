// The virtual standard descriptors before and after the file system starts;
// a process of its own, since the start happens once.
#include <gtest/gtest.h>

#include "platform/fshost/fs_host.h"

namespace {

TEST(VirtualDescriptorNumbers, SetByEveryStart) {
  EXPECT_EQ(STDIN, 65);
  EXPECT_EQ(STDOUT, 66);
  EXPECT_EQ(local_fsAccess_table.fscfg, nullptr);
  FSinit();
  EXPECT_EQ(STDIN, 253);
  EXPECT_EQ(STDOUT, 254);
  ASSERT_NE(local_fsAccess_table.fscfg, nullptr);
  EXPECT_STREQ(local_fsAccess_table.fscfg->version_str, "HOST SIMULATION");
  init_stdio_file_descriptors(1, 2);
  FSinit();
  EXPECT_EQ(STDIN, 253);
  EXPECT_EQ(STDOUT, 254);
}

}  // namespace
