// Configuration calls before the executive starts. What happens after
// system_start is shown by board_probe ("started").
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/board/board.h"
#include "platform/board/board_config.h"
#include "platform/common/config_words.h"

namespace {

// The tool's node RAM: free memory and executive workspace.
constexpr std::size_t toolRamSize = 0x1400000 + 0x300000;
// Bytes at the start of region 0 that pSOS_init is expected to zero, 8192 * 4 = 32768; the byte at
// this offset must keep its old value.
constexpr std::size_t rn0ClearedBytes = 8192 * 4;

// Empty root entry; only its address matters. SetUp registers it, and kc_rootsadr is expected to
// hold it even when pSOS_cfg_root is never called.
void testRoot() {}

class BoardConfig : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Sixteen spare bytes: SetUp rounds the start up to a 16-byte boundary, and toolRamSize bytes
    // must still fit inside the block.
    block_ = static_cast<unsigned char*>(std::malloc(toolRamSize + 16));
    ASSERT_NE(nullptr, block_);
  }
  static void TearDownTestSuite() { std::free(block_); }

  // Resets both data blocks so each test starts unconfigured. The cpu-type table calls it again
  // for each row, because a successful system_init leaves system_data.init set.
  void SetUp() override {
    system_data = system_data_type{};
    pSOS_data = pSOS_data_type{};
    // Rounds the block start up to 16 bytes, e.g. 0x1009 + 15 = 0x1018, & ~15 = 0x1010.
    free_mem_start = (reinterpret_cast<std::uintptr_t>(block_) + 15) & ~std::uintptr_t(15);
    ram_size = toolRamSize;
    board_set_root_entry(testRoot);
  }

  unsigned char* ram() const { return reinterpret_cast<unsigned char*>(free_mem_start); }

  // system_init (7) and pSOS_init, as MAIN calls them.
  void configure() {
    // system_init must come first: pSOS_init alone is refused (PsosInitBeforeSystemInit).
    ASSERT_EQ(0u, system_init(7));
    ASSERT_EQ(0u, pSOS_init());
  }

  static unsigned char* block_;
};

unsigned char* BoardConfig::block_ = nullptr;

TEST_F(BoardConfig, SystemInitMapsCpuTypes) {
  struct Row {
    std::uint32_t cpu_type;
    std::uint32_t status;
    std::uint32_t cputype;
  };
  // Each row is the cpu type passed, the expected status and the cputype expected in the node
  // table, e.g. type 1 gives cputype 3 and type 7 gives 5; types 8 and 0 are refused with one
  // status and leave init false.
  const Row rows[] = {{1, 0, 3},          {2, 0, 0}, {5, 0, 0}, {6, 0, 2}, {7, 0, 5},
                      {8, 0x1303E, 0},    {0, 0x1303E, 0}};
  for (const Row& r : rows) {
    SetUp();
    EXPECT_EQ(r.status, system_init(r.cpu_type)) << "cpu type " << r.cpu_type;
    EXPECT_EQ(r.status == 0, system_data.init) << "cpu type " << r.cpu_type;
    if (r.status == 0) {
      EXPECT_EQ(r.cputype, system_get_nodect()->cputype) << "cpu type " << r.cpu_type;
    }
  }
}

TEST_F(BoardConfig, SystemInitRefusesRamEndingBelowTheFreeMemory) {
  // A RAM size of zero makes the RAM end at free_mem_start itself.
  ram_size = 0;
  EXPECT_EQ(0x1303Fu, system_init(7));
  EXPECT_FALSE(system_data.init);
}

TEST_F(BoardConfig, PsosInitBeforeSystemInit) { EXPECT_EQ(0x1303Cu, pSOS_init()); }

// Even after a successful system_init, every configuration call is refused with one status until
// pSOS_init has run.
TEST_F(BoardConfig, ConfigurationCallsBeforePsosInit) {
  ASSERT_EQ(0u, system_init(7));
  const std::uint32_t results[] = {
      pSOS_cfg_resource(130, 80, 120, 3000, 100, 10, 10),
      pSOS_cfg_timing(100, 10),
      pSOS_cfg_root(testRoot, 8192, 0, 0),
      pSOS_cfg_fatal_error(nullptr),
      pSOS_cfg_debug(nullptr, 0, 0, nullptr),
      pSOS_ExtraRootStack(4096),
  };
  for (std::uint32_t rc : results) EXPECT_EQ(0x13050u, rc);
}

TEST_F(BoardConfig, TheToolsFigures) {
  configure();
  ASSERT_EQ(0u, pSOS_cfg_resource(130, 80, 120, 3000, 100, 10, 10));
  // The header's kc_ticks2sec constant is passed as the figure; the table is expected to hold 100.
  ASSERT_EQ(0u, pSOS_cfg_timing(kc_ticks2sec, 10));
  const pSOS_CT& ct = pSOS_data.pSOS_cfg;
  EXPECT_EQ(350u, ct.kc_nlocobj);
  // Region 0 is the whole RAM less 64 bytes; the start is already word aligned, so nothing is lost
  // to rounding.
  EXPECT_EQ(toolRamSize - 64, ct.kc_rn0len);
  EXPECT_EQ(free_mem_start, ct.kc_rn0sadr);
  EXPECT_EQ(130u, ct.kc_ntask);
  EXPECT_EQ(3000u, ct.kc_nmsgbuf);
  EXPECT_EQ(100u, ct.kc_ntimer);
  EXPECT_EQ(100u, ct.kc_ticks2sec);
  EXPECT_EQ(reinterpret_cast<kword>(testRoot), ct.kc_rootsadr);
  EXPECT_EQ(8192u, ct.kc_rootsstk);
  // The node table points at the pSOS table held in pSOS_data.
  EXPECT_EQ(reinterpret_cast<kword>(&ct), system_get_nodect()->psosct);
  EXPECT_TRUE(system_pSOS_used());
  EXPECT_FALSE(system_pROBE_used());
}

TEST_F(BoardConfig, PsosInitClearsTheStartOfALongRegion) {
  ASSERT_EQ(0u, system_init(7));
  // Fills four bytes past the cleared length with 0xAA, so both the clear and where it ends can be
  // seen.
  std::memset(ram(), 0xAA, rn0ClearedBytes + 4);
  ASSERT_EQ(0u, pSOS_init());
  const unsigned char* p = ram();
  EXPECT_EQ(0, p[0]);
  EXPECT_EQ(0, p[rn0ClearedBytes - 1]);
  EXPECT_EQ(0xAA, p[rn0ClearedBytes]);
}

TEST_F(BoardConfig, RegionStartIsRoundedUpToAWord) {
  // Misaligns the start by one byte. It is rounded up to the next 4-byte word, so 3 bytes are
  // lost: length 0x1000 - 3 - 64.
  free_mem_start += 1;
  ram_size = 0x1000;
  configure();
  EXPECT_EQ(free_mem_start + 3, pSOS_data.pSOS_cfg.kc_rn0sadr);
  EXPECT_EQ(0x1000u - 3 - 64, pSOS_data.pSOS_cfg.kc_rn0len);
}

TEST_F(BoardConfig, ExtraRootStackAddsToTheSupervisorStack) {
  configure();
  ASSERT_EQ(0u, pSOS_cfg_root(testRoot, 0x2000, 0x100, 0));
  ASSERT_EQ(0u, pSOS_ExtraRootStack(0x1000));
  // The supervisor stack grows by the extra amount, 0x2000 + 0x1000 = 0x3000; the user stack keeps
  // 0x100.
  EXPECT_EQ(0x3000u, pSOS_data.pSOS_cfg.kc_rootsstk);
  EXPECT_EQ(0x100u, pSOS_data.pSOS_cfg.kc_rootustk);
}

void startco(Thread_Control*, rtems_id) {}
void startRoutine() {}

TEST_F(BoardConfig, DebugCallOutsWithAndWithoutStartRoutine) {
  configure();
  // With no start routine, the three call-outs are stored in the table as given.
  ASSERT_EQ(0u, pSOS_cfg_debug(startco, 0x11, 0x22, nullptr));
  EXPECT_EQ(reinterpret_cast<kword>(startco), pSOS_data.pSOS_cfg.kc_startco);
  EXPECT_EQ(0x11u, pSOS_data.pSOS_cfg.kc_deleteco);
  EXPECT_EQ(0x22u, pSOS_data.pSOS_cfg.kc_switchco);

  // With a start routine, the table's start call-out becomes pSOS_startco; the caller's call-out
  // and the start routine are kept in pSOS_data instead.
  ASSERT_EQ(0u, pSOS_cfg_debug(startco, 0, 0, startRoutine));
  EXPECT_EQ(reinterpret_cast<kword>(pSOS_startco), pSOS_data.pSOS_cfg.kc_startco);
  EXPECT_EQ(startco, pSOS_data.kc_startco);
  EXPECT_EQ(startRoutine, pSOS_data.kc_start);
}

TEST_F(BoardConfig, StartAndRestartRefusals) {
  EXPECT_EQ(0x1303Cu, system_start());
  EXPECT_EQ(0x1303Cu, system_restart());
  ASSERT_EQ(0u, system_init(7));
  EXPECT_EQ(0x1303Du, system_start());   // no start routine before pSOS_init
  EXPECT_EQ(0x13040u, system_restart()); // not started
  EXPECT_EQ(0x13050u, pSOS_start());
}

}  // namespace
