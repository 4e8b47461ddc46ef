/*
 * Tests the CmdArgs store, one object reached through CmdArgs::getCmdArgObj, and the C-style
 * functions that share it. cmdArgsInit splits a line into a leading version word, name=value and
 * flag parameters, and brace-delimited views. The getters and cmd_* functions read the parameters
 * of the selected view, and the setters add or change entries while keeping the full line and an
 * optional mirror buffer in step. Because the store is shared, SetUp calls init so that each case
 * starts empty.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/common/cmd_args.h"

namespace {

// Each case starts from an empty store, as the tool's start-up leaves it.
class CmdArgsTest : public ::testing::Test {
 protected:
  void SetUp() override { args->init(); }
  // args points to the shared store, not a copy, so init in SetUp resets the object that every
  // case reads.
  CmdArgs* args = CmdArgs::getCmdArgObj();
};

TEST_F(CmdArgsTest, EmptyStoreFindsNothingAndLeavesOutputs) {
  unsigned long value = 77;
  char text[CmdArgs::valueBufferSize_c] = "keep";
  EXPECT_FALSE(args->getValue("sysSemi", &value));
  EXPECT_FALSE(args->getString("sysSemi", text));
  EXPECT_FALSE(args->getFlag("useMalloc"));
  EXPECT_EQ(value, 77u);
  EXPECT_STREQ(text, "keep");
  // Empty and null names are answered with false.
  EXPECT_FALSE(cmd_get_param_value("", &value));
  EXPECT_FALSE(cmd_get_flag(nullptr));
  char view[CmdArgs::lineBufferSize_c];
  // With nothing parsed there are no views, so both view calls give invalidViewId_c.
  EXPECT_EQ(args->getView(0, view), CmdArgs::invalidViewId_c);
  EXPECT_EQ(args->setView(1), CmdArgs::invalidViewId_c);
}

TEST_F(CmdArgsTest, ValuesFlagsAndStrings) {
  ASSERT_EQ(cmdArgsInit("V1 a=10 b c=x"), CmdArgs::success_c);
  unsigned long value = 77;
  EXPECT_TRUE(cmd_get_param_value("a", &value));
  EXPECT_EQ(value, 10u);
  EXPECT_TRUE(cmd_get_param_flag("b"));
  EXPECT_FALSE(cmd_get_flag("a"));
  value = 77;
  // A non-numeric value makes the conversion fail and sets the output to 0, unlike a missing name
  // or a flag, which leave the output alone.
  EXPECT_FALSE(cmd_get_param_value("c", &value));
  EXPECT_EQ(value, 0u);
  value = 77;
  EXPECT_FALSE(cmd_get_param_value("b", &value));  // a flag has no value to convert
  EXPECT_EQ(value, 77u);
  char text[CmdArgs::valueBufferSize_c];
  EXPECT_TRUE(cmd_get_param_string("c", text));
  EXPECT_STREQ(text, "x");
  // Asking a flag for its string fails and empties the buffer.
  EXPECT_FALSE(cmd_get_param_string("b", text));
  EXPECT_STREQ(text, "");
  char version[CmdArgs::lineBufferSize_c];
  // The first word of the line becomes the running software version.
  EXPECT_EQ(udro_get_running_sw_version(version), 0u);
  EXPECT_STREQ(version, "V1");
  char name[CmdArgs::nameBufferSize_c];
  // Entries are numbered from 0 in line order: a, b and c are 0 to 2, so 3 is past the end.
  EXPECT_TRUE(args->getEntry(2, name, text));
  EXPECT_STREQ(name, "c");
  EXPECT_FALSE(args->getEntry(3, name, text));
}

TEST_F(CmdArgsTest, LineIsNormalised) {
  ASSERT_EQ(cmdArgsInit("   V2   a = 5    b  "), CmdArgs::success_c);
  // Runs of spaces collapse to one, spaces around '=' disappear, and one trailing space stays
  // after the last word.
  EXPECT_STREQ(args->getFullString(), "V2 a=5 b ");
  unsigned long value = 0;
  EXPECT_TRUE(args->getValue("a", &value));
  EXPECT_EQ(value, 5u);
  EXPECT_TRUE(args->getFlag("b"));
}

TEST_F(CmdArgsTest, LimitsGiveTheirCodes) {
  // 32-character names and 64-character values are the longest accepted; one more character gives
  // the matching length code.
  const std::string name33(33, 'n');
  const std::string value65(65, 'v');
  const struct {
    std::string line;
    std::uint32_t rc;
  } cases[] = {
      {"V " + std::string(32, 'n') + "=" + std::string(64, 'v'), CmdArgs::success_c},
      {"V " + name33 + "=1", CmdArgs::maxLValLengthExceed_c},
      {"V a=" + value65, CmdArgs::maxRValLengthExceed_c},
      {"V a {b} {c} {d} {e}", CmdArgs::maxNbrOfViewsExceed_c},
      {"V {b} {c} {d} {e}", CmdArgs::success_c},
      {"V " + std::string(1100, 'x'), CmdArgs::maxCmdLineLengthExceed_c},
  };
  // After a plain parameter, four braced groups make five views, one over the limit. The same four
  // groups alone are accepted.
  for (const auto& c : cases) EXPECT_EQ(cmdArgsInit(c.line.c_str()), c.rc) << c.line.substr(0, 40);
  std::string words = "V";
  // 64 parameters fit; the 65th gives maxNbrOfParamsExceed_c.
  for (int i = 0; i < 64; ++i) words += " p" + std::to_string(i);
  EXPECT_EQ(cmdArgsInit(words.c_str()), CmdArgs::success_c);
  EXPECT_EQ(cmdArgsInit((words + " p64").c_str()), CmdArgs::maxNbrOfParamsExceed_c);
}

TEST_F(CmdArgsTest, ViewsSwitchTheParameters) {
  ASSERT_EQ(cmdArgsInit("V3 a=1 {a=2 b} { c=3 }"), CmdArgs::success_c);
  unsigned long views = 0;
  char text[CmdArgs::lineBufferSize_c];
  // Reports the view count and copies the line after the version word.
  cmd_get_paramInfo(&views, text);
  EXPECT_EQ(views, 3u);
  EXPECT_STREQ(text, "a=1 {a=2 b} { c=3 }");
  // Index 0 asks for the current view: its text is copied and its number returned, 1 at first and
  // 2 after cmd_set_view(2).
  EXPECT_EQ(cmd_get_view(0, text), 1u);
  EXPECT_STREQ(text, "a=1 ");
  EXPECT_EQ(cmd_set_view(2), CmdArgs::success_c);
  unsigned long value = 0;
  EXPECT_TRUE(args->getValue("a", &value));
  EXPECT_EQ(value, 2u);
  EXPECT_TRUE(args->getFlag("b"));
  EXPECT_EQ(cmd_get_view(0, text), 2u);
  EXPECT_STREQ(text, "{a=2 b}");
  EXPECT_EQ(cmd_set_view(3), CmdArgs::success_c);
  EXPECT_FALSE(args->getFlag("b"));
  EXPECT_TRUE(args->getValue("c", &value));
  // Views here are numbered 1 to 3, so 0 and 4 give 0xFFFFFFFF.
  EXPECT_EQ(cmd_set_view(0), 0xFFFFFFFFu);
  EXPECT_EQ(cmd_set_view(4), 0xFFFFFFFFu);
  EXPECT_EQ(cmd_get_view(4, text), 0xFFFFFFFFu);
}

TEST_F(CmdArgsTest, MirrorFollowsTheParameters) {
  ASSERT_EQ(cmdArgsInit("V4 a=1 b {c}"), CmdArgs::success_c);
  char small[16];
  // A 16-byte mirror is refused. One of maxCmdLineLength_c bytes receives the current view's
  // parameters at once.
  EXPECT_FALSE(cmd_set_mirror(small, sizeof small));
  char mirror[CmdArgs::maxCmdLineLength_c];
  ASSERT_TRUE(cmd_set_mirror(mirror, sizeof mirror));
  EXPECT_STREQ(mirror, "a=1 b ");
  EXPECT_EQ(cmd_set_view(2), CmdArgs::invalidViewId_c);  // only view 1 while mirrored
  // Updates reach both the mirror and the full line. Setting a flag over a=1 leaves the plain word
  // a, and the full line loses the {c} view and its trailing space.
  EXPECT_TRUE(cmd_add_param_value("n", 42));
  EXPECT_TRUE(cmd_set_param_flag("a"));
  EXPECT_STREQ(mirror, "a b n=42 ");
  EXPECT_STREQ(args->getFullString(), "V4 a b n=42");
}

TEST_F(CmdArgsTest, AddingStopsAtTheLineLimitAndTheSlotCount) {
  ASSERT_EQ(cmdArgsInit("V5"), CmdArgs::success_c);
  const std::string value(60, 'v');
  bool ok = true;
  int added = 0;
  // added is incremented after every attempt, including the refused one, so 16 means k15 was the
  // first add to return false.
  for (; ok && added < 20; ++added) ok = cmd_add_param_string(("k" + std::to_string(added)).c_str(), value.c_str());
  // 15 entries of 64 characters bring the line past 925: the 16th is kept but not listed.
  EXPECT_EQ(added, 16);
  EXPECT_LE(std::strlen(args->getFullString()), CmdArgs::maxCmdLineLength_c);
  char text[CmdArgs::valueBufferSize_c];
  EXPECT_TRUE(cmd_get_param_string("k15", text));

  args->init();
  // Flags fill all 64 parameter slots. A new 65th name is refused and not stored, while an
  // existing name still updates.
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(cmd_set_param_flag(("f" + std::to_string(i)).c_str())) << i;
  EXPECT_FALSE(cmd_set_param_flag("f64"));
  EXPECT_FALSE(cmd_get_flag("f64"));
  EXPECT_TRUE(cmd_set_param_flag("f3"));  // existing names still update
}

int sections = 0;
void enter() { ++sections; }
void leave() { --sections; }

TEST_F(CmdArgsTest, UpdatesRunInTheInstalledCriticalSection) {
  // leave checks that the counter is back at zero, so entries and exits must pair up. The hooks
  // are cleared afterwards so that later cases run without them.
  CmdArgs::setCriticalSection(enter, [] { leave(); EXPECT_EQ(sections, 0); });
  sections = 0;
  EXPECT_TRUE(cmd_add_param_string("x", "1"));
  CmdArgs::setCriticalSection(nullptr, nullptr);
  EXPECT_EQ(sections, 0);
}

}  // namespace
