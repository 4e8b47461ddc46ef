// The system rules: the two protected layouts of "PrtSystemMisc", the
// identifier's bounded setter and its load check, the step 4.1 to 4.2 on
// containers the fixture library writes, its check and the registration.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "db_test_support.h"
#include "rules/sysmisc/MigrUdroSystMurbMigrSubsystem.h"
#include "rules/sysmisc/SysmiscRecords.h"
#include "rules/sysmisc/UdroSystMurbMigr_R41_To_42.h"
#include "unit/rules/recording_itf.h"
#include "unit/rules/step_test.h"

namespace {

// This adds nothing to StepTest: containers f and t, reopen, and trace reading.
class Sysmisc : public rt::StepTest {};

// This returns the description of a 4.1 table holding one record whose systId is the quoted id.
std::string table41(const std::string& id) {
  return "table MigrMurbPrtSystemMiscTbl41\nrec systId=" + rt::quoted(id) + "\n";
}

// Records are shown by their identifier only, so recordsOf lists the identifiers in table order.
std::string shownId(const MigrMurbPrtSystemMiscTbl42& r) { return r.getUdroSystemID(); }

TEST_F(Sysmisc, ProtectedLayouts) {
  const struct {
    const char* className;
    std::uint32_t reclen;
    std::string (*own)(const std::string&);
  } cases[] = {{"MigrMurbPrtSystemMiscTbl41", 32, rt::ownTableFile<MigrMurbPrtSystemMiscTbl41>},
               {"MigrMurbPrtSystemMiscTbl42", 76, rt::ownTableFile<MigrMurbPrtSystemMiscTbl42>}};
  // Both layouts share a header of one record whose data starts at offset 144; only the record
  // length differs, at 32 and 76.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.className);
    const std::string own = c.own(c.className);
    const rt::TableHeader header = rt::tableHeader(own);
    EXPECT_EQ(1u, header.max);
    EXPECT_EQ(c.reclen, header.reclen);
    EXPECT_EQ(144u, header.first);
    const std::string fx = std::string(c.className) + "fx";
    ASSERT_EQ("", rt::makeContainer(std::string("table ") + c.className + "\n", fx));
    // The fixture must write this table under dmprot and not dm, matching the protected level that
    // ownTableFile reads from.
    EXPECT_FALSE(dbt::fileExists(fx + "/dm/PrtSystemMisc"));
    // The table id is dropped because it depends on which tables were made first; hex makes any
    // mismatch readable.
    EXPECT_EQ(dbt::hex(rt::withoutTableId(own)), dbt::hex(rt::withoutTableId(dbt::readFile(fx + "/dmprot/PrtSystemMisc"))));
  }
}

// The setter reads at most the given length up to the text's end and never
// writes past the field.
TEST_F(Sysmisc, SetterTakesTheGivenLengthWithinTheField) {
  MigrMurbPrtSystemMiscTbl41 r41;
  // Only the first 3 of the 7 characters are taken.
  r41.setUdroSystemID("ABCDEFG", 3);
  EXPECT_STREQ("ABC", r41.getUdroSystemID());
  // Reading stops at the text's end even though the length allows 20.
  r41.setUdroSystemID("AB", 20);
  EXPECT_STREQ("AB", r41.getUdroSystemID());
  const std::string longText(30, 'x');
  r41.setUdroSystemID(longText.c_str(), 30);
  // A 30-character text keeps 21 characters, one more than maxUdroSystemIDLength (20).
  EXPECT_EQ(21u, std::strlen(r41.getUdroSystemID()));
  MigrMurbPrtSystemMiscTbl42 r42;
  const std::string wide(70, 'y');
  r42.setUdroSystemID(wide.c_str(), 70);
  // Likewise 70 characters keep 65, one more than maxUdroSystemIDLength_c (64).
  EXPECT_EQ(65u, std::strlen(r42.getUdroSystemID()));
  EXPECT_EQ(20u, MigrMurbPrtSystemMiscTbl41::maxUdroSystemIDLength);
  EXPECT_EQ(64u, MigrMurbPrtSystemMiscTbl42::maxUdroSystemIDLength_c);
}

TEST_F(Sysmisc, R41CarriesTheIdentifier) {
  struct Case {
    const char* what;
    std::string tables;
    std::vector<std::string> ids;
    std::vector<std::string> lines;
  } const cases[] = {
      {"ABC", table41("ABC"), {"ABC"},
       {"--------------first step---------", "--------------second step---------", "UdroSystemId:3",
        "--------------third step---------", "1 records migrated in the PrtSystemMisc  tbl from release2.0 ",
        "--------------last step---------", "1 records  out of 1 records consistency checked OK in the PrtSystemMisc Tbl from release4.2 "}},
      {"20 characters", table41(std::string(20, 'n')), {std::string(20, 'n')}, {"UdroSystemId:20"}},
      {"absent", "", {},
       {"0 records migrated in the PrtSystemMisc  tbl from release2.0 ", "--------------last step---------",
        "0 records  out of 0 records consistency checked OK in the PrtSystemMisc Tbl from release4.2 "}},
  };
  // Each case gets its own directory and log through freshCase, so the ordered trace lines belong
  // to that case alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshCase();
    build(c.tables);
    UdroSystMurbMigr_R41_To_42 step;
    EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
    // The copy is reopened read-only, as the next step sees it.
    reopen();
    // An absent 4.1 table yields no 4.2 table at all, not an empty one.
    EXPECT_EQ(!c.ids.empty(), rt::hasTable<MigrMurbPrtSystemMiscTbl42>(to));
    EXPECT_EQ(c.ids, rt::recordsOf<MigrMurbPrtSystemMiscTbl42>(to, shownId));
    EXPECT_EQ(MigrCode::migrStatOK, step.consistencyCheckFunction(&to));
    close();
    // Every case's lines follow this opening line, in the order given.
    std::vector<std::string> lines = {" migarte the PrtSystemMisc tbl from release4.1 "};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    tracedInOrder(lines);
    if (c.ids.empty()) {
      // With no source table the step stops before its first-step marker.
      EXPECT_FALSE(traced("--------------first step---------"));
    }
  }
}

// A table in another layout fails the step before the copy is touched.
TEST_F(Sysmisc, OtherLayoutFailsAndLeavesTheCopy) {
  // The 4.2 layout is written into both containers, so the copy already holds NODE-42 before the
  // step runs.
  build("table MigrMurbPrtSystemMiscTbl42\nrec systId=\"NODE-42\"\n");
  EXPECT_EQ(MigrCode::migrStatFail, UdroSystMurbMigr_R41_To_42().migrationFunction(&from, &to));
  reopen();
  // The record is unchanged after the failure, which shows the step did not write the copy.
  EXPECT_EQ(std::vector<std::string>{"NODE-42"}, rt::recordsOf<MigrMurbPrtSystemMiscTbl42>(to, shownId));
  close();
  tracedInOrder({"Migration failure for PrtSystemMisc table in UdroSysV subsystem",
                 "Layout of PrtSystemMisc IN THE OLD  DB DIFFERENT"});
  EXPECT_FALSE(traced("--------------last step---------"));
}

// A loaded identifier that fills the 4.1 field is a persistent-data loss.
TEST_F(Sysmisc, FieldFillingIdentifierEndsTheRunWhenLoaded) {
  // 21 characters fill the 4.1 field, one past the limit of 20 that the load check tests with
  // strlen.
  ASSERT_EQ("", rt::makeContainer(table41(std::string(21, 'z')), "f"));
  // Loading the record ends the process, so it runs in a child whose exit status and error output
  // are inspected here.
  const dbt::ChildResult child = dbt::runChild([] {
    d_Database db;
    dbt::openDb(db, "f", d_Database::readOnly);
    d_Extent<MigrMurbPrtSystemMiscTbl41> extent(&db);
    d_Ref<MigrMurbPrtSystemMiscTbl41> r = extent.getFirst();
  });
  // The child must end with status 3, and its error output must contain each of the texts.
  EXPECT_EQ(3, child.status);
  for (const char* text : {"user pelo", "MigrMurbPrtSystemMiscTbl41,62,obj:0x",
                           "(strlen(udroSystemID_m)<=maxUdroSystemIDLength)"})
    EXPECT_NE(std::string::npos, child.err.find(text)) << text << "\n" << child.err;
}

TEST_F(Sysmisc, RegistersOneStep) {
  // init runs against the recording interface, which frees the registered step when recorded goes
  // out of scope.
  const std::unique_ptr<rt::RecordingItf> recorded = rt::registrations(MigrUdroSystMurbMigrSubsystem::init);
  const std::vector<rt::Registration>& calls = recorded->calls;
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ("UdroSysV", calls[0].domain);
  EXPECT_EQ("4.1", calls[0].from);
  EXPECT_EQ("4.2", calls[0].to);
  EXPECT_NE(nullptr, dynamic_cast<UdroSystMurbMigr_R41_To_42*>(calls[0].step));
}

}  // namespace
