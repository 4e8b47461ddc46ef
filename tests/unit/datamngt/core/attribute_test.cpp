// Layouts: declaration order and grouped by length, alignment, limits,
// initial records and the comparison of two layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "datamngt/core/Attribute.h"
#include "datamngt/core/Record.h"
#include "db_test_support.h"
#include "platform/trace/OstreamSinks.h"

namespace {

// Builds a descriptor with only name, type and length set and every other member zeroed by
// value-initialisation; a length of 0 leaves the width to the list, which, as the offsets below
// show, gives each of these number types its own width.
T_FieldDescriptItf field(const char* name, T_DMfieldType type, std::uint32_t length = 0) {
  T_FieldDescriptItf d{};
  dm_copyField(d.FieldName, name, sizeof d.FieldName);
  d.FieldType = type;
  d.FieldLength = length;
  return d;
}

// Collects the offset of every attribute by index, so the list's own attributes appear alongside
// the declared ones: three declared fields give five offsets here, and 88 give a count of 90
// below.
std::vector<std::uint32_t> offsets(const CAttributeList& list) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t i = 0; i < list.getNbrOfAttr(); ++i) out.push_back(list.getAttribute(i)->getOffset());
  return out;
}

// The engine is built after capture starts and deleted before it stops, so reports raised while
// the engine opens or closes are still caught.
class Layout : public ::testing::Test {
 protected:
  void SetUp() override {
    dbt::captureReports();
    engine = new dbt::Engine(dir.path());
  }
  void TearDown() override {
    delete engine;
    dbt::stopCapture();
  }
  dbt::TempDir dir;
  dbt::Engine* engine = nullptr;
};

// Declared one after another, each field starts on a 4-byte step: a at 4, b at 8, the short c at
// 12, the list's trailing attribute at 16, for a 20-byte record.
TEST_F(Layout, DeclarationOrderAndGrouped) {
  const T_FieldDescriptItf descriptors[] = {field("a", E_DM_UNSIGNED_CHAR), field("b", E_DM_UNSIGNED_LONG),
                                           field("c", E_DM_SHORT), T_FieldDescriptItf{}};
  CAttributeList declared(descriptors, "T");
  EXPECT_EQ(offsets(declared), (std::vector<std::uint32_t>{0, 4, 8, 12, 16}));
  EXPECT_EQ(declared.getRecLen(), 20u);
  // Grouped by length the same fields pack tighter: a takes byte 4, c is aligned from 5 up to 6, b
  // starts at 8, and the trailing attribute at 12 makes 16 bytes.
  CAttributeList grouped(dbt::describe("T", E_DM_DISK, 0,
                                       {{"a", E_DM_UNSIGNED_CHAR, 1}, {"b", E_DM_UNSIGNED_LONG, 4}, {"c", E_DM_SHORT, 2}}));
  EXPECT_EQ(grouped.getAttribute("c")->getOffset(), 6u);
  EXPECT_EQ(grouped.getAttribute("b")->getOffset(), 8u);
  EXPECT_EQ(grouped.getRecLen(), 16u);
  EXPECT_TRUE(dbt::reports().empty());
}

// The bytes of a record of len bytes after swapEndian, worked out field by
// field: every 2- or 4-byte number field but the last reversed, once.
std::vector<unsigned char> swappedByField(const CAttributeList& list, std::uint32_t len) {
  // Each byte holds its own index, so every byte that moves can be told from the others.
  std::vector<unsigned char> bytes(len);
  for (std::uint32_t i = 0; i < len; ++i) bytes[i] = static_cast<unsigned char>(i);
  // The bound i + 1 < count leaves out the last attribute; fields reaching past len are left
  // alone, which covers a record cut short.
  for (std::uint32_t i = 0; i + 1 < list.getNbrOfAttr(); ++i) {
    const CAttribute* a = list.getAttribute(i);
    const std::uint32_t width = a->getLen(), at = a->getOffset();
    // For example, a 4-byte field at offset 4 holding 04 05 06 07 becomes 07 06 05 04, while
    // strings and single bytes stay as they are.
    if ((width == 2 || width == 4) && !a->isString() && at + width <= len)
      std::reverse(bytes.begin() + at, bytes.begin() + at + width);
  }
  return bytes;
}

// Gets the same index-filled bytes through the code under test: swapEndian runs on a record built
// over that buffer, and the result is read back from the buffer.
std::vector<unsigned char> swapped(const CAttributeList& list, std::uint32_t len) {
  std::vector<unsigned char> bytes(len);
  for (std::uint32_t i = 0; i < len; ++i) bytes[i] = static_cast<unsigned char>(i);
  CRecord record(len, reinterpret_cast<char*>(bytes.data()));
  record.swapEndian(list);
  return bytes;
}

// Runs of number fields, strings and single bytes between them, a record
// cut short, and a list laid out anew in the same place: each swap follows
// the layout the list has at that moment.
TEST_F(Layout, SwapEndianReversesEachNumberFieldOnce) {
  const T_FieldDescriptItf first[] = {field("a", E_DM_UNSIGNED_CHAR), field("b", E_DM_UNSIGNED_LONG),
                                      field("c", E_DM_UNSIGNED_LONG), field("d", E_DM_SHORT),
                                      field("e", E_DM_UNSIGNED_SHORT), field("s", E_DM_STRING, 4),
                                      field("f", E_DM_LONG), field("g", E_DM_SHORT), T_FieldDescriptItf{}};
  const T_FieldDescriptItf second[] = {field("x", E_DM_SHORT), field("y", E_DM_UNSIGNED_LONG), T_FieldDescriptItf{}};
  CAttributeList list(first, "T");
  const std::uint32_t len = list.getRecLen();
  // Swapping twice with one list, each time on freshly filled bytes, checks that nothing from the
  // first record carries over to the second.
  EXPECT_EQ(swapped(list, len), swappedByField(list, len));
  EXPECT_EQ(swapped(list, len), swappedByField(list, len)) << "the second record of the same layout";
  // Six bytes short, the record ends inside the trailing fields, so only fields that fit whole may
  // be reversed.
  EXPECT_EQ(swapped(list, len - 6), swappedByField(list, len - 6)) << "a record cut short";
  CAttributeList other(second, "U");
  EXPECT_EQ(swapped(other, other.getRecLen()), swappedByField(other, other.getRecLen()));
  // Two layouts of one length, the second laid over the first in place.
  const T_FieldDescriptItf wide[] = {field("x", E_DM_UNSIGNED_LONG), field("y", E_DM_SHORT), field("z", E_DM_SHORT),
                                     T_FieldDescriptItf{}};
  const T_FieldDescriptItf narrow[] = {field("x", E_DM_SHORT), field("y", E_DM_STRING, 2), field("z", E_DM_LONG),
                                       T_FieldDescriptItf{}};
  // Both layouts have one record length, so only the list itself can tell the swap which bytes
  // make up a number field.
  CAttributeList a(wide, "A"), b(narrow, "B");
  ASSERT_EQ(a.getRecLen(), b.getRecLen());
  EXPECT_EQ(swapped(a, a.getRecLen()), swappedByField(a, a.getRecLen()));
  // Assigning b over a must replace a's layout, so the next swap through a follows b's fields.
  a = b;
  EXPECT_EQ(swapped(a, a.getRecLen()), swappedByField(b, b.getRecLen())) << "laid out anew";
  // Shows that the two layouts swap differently, so the check above can tell whether a still used
  // its old layout.
  EXPECT_NE(swappedByField(CAttributeList(wide, "A"), a.getRecLen()), swappedByField(b, b.getRecLen()));
}

// dm_align does not round up to a multiple of the width: 5 with width 6 gives 8, not 6 or 12;
// width 1 leaves 5 as it is, and 8 stays 8 for width 3.
TEST_F(Layout, Alignment) {
  EXPECT_EQ(dm_align(5, 6), 8u);
  EXPECT_EQ(dm_align(5, 2), 6u);
  EXPECT_EQ(dm_align(5, 1), 5u);
  EXPECT_EQ(dm_align(6, 2), 6u);
  EXPECT_EQ(dm_align(6, 4), 8u);
  EXPECT_EQ(dm_align(8, 3), 8u);
}

// A zero-length string takes no bytes, so t also starts at 4; its 3 bytes end at 6, and the
// trailing attribute aligned to 8 gives 12 bytes.
TEST_F(Layout, OddLengthsNeverStayAtOffsetZero) {
  CAttributeList list(dbt::describe("T", E_DM_DISK, 0, {{"z", E_DM_STRING, 0}, {"t", E_DM_STRING, 3}}));
  EXPECT_EQ(list.getAttribute("z")->getOffset(), 4u);
  EXPECT_EQ(list.getAttribute("t")->getOffset(), 4u);
  EXPECT_EQ(list.getRecLen(), 12u);
}

// Index 1 is the first declared field, since the list's own attribute sits at 0; the name is
// reported as too long but is still kept whole and can be found.
TEST_F(Layout, EightCharacterNamesStayWhole) {
  const T_FieldDescriptItf descriptors[] = {field("abcdefgh", E_DM_LONG), T_FieldDescriptItf{}};
  CAttributeList list(descriptors, "T");
  EXPECT_STREQ(list.getAttribute(1)->getName(), "abcdefgh");
  EXPECT_NE(list.getAttribute("abcdefgh"), nullptr);
  EXPECT_TRUE(dbt::reported(0x35008, 0, "Fieldname abcdefgh too long in T"));
}

// The second "a" raises a class-2 report naming the table.
TEST_F(Layout, DuplicateNameEndsTheRun) {
  CAttributeList list(dbt::describe("T", E_DM_DISK, 0, {{"a", E_DM_LONG, 4}, {"a", E_DM_SHORT, 2}}));
  EXPECT_TRUE(dbt::reported(0x35039, 2, "Attribute name a already defined in T"));
}

// Eighty-nine named descriptors and a terminator; overwriting index 88 with another terminator
// cuts the run to 88 declared fields, 90 attributes in all.
TEST_F(Layout, EightyEightVisibleFieldsAtMost) {
  std::vector<T_FieldDescriptItf> descriptors;
  for (int i = 0; i < 89; ++i) descriptors.push_back(field(("f" + std::to_string(i)).c_str(), E_DM_UNSIGNED_CHAR));
  descriptors.push_back(T_FieldDescriptItf{});
  descriptors[88] = T_FieldDescriptItf{};
  CAttributeList full(descriptors.data(), "T");
  EXPECT_EQ(full.getNbrOfAttr(), 90u);
  EXPECT_TRUE(dbt::reports().empty());
  // Restoring field 88 gives 89 declared fields, one beyond the limit, and raises the assertion
  // report.
  descriptors[88] = field("f88", E_DM_UNSIGNED_CHAR);
  CAttributeList over(descriptors.data(), "T");
  EXPECT_TRUE(dbt::reported(0x10007, 2, "nbrOfAttr_m<90"));
}

// One 600-byte string makes the record longer than CRecord::getMaxRecordLen() allows, as the
// asserted expression shows.
TEST_F(Layout, RecordLongerThanTheMaximumIsAnAssertion) {
  CAttributeList list(dbt::describe("T", E_DM_DISK, 0, {{"s", E_DM_STRING, 600}}));
  EXPECT_TRUE(dbt::reported(0x10007, 2, "recLen_m <= CRecord::getMaxRecordLen()"));
}

// Stored INT and UNSIGNED_INT fields are returned by getType as LONG and UNSIGNED_LONG, yet the
// printed form still names INT; the offset is 4 because the list's own attribute holds bytes 0 to
// 3.
TEST_F(Layout, IntTypesReportAsLongButPrintAsStored) {
  const T_FieldDescriptItf descriptors[] = {field("i", E_DM_INT), field("u", E_DM_UNSIGNED_INT), T_FieldDescriptItf{}};
  CAttributeList list(descriptors, "T");
  EXPECT_EQ(list.getAttribute("i")->getType(), E_DM_LONG);
  EXPECT_EQ(list.getAttribute("u")->getType(), E_DM_UNSIGNED_LONG);
  char buffer[256] = {};
  StringStream stream(buffer, sizeof buffer);
  stream << *list.getAttribute("i");
  EXPECT_STREQ(stream.text(), " name :i ,type : INT ,len 4 ,off 4\n\r");
}

// Both fields carry initial values larger or shorter than their own width, which shows how a value
// is cut to fit.
TEST_F(Layout, InitialRecordPieces) {
  CAttributeList list(dbt::describe("T", E_DM_DISK, 0,
                                    {{"w", E_DM_UNSIGNED_SHORT, 2, true, 0x12345}, {"s", E_DM_STRING, 7, true, 0x41424344}}));
  CRecord record(list.getRecLen());
  record.setNotUsed();
  list.getInitRecord(record);
  const char* bytes = record.getBufferPtr();
  std::uint16_t w = 0;
  std::memcpy(&w, bytes + list.getAttribute("w")->getOffset(), 2);
  // Only the low two bytes of 0x12345 fit in the 2-byte field, so memcpy reads back 0x2345.
  EXPECT_EQ(w, 0x2345);
  const std::string s(bytes + list.getAttribute("s")->getOffset(), 7);
  // The 7-byte string takes the 4 bytes of 0x41424344 in host order, "DCBA" on a little-endian
  // host; its last 3 bytes are not written and keep what setNotUsed left.
  EXPECT_EQ(s.substr(0, 4), "DCBA");
  EXPECT_EQ(s.substr(4), "\xff\xff\xff") << "a 3-byte remainder keeps what the buffer held";
}

// operator!= pairs fields by name, so order does not matter, but a change of name, of string
// length or of initial value does; string and binary string, char and 1-byte string, and int and
// long count as equal.
TEST_F(Layout, ComparisonMatchesByName) {
  auto list = [](std::vector<dbt::FieldDef> fields) {
    return CAttributeList(dbt::describe("T", E_DM_DISK, 0, fields));
  };
  EXPECT_FALSE(list({{"a", E_DM_LONG, 4}, {"b", E_DM_CHAR, 1}}) != list({{"b", E_DM_CHAR, 1}, {"a", E_DM_LONG, 4}}));
  EXPECT_TRUE(list({{"s", E_DM_STRING, 4}}) != list({{"s", E_DM_STRING, 5}}));
  EXPECT_FALSE(list({{"s", E_DM_STRING, 4}}) != list({{"s", E_DM_BINARY_STRING, 4}}));
  EXPECT_FALSE(list({{"c", E_DM_CHAR, 1}}) != list({{"c", E_DM_STRING, 1}}));
  EXPECT_FALSE(list({{"i", E_DM_INT, 4}}) != list({{"i", E_DM_LONG, 4}}));
  EXPECT_TRUE(list({{"a", E_DM_LONG, 4}}) != list({{"b", E_DM_LONG, 4}}));
  EXPECT_TRUE(list({{"a", E_DM_LONG, 4, true, 1}}) != list({{"a", E_DM_LONG, 4, true, 2}}));
}

// setDbOffset writes each attribute's offset back into dbOffset in description order; the third
// field lands at 6, before the second at 8, because the layout is grouped by length.
TEST_F(Layout, DbOffsetsGoBackIntoTheDescription) {
  d_ClassDescription cd = dbt::testtblDescription();
  CAttributeList list(cd);
  list.setDbOffset(cd);
  EXPECT_EQ(cd.attrDescription_m[0].dbOffset, 4u);
  EXPECT_EQ(cd.attrDescription_m[1].dbOffset, 8u);
  EXPECT_EQ(cd.attrDescription_m[2].dbOffset, 6u);
  EXPECT_EQ(cd.attrDescription_m[3].dbOffset, 12u);
}

}  // namespace
