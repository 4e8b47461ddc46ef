// The kernel trace tool's start-up without the memory set-up: the table and
// trace state it leaves, and its three "krnl" debug hooks in order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "memory/krnltrc/rsc.h"
#include "memory/krnltrc/semtrc.h"
#include "memory/krnltrc/trctool.h"
#include "platform/common/dbg_link.h"

namespace {

struct Link {
  std::string name;
  help_proc_type help;
  cmd_proc_type cmd;
};
std::vector<Link> links_g;

std::uint32_t keepLink(const char* name, help_proc_type help, cmd_proc_type cmd) {
  links_g.push_back(Link{name, help, cmd});
  return 0;
}
const s_cmd* noneFound(const char*) { return nullptr; }
const dbg_link_service keeper = {keepLink, noneFound};

// The table as the load left it, before any start-up: seen in a process of
// its own (the threadsafe style runs the program again for the statement), as
// another test of the process starts the tool; its status says whether every
// check held.
void ownerTableFromLoad() {
  EXPECT_EQ(rsc::initEntries, rsc::entry);
  EXPECT_EQ(2u, rsc::nrOfEntries);
  EXPECT_EQ(0u, rsc::curEntries);
  EXPECT_STREQ("START", rsc::entry[0].owner);
  EXPECT_EQ(0u, rsc::entry[0].address);
  EXPECT_STREQ("END", rsc::entry[1].owner);
  EXPECT_EQ(~kword{0}, rsc::entry[1].address);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(0u, rsc::entry[i].depth);
    EXPECT_EQ(nullptr, rsc::entry[i].detail);
    EXPECT_EQ(0, rsc::entry[i].count + rsc::entry[i].maximum);
  }
  std::exit(::testing::Test::HasFailure() ? 1 : 0);
}

TEST(TraceTool, OwnerTableHoldsItsTwoSentinelsFromLoad) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ownerTableFromLoad(), ::testing::ExitedWithCode(0), "");
}

TEST(TraceTool, StartUpRegistersThreeKrnlHooksInOrder) {
  dbg_set_link_service(&keeper);
  trctool_init();
  dbg_set_link_service(nullptr);
  ASSERT_EQ(3u, links_g.size());
  const Link expected[] = {{"krnl", dbg_trctool_help, dbg_trctool_cmd},
                           {"krnl", dbg_rsc_help, dbg_rsc_cmd},
                           {"krnl", SemTrc_DbgHelp, SemTrc_DbgCmd}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(expected[i].name, links_g[i].name);
    EXPECT_EQ(expected[i].help, links_g[i].help) << i;
    EXPECT_EQ(expected[i].cmd, links_g[i].cmd) << i;
  }
  EXPECT_EQ(1, initialized);
  EXPECT_EQ(1u, rsc::curEntries);
  EXPECT_EQ(SEMTRC_OPTION_ALL, ulOption);
  for (std::uint32_t i = 0; i <= maxNrTasks; ++i) ASSERT_EQ(i, taskContext[i].info_m.taskId_m);
  EXPECT_EQ(0u, FullContext::getMaxDepth());
  EXPECT_EQ(0u, FullContext::getTotalCount());
}

TEST(TraceTool, OnlyTheFourOptionsAreTaken) {
  struct Case {
    std::uint32_t given, kept;
  };
  SemTrc_SetOption(SEMTRC_OPTION_ALL);
  const Case cases[] = {{5, 0x101}, {0x100, 0x100}, {0, 0x100}, {1, 1}, {0x102, 1}, {0xFFFFFEFE, 0xFFFFFEFE},
                        {0x101, 0x101}};
  for (const Case& c : cases) {
    SemTrc_SetOption(c.given);
    EXPECT_EQ(c.kept, ulOption) << c.given;
  }
}

TEST(TraceTool, ContextHoldsAPointerWideUserIdAndItsCallStack) {
  EXPECT_EQ(24u, FullContext::contextBytes(0));
  EXPECT_EQ(sizeof(FullContext), FullContext::contextBytes(1));
  EXPECT_EQ(40u, FullContext::contextBytes(3));
}

}  // namespace
