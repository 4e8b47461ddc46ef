// Option words, the central error report and the fill routine.
#include <gtest/gtest.h>

#include <vector>

#include "memmngt_test_support.h"
#include "memory/memmngt/allocatorctrl.h"
#include "memory/memmngt/chunk.h"
#include "memory/memmngt/memmngt.h"
#include "memory/memmngt/memmngt_flat.h"

namespace {

using namespace MemMngt;
using memmngt_test::recordPattern;
using memmngt_test::ReportLog;

// The caller's mask bits choose which settings come from the call; the rest stay from the
// defaults, and a setting without its mask is ORed in. Defaults 0x000E with call 0x00070000 clear
// settings 0x6 and keep 0x8, giving 0x00070008.
TEST(Options, CombineKeepsDefaultsOutsideTheCallersMask) {
  const struct {
    Options defaults, call, combined;
  } cases[] = {
      {0x000E, 0x00020000, 0x0002000C},  // ErrorHandling off, ErrorPrint and Advance stay
      {0x000E, 0x00070000, 0x00070008},
      {0x000E, 0x00000001, 0x0000000F},  // a setting without its mask is added
      {0x000E, 0x02000200, 0x0200020E},
  };
  for (const auto& c : cases) EXPECT_EQ(c.combined, Main::combineOptions(c.defaults, c.call)) << std::hex << c.call;
}

// Settings are ORed into the stored defaults and their mask bits are dropped; the upper half reads
// 0xFFFF before and after.
TEST(Options, StoredDefaultsKeepTheSettingsOnly) {
  AllocatorCtrl ctrl(nullptr, LockType_None);
  EXPECT_EQ(0xFFFF000Eu, ctrl.getDefaultOptions());
  ctrl.setDefaultOptions(0x02000200);
  EXPECT_EQ(0xFFFF020Eu, ctrl.getDefaultOptions());
}

// Each option is on by its full value or by its setting alone, and off when every other bit is
// set; its mask alone switches on only the options marked true.
TEST(Options, EachOptionIsOnByItsOwnRule) {
  const struct {
    Options option;
    bool maskAloneSwitchesOn;
  } cases[] = {
      {MemMngt_Option_Wait, false},        {MemMngt_Option_ErrorHandling, false},
      {MemMngt_Option_ErrorPrint, false},  {MemMngt_Option_Advance, true},
      {MemMngt_Option_Trace, false},       {MemMngt_Option_Resize, true},
      {MemMngt_Option_RecordOwner, false}, {MemMngt_Option_AlignChunk, false},
      {MemMngt_Option_NoFill, true},       {MemMngt_Option_CountUsage, true},
      {MemMngt_Option_Advise, true},
  };
  for (const auto& c : cases) {
    Options mask = c.option & 0xFFFF0000u;
    Options setting = c.option & 0xFFFFu;
    EXPECT_TRUE(isOptionOn(c.option, c.option)) << std::hex << c.option;
    EXPECT_TRUE(isOptionOn(setting, c.option)) << std::hex << c.option;
    EXPECT_EQ(c.maskAloneSwitchesOn, isOptionOn(mask, c.option)) << std::hex << c.option;
    EXPECT_FALSE(isOptionOn(0xFFFFFFFFu & ~c.option, c.option)) << std::hex << c.option;
  }
}

// With defaults 0x000E, 0x00020000 leaves the default ErrorPrint on and gives one report; quiet
// turns it off as well.
TEST(Reports, NotifiedOrSilentByTheCombinedOptions) {
  const struct {
    Options options;
    bool reported;
  } cases[] = {{0x00020000, true}, {0x00060000, false}};
  for (const auto& c : cases) {
    ReportLog log;
    Main::handleError("MALC", Status_Empty, 0x000E, c.options);
    ASSERT_EQ(c.reported ? 1u : 0u, log.reports.size()) << std::hex << c.options;
    if (!c.reported) continue;
    const auto& r = log.reports[0];
    EXPECT_EQ(0x52002u, r.number);
    EXPECT_EQ(0u, r.errorClass);
    EXPECT_EQ("MALC", r.name);
    EXPECT_EQ("src/MEMMNGT/sources/memmngt", r.file);
    EXPECT_EQ(178, r.line);
  }
}

// Options 0 keep the default ErrorHandling on, so the report exits with code 3.
TEST(ReportsDeathTest, ErrorHandlingEndsTheTool) {
  EXPECT_EXIT(
      {
        ReportLog log;
        Main::handleError("MALC", Status_Empty, 0x000E, 0);
      },
      testing::ExitedWithCode(3), recordPattern(0x52002, "MALC", "src/MEMMNGT/sources/memmngt", 175));
}

// A number that is no chunk type gets the Raw strategy and one class 1 report, and the call
// returns.
TEST(Reports, AnUnknownChunkTypeIsLoggedAndServedRaw) {
  ReportLog log;
  ChunkStrategy* s = ChunkManager::getStrategy(4);
  EXPECT_EQ(ChunkManager::getStrategy(ChunkType_Raw), s);
  ASSERT_EQ(1u, log.reports.size());
  const auto& r = log.reports[0];
  EXPECT_EQ(0x10003u, r.number);
  EXPECT_EQ(1u, r.errorClass);
  EXPECT_EQ("MEMM", r.name);
  EXPECT_EQ("src/MEMMNGT/sources/chunk", r.file);
  EXPECT_EQ(684, r.line);
  EXPECT_EQ("Inv ChunkType", r.info);
}

// The fill starts one or two words into a vector prefilled with 0xA5A5A5A5 and must touch exactly
// n words: n 3 at offset 4 writes indexes 2 to 4 of 7, and indexes 0, 1, 5 and 6 keep the prefill.
TEST(Fill, WritesExactlyTheWordsAsked) {
  const std::uint32_t values[] = {patternFree, patternUsed, 0x12345678u};
  const unsigned long counts[] = {0, 1, 2, 3, 15, 16, 17, 63, 64, 65, 255, 257, 300, 1000};
  for (std::uint32_t value : values) {
    for (std::size_t offset : {0u, 4u}) {  // 8-aligned and one word in
      for (unsigned long n : counts) {
        std::vector<std::uint32_t> area(n + 4, 0xA5A5A5A5u);
        memmngt_fillMemory(area.data() + 1 + offset / 4, value, n);
        for (std::size_t i = 0; i < area.size(); ++i) {
          bool inside = i >= 1 + offset / 4 && i < 1 + offset / 4 + n;
          ASSERT_EQ(inside ? value : 0xA5A5A5A5u, area[i]) << std::hex << value << " n " << std::dec << n << " i " << i;
        }
      }
    }
  }
}

}  // namespace
