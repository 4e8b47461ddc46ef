// Class descriptions: registration and its limits, the offset checks, and
// the copy between an object and its record image.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "datamngt/core/Attribute.h"
#include "datamngt/core/ClassDescription.h"
#include "datamngt/core/Object.h"
#include "db_test_support.h"
#include "platform/trace/OstreamSinks.h"

namespace {

// Each test runs with report capture on, so failed checks show up as captured reports instead of
// ending the run; asserted tells whether a report with the numbers 0x10007 and 2 and exactly this
// expression text was captured.
class ClassDescription : public ::testing::Test {
 protected:
  void SetUp() override { dbt::captureReports(); }
  void TearDown() override { dbt::stopCapture(); }
  static bool asserted(const std::string& expression) { return dbt::reported(0x10007, 2, expression); }
};

// One field more than a description takes: the registration test keeps 90 and refuses the 91st.
struct Many : d_Object {
  void d_activate() override {}
  d_ULong fields[91] = {};
};

// Every member starts non-zero and of a distinct type, so the initial values and type codes
// recorded by registration can be told apart; hidden is the last member and serves for the
// end-of-object check.
struct Sample : d_Object {
  void d_activate() override {}
  d_Octet o = 0xF0;
  d_Char ch = -2;
  d_Short sh = -3;
  d_UShort us = 0xFFFE;
  d_Long l = -5;
  d_Char text[64] = "initial";
  d_ULong hidden = 9;
};

// The limit sits between 13 and 14 characters: a 13-character name is stored whole with no report,
// and a 14-character one fails "strlen(name)< FILENAME_SIZE".
TEST_F(ClassDescription, NameLimits) {
  Sample s;
  d_ClassDescription ok(&s, "ABCDEFGHIJKLM", E_DM_DISK, 0);
  EXPECT_STREQ(ok.getName(), "ABCDEFGHIJKLM");
  EXPECT_TRUE(dbt::reports().empty());
  // The object is still built; only the captured report shows the refusal.
  d_ClassDescription tooLong(&s, "ABCDEFGHIJKLMN", E_DM_DISK, 0);
  EXPECT_TRUE(asserted("strlen(name)< FILENAME_SIZE"));
}

// Initial values are kept as 32-bit words with signed types sign-extended: ch = -2 becomes
// 0xFFFFFFFE and sh = -3 becomes 0xFFFFFFFD, while the unsigned 0xF0 and 0xFFFE stay as they are.
// A string records 0.
TEST_F(ClassDescription, RegistrationRecordsTypesLengthsAndInitialValues) {
  Sample s;
  d_ClassDescription cd(&s, "SAMPLE", E_DM_DISK, 5);
  cd.reg(s.o, "o", true);
  cd.reg(s.ch, "ch", true);
  cd.reg(s.sh, "sh", true);
  cd.reg(s.us, "us", false);
  cd.reg(s.l, "l", true);
  cd.reg(s.text, "text", false, 64);
  const struct {
    T_DMfieldType type;
    std::uint32_t length;
    std::uint32_t initValue;
  } expected[] = {{E_DM_UNSIGNED_CHAR, 1, 0xF0},       {E_DM_CHAR, 1, 0xFFFFFFFE},          {E_DM_SHORT, 2, 0xFFFFFFFD},
                  {E_DM_UNSIGNED_SHORT, 2, 0xFFFE}, {E_DM_LONG, 4, 0xFFFFFFFB}, {E_DM_STRING, 64, 0}};
  ASSERT_EQ(cd.getNbrAttributes(), 6);
  for (std::uint16_t i = 0; i < 6; ++i) {
    const T_AttributeDes& a = cd.getAttributeDescription(i);
    EXPECT_EQ(a.attrType, expected[i].type) << i;
    EXPECT_EQ(a.attrLength, expected[i].length) << i;
    EXPECT_EQ(a.initValue, expected[i].initValue) << i;
    // Every attribute reads back as persistent, including us and text registered with false, so
    // that third argument does not set persistence here.
    EXPECT_TRUE(a.persistent);
  }
  // The offset is counted in bytes from the object passed to the constructor, not from d_Object's
  // start.
  EXPECT_EQ(cd.getAttributeDescription(5).offset, static_cast<kword>(reinterpret_cast<char*>(s.text) -
                                                                      reinterpret_cast<char*>(&s)));
  EXPECT_TRUE(dbt::reports().empty());
}

TEST_F(ClassDescription, RegistrationRefusals) {
  Many m;
  d_ClassDescription cd(&m, "MANY", E_DM_DISK, 0);
  for (int i = 0; i < 91; ++i) cd.reg(m.fields[i], ("f" + std::to_string(i)).c_str());
  EXPECT_EQ(cd.getNbrAttributes(), 90) << "the 91st is refused";
  EXPECT_TRUE(asserted("nbrAttr_m<DM_MAX_NBR_FIELDS_PER_TABLE"));
  dbt::clearReports();
  // The description is based on fields[0] itself, so that field sits at offset 0 and fails
  // "off>0".
  d_ClassDescription atBase(&m.fields[0], "MANY", E_DM_DISK, 0);
  atBase.reg(m.fields[0], "first");
  EXPECT_TRUE(asserted("off>0"));
  atBase.reg(m.fields[1], "ninechar");
  // A count of 1 also shows that the refused offset-0 field was not added.
  EXPECT_EQ(atBase.getNbrAttributes(), 1) << "an 8-character name is taken";
  atBase.reg(m.fields[2], "ninechars");
  EXPECT_TRUE(asserted("strlen(name)<=(DM_MAX_FIELD_NAME_SIZE+1)"));
}

TEST_F(ClassDescription, OffsetChecks) {
  Sample s;
  d_ClassDescription cd(&s, "SAMPLE", E_DM_DISK, 0);
  // checkOffsets applies two limits: names, at 7 characters passing either way but at 8 passing
  // only with true, and the last byte of every field, which must lie below the object size.
  cd.reg(s.l, "seven_c");
  cd.checkOffsets(sizeof(Sample), false);
  cd.checkOffsets(sizeof(Sample), true);
  EXPECT_TRUE(dbt::reports().empty()) << "7 characters pass both ways";
  cd.reg(s.hidden, "eight_ch");
  cd.checkOffsets(sizeof(Sample), true);
  EXPECT_TRUE(dbt::reports().empty()) << "read-only takes 8 characters";
  cd.checkOffsets(sizeof(Sample), false);
  EXPECT_TRUE(asserted("strlen(attrDescription_m[i].attrName)<=DM_MAX_FIELD_NAME_SIZE"));
  dbt::clearReports();
  d_ClassDescription last(&s, "SAMPLE", E_DM_DISK, 0);
  last.reg(s.hidden, "hidden");
  // This is the offset of hidden's fourth and last byte. With hidden at offset X, a size of X + 4
  // passes and a size of X + 3 fails "maxOff<objSize".
  const auto lastByte = reinterpret_cast<char*>(&s.hidden) + 3 - reinterpret_cast<char*>(&s);
  last.checkOffsets(static_cast<std::uint16_t>(lastByte + 1), false);
  EXPECT_TRUE(dbt::reports().empty());
  last.checkOffsets(static_cast<std::uint16_t>(lastByte), false);
  EXPECT_TRUE(asserted("maxOff<objSize"));
}

TEST_F(ClassDescription, RecordImageRoundTrip) {
  dbt::TempDir dir;
  dbt::Engine engine(dir.path());
  Sample s;
  s.o = 1;
  s.sh = 0x1234;
  std::strcpy(s.text, "text");
  s.setObjectId(0x04000003);
  d_ClassDescription cd(&s, "SAMPLE", E_DM_DISK, 0);
  // Only o, sh and text go into the record; hidden is registered as non-persistent and gets no
  // bytes.
  cd.reg(s.o, "o");
  cd.reg(s.sh, "sh");
  cd.reg(s.text, "text", false, 64);
  cd.regNonPers(s.hidden, "hidden");
  // The layout is built from the description, then its record positions and length are handed back
  // to the description before any copy. One pad byte puts sh on an even position: 4 + 1 + 1 + 2 +
  // 64 + 4 = 76.
  const CAttributeList layout(cd);
  layout.setDbOffset(cd);
  cd.recordSize_m = layout.getRecLen();
  EXPECT_EQ(cd.recordSize_m, 4u + 1 + 1 + 2 + 64 + 4) << "identity, o, pad, sh, text, sumcheck";
  // The 0x55 fill shows any byte that the copy leaves unwritten.
  std::string record(cd.recordSize_m, '\x55');
  cd.constructRecord(&record[0], &s, reinterpret_cast<const char*>(&s));
  EXPECT_EQ(dbt::hex(record.substr(0, 4)), "03000004") << "identity in host order";
  Sample t;
  // A non-zero value that is not persistent tells whether the copy back touches it.
  t.hidden = 77;
  cd.constructClass(reinterpret_cast<char*>(&t), record.data());
  EXPECT_EQ(t.o, 1);
  EXPECT_EQ(t.sh, 0x1234);
  EXPECT_STREQ(t.text, "text");
  EXPECT_EQ(t.hidden, 77u) << "not persistent: untouched";
  EXPECT_EQ(t.getObjectId(), 0xFFFFFFFFu) << "the identity is the extent's";
}

TEST_F(ClassDescription, LayoutHoldsEightyEightFields) {
  dbt::TempDir dir;
  dbt::Engine engine(dir.path());
  // The engine start may report on its own; clearing here leaves only the layouts' reports.
  dbt::clearReports();
  Many m;
  d_ClassDescription cd(&m, "MANY", E_DM_DISK, 0);
  for (int i = 0; i < 88; ++i) cd.reg(m.fields[i], ("f" + std::to_string(i)).c_str());
  { CAttributeList fits(cd); }
  EXPECT_TRUE(dbt::reports().empty());
  cd.reg(m.fields[88], "f88");
  { CAttributeList tooMany(cd); }
  // The layout refuses 89 registered fields, fewer than the 90 a description accepts.
  EXPECT_TRUE(asserted("nbrOfAttr_m<90"));
}

TEST_F(ClassDescription, PrintedObject) {
  Sample s;
  s.setObjectId(0x4000005);
  d_ClassDescription cd(&s, "SAMPLE", E_DM_DISK, 0);
  cd.reg(s.o, "o");
  cd.reg(s.sh, "sh");
  char buffer[512] = {};
  StringStream stream(buffer, sizeof buffer);
  s.print(stream, &s);
  cd.printClass(&s, stream);
  // The identity prints as eight hex digits. Each registered field prints with a type tag, its hex
  // value at the field's width and its decimal value: sh = -3 shows as 0xfffd dec:-3. Each line
  // ends with "\n\r".
  EXPECT_STREQ(stream.text(),
               "object identity : 0x04000005\n\ro : (uchar):0xf0 dec:240\n\rsh : (shrt):0xfffd dec:-3\n\r");
}

}  // namespace
