#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "keldo_build.h"
#include "platform/common/config_words.h"
#include "platform/common/host_standins.h"
#include "platform/common/run_key.h"

namespace {

TEST(RunKey, HostIdAndPidInHex) {
  std::string key = run_key();
  std::size_t cut = key.find('_');
  ASSERT_NE(cut, std::string::npos);
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef_"), std::string::npos);
  EXPECT_LE(cut, 8u);  // the node's 32-bit host id
  EXPECT_EQ(std::strtoul(key.c_str(), nullptr, 16), static_cast<unsigned long>(gethostid()) & 0xFFFFFFFFul);
  EXPECT_EQ(std::strtol(key.c_str() + cut + 1, nullptr, 16), getpid());
  EXPECT_EQ(prozone_file_name(), "prozone_" + key);
}

TEST(ConfigWords, ValuesOfTheProcessEntry) {
  EXPECT_EQ(_Workspace_Size, 0x300000u);
  EXPECT_EQ(_Freemem_Size, 0x1400000u);
  EXPECT_EQ(_Extra_Stacksize, 0x19000u);
  EXPECT_EQ(_Minimum_Stacksize, 0x32000u);
  EXPECT_EQ(_Prozone_Size, 5120000u);
  EXPECT_EQ(_Enable_Stackprobe, 1u);
  EXPECT_EQ(_Idle_Sleeps, 0u);
  EXPECT_EQ(kc_ticks2sec, 100u);
  EXPECT_EQ(anchor, nullptr);
  EXPECT_EQ(sizeof toolVersion_m, 80u);
  EXPECT_STREQ(toolVersion_m, KELDO_VERSION_TEXT);
}

TEST(HostStandins, AnswerSuccessAndTouchNothing) {
  T_reset_reason reason = ERR_LRR_ECC;
  EXPECT_EQ(err_last_reset_reason(&reason), 0);
  EXPECT_EQ(reason, ERR_LRR_ECC);
  std::uintptr_t stack[3] = {1, 2, 3};
  krnl_cpu_get_callstack(stack, 0, 3);
  EXPECT_EQ(stack[0] + stack[1] + stack[2], 6u);
  EXPECT_EQ(krnl_cpu_is_interrupted(), 0);
  EXPECT_EQ(ldcl_isInitialized(), 0);
  EXPECT_EQ(ERR_LRR_count, 12);
}

}  // namespace
