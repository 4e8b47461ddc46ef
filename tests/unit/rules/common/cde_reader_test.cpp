// The CDE profile reader on files: the directory from the test's
// configuration, the profiles in a scratch directory, the trace read back.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "db_test_support.h"
#include "migrator/MigrCdeTags.h"
#include "platform/common/err_service.h"
#include "platform/fshost/fs_walk.h"
#include "rules/common/MigrReadCDE.h"
#include "unit/rules/rules_test_support.h"

namespace {

const std::string mg = cdeMediaGatewayTag;
const std::string profile = mg + "0001.cde";

class CdeReader : public rt::RulesTest {
 protected:
  // Whether the trace holds the lines in this order.
  static bool tracedInOrder(const std::vector<std::string>& lines) {
    const std::string text = trace();
    std::size_t at = 0;
    for (const std::string& line : lines) {
      at = text.find(line + "\n", at);
      if (at == std::string::npos) return false;
      at += line.size();
    }
    return true;
  }
  static int tracedTimes(const std::string& line) {
    const std::string text = trace();
    int n = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
  }
};

// The instance is made once and says so once, by the first test of the
// process that asks for it: a later call gives the same one and says nothing.
TEST_F(CdeReader, OneInstanceAnnouncedOnce) {
  MigrReadCDE* first = MigrReadCDE::getMigrReadCDEInstance();
  const int announced = tracedTimes("Start to apply MigrReadCDE object\n");
  if (firstInProcess()) {
    EXPECT_EQ(1, announced);
  }
  EXPECT_LE(announced, 1);
  EXPECT_EQ(first, MigrReadCDE::getMigrReadCDEInstance());
  EXPECT_EQ(announced, tracedTimes("Start to apply MigrReadCDE object\n"));
}

TEST_F(CdeReader, FindsTheProfileOrSaysWhyNot) {
  const std::string nameZero = "The length of CDE file name is 0 !!! ";
  const std::string got = "Got the CDE file path: cde";
  const std::string chosen = "Got CDE path and name: cde/" + profile;
  const std::string noProfile[] = {"Get CDE profile for CINS: " + mg + " fail!!! ", "Get CDE profile file fail !!!"};
  std::map<std::string, std::string> sevenOthers;
  for (char c = 'a'; c < 'h'; ++c) sevenOthers[std::string(4, c) + "0001.cde"] = "DSCP_voice 2E\n";
  const std::string oneMiB = "DSCP_voice 2E\n" + std::string(MigrReadCDE::maxProfileSize - 14, '\n');
  const struct {
    const char* title;
    std::string config;
    std::map<std::string, std::string> files;  // in "cde"
    int result;
    std::uint32_t value;
    std::vector<std::string> lines;
    int nameZeroLines;
  } cases[] = {
      {"no keyword", "", {}, 0, 0, {"Read CDE_FILE_PATH information fail!!!"}, 0},
      {"commented keyword", "#CDE_FILE_PATH cde\n", {}, 0, 0, {"Read CDE_FILE_PATH information fail!!!"}, 0},
      {"no directory", "CDE_FILE_PATH nodir\n", {}, 0, 0,
       {"Got the CDE file path: nodir", "Get CDE file list fail !!!"}, 0},
      {"names one too short and one too long",
       "CDE_FILE_PATH cde\n",
       {{mg + "0001.cd", "DSCP_voice 2E\n"}, {mg + "00001.cde", "DSCP_voice 2E\n"}},
       0,
       0,
       {got, nameZero, nameZero, nameZero, noProfile[0], noProfile[1]},
       3},
      {"seven other names", "CDE_FILE_PATH cde\n", sevenOthers, 0, 0, {got, noProfile[0], noProfile[1]}, 0},
      {"empty profile",
       "CDE_FILE_PATH cde\r\n",
       {{profile, ""}},
       0,
       0,
       {got, chosen, "MgchMgsl migration, Read Parameter DSCP_voice from CDE profile fail!",
        "Read CDE parameter: DSCP_voice fail!"},
       0},
      {"found",
       "CDE_FILE_PATH cde\n",
       {{profile, "DSCP_voice 2E\n"}, {std::string(cdeFirstDtmfTag) + "0001.cde", "DSCP_voice 1\n"}},
       1,
       46,
       {got, chosen, "start to read CDE Parameter : DSCP_voice", "get CDE parameter number :2"},
       -1},
      {"profile of the largest size", "CDE_FILE_PATH cde\n", {{profile, oneMiB}}, 1, 46, {got, chosen}, -1},
      {"profile too large", "CDE_FILE_PATH cde\n", {{profile, oneMiB + "\n"}}, 0, 0,
       {got, chosen, "Read CDE profile: cde/" + profile + " fail!"}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    freshCase();
    rt::configure(c.config);
    if (!c.files.empty()) std::filesystem::create_directories("cde");
    for (const auto& f : c.files) dbt::writeFile("cde/" + f.first, f.second);
    d_ULong value = 0;
    EXPECT_EQ(c.result, MigrReadCDE::getMigrReadCDEInstance()->GetParamValueFromCDEProfile(
                            cdeMediaGatewayTag, "DSCP_voice", &value, true));
    EXPECT_EQ(c.value, value);
    EXPECT_TRUE(tracedInOrder(c.lines)) << trace();
    // The slots a name fills: with fewer than five names the rest say so.
    if (c.nameZeroLines >= 0) {
      EXPECT_EQ(c.nameZeroLines, tracedTimes(nameZero));
    }
  }
}

// What the host answers a listing of "cde": a failure, or nothing to say.
int cdeListingFails(const FsDir& dir, std::size_t) { return dir.path().ends_with("cde") ? -EIO : 0; }

// The three answers of a lookup: found; absent (no directory, no profile, a
// profile that is a directory), the caller's default without a report; and
// a listing the host fails, which is no absence: the report that ends the
// run names the directory and the host's reason, and the value is left alone.
TEST_F(CdeReader, AFailedListingIsNoAbsentProfile) {
  const auto hostOwn = fsHostListingFault;
  const struct {
    const char* title;
    std::string config;
    std::map<std::string, std::string> files;  // in "cde"
    bool profileIsDirectory;
    bool listingFails;
    int result;
    std::uint32_t value;
    std::string line;  // the last line of the lookup
    std::string report;
  } cases[] = {
      {"found", "CDE_FILE_PATH cde\n", {{profile, "DSCP_voice 2E\n"}}, false, false, cdeFound, 46,
       "get CDE parameter number :2", ""},
      {"no directory", "CDE_FILE_PATH nodir\n", {}, false, false, cdeAbsent, 7, "Get CDE file list fail !!!", ""},
      {"no profile", "CDE_FILE_PATH cde\n", {{"CDT10001.cde", "DSCP_voice 2E\n"}}, false, false, cdeAbsent, 7,
       "Get CDE profile file fail !!!", ""},
      {"a directory for a profile", "CDE_FILE_PATH cde\n", {}, true, false, cdeAbsent, 7,
       "Read CDE profile: cde/" + profile + " fail!", ""},
      {"a listing the host fails", "CDE_FILE_PATH cde\n", {{profile, "DSCP_voice 2E\n"}}, false, true, cdeFailed, 7,
       "Get CDE file list fail !!!", "Get CDE file list fail !!!\ncde: Input/output error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    freshCase();
    rt::configure(c.config);
    std::filesystem::create_directories("cde");
    for (const auto& f : c.files) dbt::writeFile("cde/" + f.first, f.second);
    if (c.profileIsDirectory) std::filesystem::create_directories("cde/" + profile);
    dbt::captureReports();
    dbt::clearReports();
    if (c.listingFails) fsHostListingFault = cdeListingFails;
    d_ULong value = 7;
    MigrReadCDE* reader = MigrReadCDE::getMigrReadCDEInstance();
    const int result = reader->GetParamValueFromCDEProfile(cdeMediaGatewayTag, "DSCP_voice", &value, true);
    fsHostListingFault = hostOwn;
    dbt::stopCapture();
    EXPECT_EQ(c.result, result);
    EXPECT_EQ(c.value, value);
    EXPECT_TRUE(tracedInOrder({c.line})) << trace();
    if (c.report.empty()) {
      EXPECT_TRUE(dbt::reports().empty()) << dbt::reports().front().info;
    } else {
      ASSERT_EQ(1u, dbt::reports().size());
      EXPECT_EQ(static_cast<std::uint32_t>(ERR_CLASS_NON_RECOV), dbt::reports().front().cls);
      EXPECT_EQ(c.report, dbt::reports().front().info);
    }
  }
}

TEST_F(CdeReader, ValuesOfAProfile) {
  rt::configure("CDE_FILE_PATH cde\n");
  std::filesystem::create_directories("cde");
  dbt::writeFile("cde/" + profile, "data_jitter 60 40 50\nephemeralTermPrefix abc\r\n");
  MigrReadCDE* reader = MigrReadCDE::getMigrReadCDEInstance();
  char texts[35][cdeWordSlot] = {};
  d_ULong lengths[35] = {};
  d_ULong numbers[35] = {};
  d_ULong count = 0;
  ASSERT_EQ(1, reader->GetParamValueFromCDEProfile(cdeMediaGatewayTag, "data_jitter", nullptr, nullptr, numbers,
                                                   &count, cdeFormatNumber));
  EXPECT_EQ(3u, count);
  EXPECT_EQ(50u, numbers[2]);
  ASSERT_EQ(1, reader->GetParamValueFromCDEProfile(cdeMediaGatewayTag, "ephemeralTermPrefix", texts, lengths,
                                                   nullptr, &count, cdeFormatText));
  EXPECT_EQ("abc", std::string(texts[0]));
  EXPECT_EQ(3u, lengths[0]);
  // An empty profile: the values form fails with its line, never a crash.
  dbt::writeFile("cde/" + profile, "");
  EXPECT_EQ(0, reader->GetParamValueFromCDEProfile(cdeMediaGatewayTag, "x", texts, lengths, numbers, &count,
                                                   cdeFormatText | cdeFormatNumber));
  EXPECT_EQ(0xFFFFFFFFu, count);
  EXPECT_TRUE(tracedInOrder({"Read CDE parameterName: x fail!"}));
}

}  // namespace
