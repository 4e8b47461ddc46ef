/*
 * Checks the build_info record and the routines around it. It covers the record's fixed byte
 * layout, the values filled in from the build macros, and how filter_source picks the text to
 * parse. It also covers build_version, which turns that text into an R-prefixed version or returns
 * a line number on failure, and the "bld" debug hook that prints both. The BldHook fixture finds
 * the hook through dbg_find_link and runs its command procedure with stdout captured, so each case
 * compares the exact printed text and keeps the return value in result_.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "keldo_bldinfo.h"
#include "keldo_build.h"
#include "platform/common/build_info.h"
#include "platform/common/dbg_link.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// The record is read as raw bytes so that offsets are checked without relying on its member names.
const char* recordBytes() { return reinterpret_cast<const char*>(&build_info); }

// One record field: where it starts, how many bytes it spans including NUL padding, and the key it
// must begin with.
struct Field {
  std::size_t offset;
  std::size_t size;
  const char* key;
};

// The layout readers of the program image rely on.
const Field fields[] = {
    {0, 16, "BLDINFO SECTION"}, {16, 17, "date="},  {33, 14, "time="},   {47, 17, "bldnum="},
    {64, 27, "branch="},        {91, 105, "repo="}, {196, 131, "ws="},   {327, 44, "sw="},
    {371, 47, "tools="},        {418, 21, "sw_version="},                {439, 12, "BLDINFO END"},
};

TEST(BuildInfoRecord, FieldsSitAtTheirOffsetsNulPadded) {
  std::size_t next = 0;
  // Each field must start where the previous one ended, begin with its key, reach a NUL before its
  // size, and hold only NULs after that. The last field ends at 451, the full record size.
  for (const Field& f : fields) {
    SCOPED_TRACE(f.key);
    EXPECT_EQ(f.offset, next);
    const char* field = recordBytes() + f.offset;
    EXPECT_EQ(std::strncmp(field, f.key, std::strlen(f.key)), 0);
    std::size_t len = strnlen(field, f.size);
    ASSERT_LT(len, f.size);
    for (std::size_t i = len; i < f.size; ++i) EXPECT_EQ(field[i], '\0') << "at " << i;
    next = f.offset + f.size;
  }
  EXPECT_EQ(next, 451u);
  EXPECT_EQ(sizeof build_info, 451u);
}

TEST(BuildInfoRecord, ValuesComeFromTheBuild) {
  // 54 is 47 plus the 7 bytes of "bldnum=", and 71 is 64 plus the 7 of "branch=", so these compare
  // only the values after the keys.
  EXPECT_STREQ(recordBytes() + 54, KELDO_BUILD_NUMBER);
  EXPECT_STREQ(recordBytes() + 71, KELDO_BLD_BRANCH);
  // Each length is the key plus the value; for example, "date=" is 5 bytes and the date 11.
  EXPECT_EQ(std::strlen(build_info.date), 5u + 11u);
  EXPECT_EQ(std::strlen(build_info.time), 5u + 8u);
  EXPECT_EQ(std::strlen(build_info.src_version), 3u + 40u);
  EXPECT_EQ(std::strlen(build_info.tools_version), 6u + 40u);
  // The record's software version is the one its build number gives.
  char version[40] = {};
  ASSERT_EQ(build_version(filter_source("default"), version, sizeof version), 0);
  // Adding 11 skips "sw_version=", leaving only the version text.
  EXPECT_STREQ(build_info.sw_version + 11, version);
}

TEST(FilterSource, NamesTheRecordAndSkipsTheBranchPrefix) {
  // With nullptr, filter_source returns the branch macro from its fourth character, and "default"
  // yields the build number. Text starting with the branch's first three characters loses them,
  // and any other text comes back as the same pointer.
  EXPECT_STREQ(filter_source(nullptr), &KELDO_BLD_BRANCH[3]);
  EXPECT_STREQ(filter_source("default"), KELDO_BUILD_NUMBER);
  std::string prefixed = std::string(KELDO_BLD_BRANCH, 3) + "6002ab";
  EXPECT_STREQ(filter_source(prefixed.c_str()), "6002ab");
  const char* plain = "6002ab";
  EXPECT_EQ(filter_source(plain), plain);
}

struct VersionCase {
  const char* source;
  int result;
  const char* text;  // what lands in the buffer
};

TEST(BuildVersion, ParsesReleaseTexts) {
  // A nonzero result is the line where parsing stopped, as the hook's error message shows. dest
  // keeps what was written before the failure: "6x02" stops at 159 with "R6" already written.
  const VersionCase cases[] = {
      {"6002.460", 0, "R6.0.02"}, {"6002ab", 0, "R6.0.02ab"}, {"6000.123", 0, "R6.0"},  {"6002a", 0, "R6.0.02a"},
      {"60ab", 0, "R6.0ab"},      {"60.123", 0, "R6.0"},      {"x002", 153, ""},       {"6x02", 159, "R6"},
      {"601x", 172, "R6.0.1"},    {"60abc", 183, "R6.0"},     {"6002.46", 196, "R6.0.02"}, {"6002", 199, "R6.0.02"},
      {"6002abc", 196, "R6.0.02"}, {"6002.4600", 196, "R6.0.02"}, {"60", 183, "R6.0"},   {"", 153, ""},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.source);
    char dest[40] = {};
    EXPECT_EQ(build_version(c.source, dest, sizeof dest), c.result);
    EXPECT_STREQ(dest, c.text);
  }
}

TEST(BuildVersion, WritesNoTerminatorAndNothingWhenTooSmall) {
  char dest[40];
  std::memset(dest, '#', sizeof dest);
  // A 39-byte buffer is refused with 1 and left untouched. With 40 bytes, "R6.0.02" is written
  // with no terminator after it, so callers must zero the buffer first, as the other cases do.
  EXPECT_EQ(build_version("6002.460", dest, 39), 1);
  EXPECT_EQ(std::string(dest, sizeof dest), std::string(40, '#'));
  EXPECT_EQ(build_version("6002.460", dest, 40), 0);
  EXPECT_EQ(std::string(dest, 8), "R6.0.02#");
}

// The hook "bld", found through its registration.
class BldHook : public ::testing::Test {
 protected:
  // Runs once, before any case uses the hook or the record.
  static void SetUpTestSuite() { initBuildInfo(); }
  std::string run(const char* text, const char* word) {
    const s_cmd* hook = dbg_find_link("bld");
    if (hook == nullptr) return "<no hook>";
    std::string line = text;
    std::string cmdWord = word;
    int index = 1;
    CaptureStdout();
    // line and cmdWord are copied into std::string so the procedure receives writable buffers.
    result_ = hook->cmd_proc(&line[0], &index, &cmdWord[0]);
    return GetCapturedStdout();
  }
  std::uint32_t result_ = 0;
};

TEST_F(BldHook, Swversion) {
  EXPECT_EQ(run("swversion 6002ab", "swversion"), "swversion=R6.0.02ab\r\n");
  // A shorter text after a longer one: the buffer is cleared each time.
  EXPECT_EQ(run("swversion 6002.460", "swversion"), "swversion=R6.0.02\r\n");
  // result_ 1 means the word was handled; "x" gives 0 and prints nothing.
  EXPECT_EQ(result_, 1u);
  std::string withPrefix = "swversion " + std::string(KELDO_BLD_BRANCH, 3) + "6002ab";
  EXPECT_EQ(run(withPrefix.c_str(), "swversion"), "swversion=R6.0.02ab\r\n");
  // A parse failure prints the line number build_version returned, 159 for "6x02" as in
  // ParsesReleaseTexts.
  EXPECT_EQ(run("swversion 6x02", "swversion"), "swversion:error - parsing '6x02' failed at line: 159\r\n");
}

TEST_F(BldHook, SwversionWithoutValueTakesTheBranch) {
  char version[40] = {};
  ASSERT_EQ(build_version(&KELDO_BLD_BRANCH[3], version, sizeof version), 0);
  // With no value, the version comes from the branch macro past its three-character prefix.
  EXPECT_EQ(run("swversion", "swversion"), "swversion=" + std::string(version) + "\r\n");
}

TEST_F(BldHook, InfoPrintsTheRecord) {
  std::string expected;
  // "info" prints these seven fields, each on its own line, then echoes "bld info:" with the word.
  for (const char* field : {build_info.date, build_info.time, build_info.num, build_info.repo_view, build_info.ws,
                            build_info.src_version, build_info.tools_version}) {
    expected += std::string(field) + "\r\n";
  }
  expected += "bld info:info\r\n";
  EXPECT_EQ(run("bld info", "info"), expected);
  EXPECT_EQ(result_, 1u);
}

TEST_F(BldHook, HelpAndOtherWords) {
  EXPECT_EQ(run("bld x", "x"), "");
  EXPECT_EQ(result_, 0u);
  CaptureStdout();
  // The hook is found here as "BLD" and used without a null check, so the lookup must also match
  // this spelling.
  dbg_find_link("BLD")->help_proc();
  EXPECT_EQ(GetCapturedStdout(),
            "info : shows the build info\r\n"
            "swversion [value] : shows how sw version from CLI\r\n"
            "                    if value is given, value will be processed\r\n");
}

}  // namespace
