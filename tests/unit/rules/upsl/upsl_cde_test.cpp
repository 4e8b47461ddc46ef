// The user ports' CDE reader on files: five words to a line, value texts of
// five characters, the ISDN profile chosen by its tag.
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
#include "platform/log/LogStream.h"
#include "rules/upsl/MigrReadCDE4UP.h"
#include "rules/upsl/UpslRules.h"
#include "unit/rules/upsl/upsl_step_support.h"

namespace {

// Drives the single CDE reader against profile files written into a local "cde" directory, which
// the configuration names as CDE_FILE_PATH. Each case first resets the run with freshCase, then
// configures and writes its files, and then asks the instance from getMigrReadCDEInstance for a
// parameter under the ISDN tag. The codec table checks the return code, the value count, the first
// text and its length, that the slot past valueSlots stays zero, and the trace lines. Other tests
// cover the numeric overload and a directory listing that fails on its way into the codec rule.
const std::string tag = cdeIsdnTag;
// The reader finds only a file with exactly this name: the "name of 13" case adds one digit
// ("00001.txt") and gets no profile at all.
const std::string profileName = tag + "0001.txt";
// Traced when a profile is found but yields no usable line for the name, as in the "after end",
// "comments only" and "empty file" cases.
const std::string codecFail = "Read CDE parameterName: defaultISDNCodec fail!";

class UpslCde : public upslt::UpslSteps {
 protected:
  // The profile directory "cde" holding the files, named by the configuration.
  void profiles(const std::map<std::string, std::string>& files) {
    // Comes before configure and the writes, so each table case starts from the reset and then
    // sets up only its own configuration and files.
    freshCase();
    // A relative path, so it resolves to the same directory that create_directories makes below;
    // the traced path reads "cde/" followed by the file name.
    rt::configure("CDE_FILE_PATH cde\n");
    std::filesystem::create_directories("cde");
    for (const auto& f : files) dbt::writeFile("cde/" + f.first, f.second);
  }
};

// The instance is made once and says so once, by the first test of the
// process that asks for it: a later call gives the same one and says nothing.
TEST_F(UpslCde, OneInstanceAnnouncedOnce) {
  // The first call in the process may create the instance and trace its announcement, so whether a
  // line appears here depends on earlier tests.
  MigrReadCDE4UP* first = MigrReadCDE4UP::getMigrReadCDEInstance();
  const int announced = tracedTimes("Start to apply MigrReadCDE4UP object");
  if (firstInProcess()) {
    EXPECT_EQ(1, announced);
  }
  // Holds whether or not an earlier test already created the instance, in which case the count
  // here is 0.
  EXPECT_LE(announced, 1);
  // The second call must return the same pointer and must trace nothing more, so the count stays
  // where it was.
  EXPECT_EQ(first, MigrReadCDE4UP::getMigrReadCDEInstance());
  EXPECT_EQ(announced, tracedTimes("Start to apply MigrReadCDE4UP object"));
}

TEST_F(UpslCde, CodecOfTheIsdnProfile) {
  std::map<std::string, std::string> sevenOthers;
  // Seven files from "aaaa0001.txt" to "gggg0001.txt", each with a good codec line; none carries
  // the ISDN tag, so the reader reports noProfile and gives count 0.
  for (char c = 'a'; c < 'h'; ++c) sevenOthers[std::string(4, c) + "0001.txt"] = "defaultISDNCodec u_law\n";
  const std::string noProfile = "Get CDE profile for CINS: " + tag + " fail!!! ";
  // count is the number of values after the name, one less than the traced parameter number: "one
  // value" gives number 2 and count 1, and six words are capped at number 5 and count 4. It reads
  // 0xFFFFFFFF when a profile exists but the name is not found, and 0 when no profile is found.
  const struct {
    const char* what;
    std::map<std::string, std::string> files;
    int result;
    std::uint32_t count;
    std::string value;
    std::vector<std::string> lines;
  } cases[] = {
      {"one value", {{profileName, "defaultISDNCodec u_law\n"}}, 1, 1, "u_law",
       {"Got CDE path and name: cde/" + profileName, "start to read CDE Parameter : defaultISDNCodec",
        "get CDE parameter number :2"}},
      {"CRLF", {{profileName, "defaultISDNCodec u_law\r\n"}}, 1, 1, "u_law", {}},
      {"long value cut", {{profileName, "defaultISDNCodec u_lawXYZ\n"}}, 1, 1, "u_law", {}},
      {"tab only", {{profileName, "defaultISDNCodec\tu_law\n"}}, 1, 1, "u_law", {"the separator is Tab "}},
      {"after end", {{profileName, "x\nend\ndefaultISDNCodec u_law\n"}}, 0, 0xFFFFFFFF, "", {codecFail}},
      {"end with CR does not stop", {{profileName, "x\r\nend\r\ndefaultISDNCodec u_law\r\n"}}, 1, 1, "u_law", {}},
      {"comments only", {{profileName, "# defaultISDNCodec u_law\n  / defaultISDNCodec a_law\n"}}, 0, 0xFFFFFFFF, "",
       {"read CDE line fail!", codecFail}},
      {"inside a longer name", {{profileName, "mydefaultISDNCodecX a_law\n"}}, 1, 1, "a_law", {}},
      {"six words", {{profileName, "defaultISDNCodec a_law b c d e\n"}}, 1, 4, "a_law",
       {"get CDE parameter number :5"}},
      {"empty file", {{profileName, ""}}, 0, 0xFFFFFFFF, "", {codecFail}},
      {"name of 13", {{tag + "00001.txt", "defaultISDNCodec u_law\n"}}, 0, 0, "",
       {noProfile, "Get CDE profile file fail !!!"}},
      {"seven other files", sevenOthers, 0, 0, "", {noProfile}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    profiles(c.files);
    // One slot beyond valueSlots is zero-filled, so any write past the values shows at index
    // valueSlots; the zeroing also leaves texts[0] empty when nothing is read.
    char texts[MigrReadCDE4UP::valueSlots + 1][cdeWordSlot] = {};
    d_ULong lengths[MigrReadCDE4UP::valueSlots + 1] = {};
    d_ULong numbers[MigrReadCDE4UP::valueSlots + 1] = {};
    d_ULong count = 0;
    EXPECT_EQ(c.result, MigrReadCDE4UP::getMigrReadCDEInstance()->GetParamValueFromCDEProfile(
                            cdeIsdnTag, "defaultISDNCodec", texts, lengths, numbers, &count, cdeFormatText));
    EXPECT_EQ(c.count, count);
    EXPECT_EQ(c.value, std::string(texts[0]));
    // A value text is cut to five characters: "u_lawXYZ" gives "u_law" with length 5.
    EXPECT_EQ(c.value.size(), lengths[0]);
    EXPECT_EQ(0, texts[MigrReadCDE4UP::valueSlots][0]) << "no slot past the values is written";
    EXPECT_TRUE(traced(c.lines)) << trace();
  }
}

TEST_F(UpslCde, SingleNumber) {
  profiles({{profileName, "p\nq 2E\n"}});
  MigrReadCDE4UP* reader = MigrReadCDE4UP::getMigrReadCDEInstance();
  d_ULong value = 7;
  // "p" stands alone on its line and has no value, so the call returns 0 and leaves the 7
  // untouched.
  EXPECT_EQ(0, reader->GetParamValueFromCDEProfile(cdeIsdnTag, "p", &value, true));
  EXPECT_EQ(7u, value);
  EXPECT_EQ(1, reader->GetParamValueFromCDEProfile(cdeIsdnTag, "q", &value, true));
  // With the last argument true, "2E" is read as hexadecimal: 2*16+14 = 46.
  EXPECT_EQ(46u, value);
  EXPECT_TRUE(traced({"MGCHUP migration, Read Parameter p from CDE profile fail!", "Read CDE parameter: p fail!"}));
}

// A profile directory the host would not list: the reader answers cdeFailed
// after the report that ends the run, and the codec's rule writes no line
// that would pass its 0 off as the profile's or a default.
TEST_F(UpslCde, AListingTheHostFailsIsNoAbsentCodec) {
  profiles({{profileName, "defaultISDNCodec u_law\n"}});
  // The host's hook is saved and then replaced by one that fails only for a path ending in "cde",
  // with -EIO; other directories still list.
  const auto hostOwn = fsHostListingFault;
  fsHostListingFault = [](const FsDir& dir, std::size_t) { return dir.path().ends_with("cde") ? -EIO : 0; };
  dbt::captureReports();
  // Clearing right after capture starts means only the reports made by the two calls below are
  // counted.
  dbt::clearReports();
  d_ULong value = 7;
  MigrReadCDE4UP* reader = MigrReadCDE4UP::getMigrReadCDEInstance();
  const int answer = reader->GetParamValueFromCDEProfile(cdeIsdnTag, "p", &value, true);
  LogStream log;
  // The codec rule reads the same profile, which the listing fault makes unreadable, and it must
  // answer 0.
  const std::uint32_t codec = upslIsdnCodec(nullptr, log);
  // Restored before any assertion, so the ASSERT_EQ below cannot return early and leave the fault
  // in place for later tests.
  fsHostListingFault = hostOwn;
  dbt::stopCapture();
  EXPECT_EQ(cdeFailed, answer);
  EXPECT_EQ(7u, value);
  EXPECT_EQ(0u, codec);
  ASSERT_EQ(2u, dbt::reports().size());
  EXPECT_EQ(static_cast<std::uint32_t>(ERR_CLASS_NON_RECOV), dbt::reports()[1].cls);
  // The second report joins the reader's message and the path with the system's text for EIO.
  EXPECT_EQ("Get CDE file list fail !!!\ncde: Input/output error", dbt::reports()[1].info);
  EXPECT_EQ(std::string::npos, trace().find("isdnCodecVal")) << trace();
}

}  // namespace
