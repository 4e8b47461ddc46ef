#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "keldo_build.h"
#include "platform/common/config_words.h"
#include "platform/common/host_standins.h"
#include "platform/common/run_key.h"

namespace {

// The key is the host id and the pid in lower-case hex, joined by '_'. strtoul stops at the '_',
// so it reads only the host part, and the pid is parsed from one past the cut.
TEST(RunKey, HostIdAndPidInHex) {
  std::string key = run_key();
  std::size_t cut = key.find('_');
  ASSERT_NE(cut, std::string::npos);
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef_"), std::string::npos);
  EXPECT_LE(cut, 8u);  // the node's 32-bit host id
  // gethostid returns a long that may be negative, so only its low 32 bits are compared, which is
  // what fits in at most eight hex digits.
  EXPECT_EQ(std::strtoul(key.c_str(), nullptr, 16), static_cast<unsigned long>(gethostid()) & 0xFFFFFFFFul);
  EXPECT_EQ(std::strtol(key.c_str() + cut + 1, nullptr, 16), getpid());
  // The zone file's name is the key with the prefix "prozone_".
  EXPECT_EQ(prozone_file_name(), "prozone_" + key);
}

// A scratch name is known by its prefix and key; a temporary only with the
// '_' of its suffix after the key.
TEST(RunKey, ScratchNamesByKindAndKey) {
  // Each case gives a name, the kind it must parse as and the key it must yield. runScratchKinds
  // marks a name that is no scratch name, and then both lookups give an empty key. ".tmp_7f_1a_"
  // shows that an empty suffix after the '_' still makes a temporary, while ".tar_7f_1a" without
  // that '_' is refused.
  const struct {
    const char* name;
    RunScratch kind;
    const char* key;
  } cases[] = {
      {"prozone_7f_1a", runScratchZone, "7f_1a"},
      {"from_7f_1a", runScratchFrom, "7f_1a"},
      {"to_7f_1a", runScratchTo, "7f_1a"},
      {"baseDir_7f_1a", runScratchDebugBase, "7f_1a"},
      {".tar_7f_1a_x1y2z3", runScratchArchiveTemp, "7f_1a"},
      {".tmp_7f_1a_", runScratchFileTemp, "7f_1a"},
      {".tree_7f_1a_x1y2z3", runScratchTreeTemp, "7f_1a"},
      {".pair_7f_1a_x1y2z3", runScratchPairTemp, "7f_1a"},
      {".tar_7f_1a", runScratchKinds, ""},
      {".pair_7f_1a", runScratchKinds, ""},
      {"prozone_", runScratchKinds, ""},
      {"thesis.txt", runScratchKinds, ""},
      {"to7f_1a", runScratchKinds, ""},
  };
  for (const auto& c : cases) {
    std::string key;
    EXPECT_EQ(c.kind, run_scratch_kind(c.name, &key)) << c.name;
    EXPECT_EQ(c.key, key) << c.name;
    EXPECT_EQ(c.key, run_scratch_key(c.name)) << c.name;
  }
  // Round trip over every kind below the runScratchKinds count. Temporary kinds get a suffix
  // appended directly to the built name, so that name must already end in the suffix's '_' for the
  // parse to accept it.
  for (int kind = 0; kind < runScratchKinds; ++kind) {
    const bool temporary = kind == runScratchArchiveTemp || kind == runScratchFileTemp ||
                           kind == runScratchTreeTemp || kind == runScratchPairTemp;
    EXPECT_EQ(temporary, run_scratch_is_temporary(RunScratch(kind))) << kind;
    const std::string name = run_scratch_name(RunScratch(kind)) + (temporary ? "x1y2z3" : "");
    std::string key;
    EXPECT_EQ(RunScratch(kind), run_scratch_kind(name, &key)) << name;
    EXPECT_EQ(run_key(), key) << name;
  }
}

// Pins each configuration word to a fixed value, anchor to null, and toolVersion_m to an 80-byte
// array holding the build's version text.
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
