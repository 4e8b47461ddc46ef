// The fixture library inside the node: refused descriptions, and tables that
// match, byte for byte, what the real record classes write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "datamngt/api/Database.h"
#include "datamngt/api/Extent.h"
#include "db_test_database.h"
#include "db_test_support.h"
#include "platform/fsapi/File.h"
#include "rules/common/MigrShelf.h"
#include "rules/mgsl/MgslRecords.h"
#include "tools/fixturekit/FixtureRecord.h"
#include "tools/fixturekit/FixtureRegistry.h"
#include "tools/fixturekit/FixtureWriter.h"
#include "unit/rules/common/kit_test_records.h"
#include "unit/rules/rules_test_support.h"
#include "unit/tools/fixturekit/sample/SampleRecords.h"

namespace {

// 36 characters, exactly the width of the userLab field, so a text holding them fills the field
// with no terminating byte inside it. A 37-character label is refused in the cases below.
const char userLab36[] = "abcdefghijklmnopqrstuvwxyz0123456789";

// A fresh working directory, the file API at its root.
class FixtureKit : public testing::Test {
 protected:
  FixtureKit() { EXPECT_TRUE(FsDirectory::chdir("/")); }
  dbt::TempDir dir_m;
};

// Runs the fixture library on the description as if read from "s.desc", the name that prefixes
// every error. Returns "" on fixtureDone, and otherwise the status number and the error, e.g. "2
// s.desc:1: no container line".
std::string make(const std::string& desc, const std::string& out) {
  std::string error;
  const FixtureStatus status = fixtureMake(desc, "s.desc", out, error);
  return status == fixtureDone ? "" : std::to_string(status) + " " + error;
}

struct BadCase {
  const char* desc;
  const char* error;
};

// The cases cover the container line, keywords, unknown classes and fields, and number ranges per
// type (0x100000000 is past UL, -32769 past SH, 128 past CH, 0x100 past UC). They also cover text
// quoting, name lengths (14 characters for a table, 8 for a field), maxima outside 1 to 65536,
// records over 512 bytes, and duplicate tables found by table name.
TEST_F(FixtureKit, RefusedLinesNameTheirLineAndLeaveNoOutput) {
  const BadCase cases[] = {
      {"", "s.desc:1: no container line"},
      {"# only\n\ntable MigrMGSLMGITbl34V\n", "s.desc:3: no container line before table"},
      {"container name=x\n", "s.desc:1: container without version="},
      {"container version=A3.300\ncontainer version=A3.400\n", "s.desc:2: second container line"},
      {"container version=A3.300 size=1\n", "s.desc:1: unknown word size=1"},
      {"container version=A3.300\n  tabel MigrMGSLMGITbl34V\n", "s.desc:2: unknown keyword tabel"},
      {"container version=A3.300\nrec idMGI=1\n", "s.desc:2: rec before any table"},
      {"container version=A3.300\ntable MigrNothing\n", "s.desc:2: unknown record class MigrNothing"},
      {"container version=A3.300\ntable MigrMGSLMGITbl34V\nrec idMgi=1\n",
       "s.desc:3: unknown field idMgi in MGSL_Table"},
      {"container version=A3.300\ntable MigrMGSLMGITbl34V\nrec idMGI=12x\n", "s.desc:3: bad value 12x for idMGI"},
      {"container version=A3.300\ntable MigrMGSLMGITbl34V\nrec idMGI=-1\n",
       "s.desc:3: value -1 out of range for idMGI (UL)"},
      {"container version=A3.300\ntable MigrMGSLMGITbl34V\nrec idMGI=0x100000000\n",
       "s.desc:3: value 0x100000000 out of range for idMGI (UL)"},
      {"container version=A3.300\ntable T max=1 fields=v:SH\nrec v=-32769\n",
       "s.desc:3: value -32769 out of range for v (SH)"},
      {"container version=A3.300\ntable T max=1 fields=v:CH\nrec v=128\n",
       "s.desc:3: value 128 out of range for v (CH)"},
      {"container version=A3.300\ntable T max=1 fields=v:UC\nrec v=0x100\n",
       "s.desc:3: value 0x100 out of range for v (UC)"},
      {"container version=A3.300\ntable MigrMGIMGSL33V\nrec userLab=\"abcdefghijklmnopqrstuvwxyz01234567890\"\n",
       "s.desc:3: text too long for userLab (36 bytes)"},
      {"container version=A3.300\ntable T max=1 fields=t:S4\nrec t=\"a\\q\"\n", "s.desc:3: bad escape in text \"a\\q\""},
      {"container version=A3.300\ntable T max=1 fields=t:S4\nrec t=abc\n", "s.desc:3: bad text abc"},
      {"container version=A3.300\ntable T max=1 fields=t:S4\nrec t=\"ab\n", "s.desc:3: unterminated text"},
      {"container version=A3.300\ntable ABCDEFGHIJKLMN max=1 fields=v:UL\n",
       "s.desc:2: table name longer than 13 characters: ABCDEFGHIJKLMN"},
      {"container version=A3.300\ntable T max=1 fields=abcdefgh:UL\n",
       "s.desc:2: field name longer than 7 characters: abcdefgh"},
      {"container version=A3.300\ntable MigrMGIMGSL33V add=userLab:UC\n", "s.desc:2: field userLab given twice in MGIMGSL_33V"},
      {"container version=A3.300\ntable T max=1 fields=v:UQ\n", "s.desc:2: bad type in v:UQ"},
      {"container version=A3.300\ntable T max=0 fields=v:UL\n", "s.desc:2: bad maximum 0 (1 to 65536)"},
      {"container version=A3.300\ntable T max=65537 fields=v:UL\n", "s.desc:2: bad maximum 65537 (1 to 65536)"},
      {"container version=A3.300\nrecs 2\n", "s.desc:2: recs before any table"},
      {"container version=A3.300\ntable T max=3 fields=v:UL\nrecs 0\n", "s.desc:3: bad recs line (want recs <count>)"},
      {"container version=A3.300\ntable T max=3 fields=v:UL\nrec v=1\nrecs 3\n",
       "s.desc:4: record beyond the maximum 3 of T"},
      {"container version=A3.300\ntable T max=2\n", "s.desc:2: table T needs max= and fields="},
      {"container version=A3.300\ntable T max=1 fields=t:S505\n", "s.desc:2: bad type in t:S505"},
      {"container version=A3.300\ntable T max=1 fields=a:S300,b:S300\n", "s.desc:2: record of T longer than 512 bytes"},
      {"container version=A3.300\ntable MigrMGSLMGITbl34V\nrec idMGI=1\nrec idMGI=2\n",
       "s.desc:4: record beyond the maximum 1 of MGSL_Table"},
      {"container version=A3.300\ntable MigrMGSLMGITbl34V\ntable MGSL_Table max=2 fields=v:UL\n",
       "s.desc:3: duplicate table MGSL_Table"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.desc);
    // Every refusal has status 2 and names the line of the description where it was found.
    EXPECT_EQ(std::string("2 ") + c.error, make(c.desc, "out.tar"));
    // No output is left behind for a refused description, so the working directory stays empty.
    EXPECT_EQ(std::vector<std::string>{}, dbt::listDir("."));
  }
}

// The same table written by the real class through d_Extent.
template <class T>
std::string realTable(void (*fill)(T&)) {
  {
    d_Database db;
    dbt::openDb(db, "real", d_Database::readWrite);
    d_Extent<T> extent(&db);
    d_Ref<T> r = extent.newObject();
    EXPECT_TRUE(r.isValid());
    fill(*r.get());
    EXPECT_TRUE(extent.saveObject(r));
    db.close();
  }
  return dbt::readFile(std::string("real/dm/") + T::kitClass().table);
}

void fillMgi(MigrMGIMGSL33V& r) {
  // The same values as the fixture description in the test below, so both tables should hold the
  // same record.
  r.set_MGIId(0x01020304);
  r.set_MGIPort(1025);
  r.set_mgcType(12);
  r.set_IPConf(2);
  // A text that fills its field, as no setter of the class stores it.
  std::memcpy(r.userLab_m, userLab36, 36);
}

void fillKitTest(KitTestRec& r) { r.set_port(80); }

struct SameBytesCase {
  const char* desc;
  std::string (*real)();
  const char* table;
};

// Compared as hex so a mismatch prints readable bytes.
TEST_F(FixtureKit, RegistryClassWritesTheRealClassBytes) {
  const SameBytesCase cases[] = {
      {"table MigrMGIMGSL33V\nrec MGIId=0x01020304 MGIPort=1025 mgcType=12 IPConf=2 "
       "userLab=\"abcdefghijklmnopqrstuvwxyz0123456789\"\n",
       [] { return realTable<MigrMGIMGSL33V>(fillMgi); }, "MGIMGSL_33V"},
  };
  for (const SameBytesCase& c : cases) {
    SCOPED_TRACE(c.table);
    ASSERT_EQ("", make(std::string("container version=A3.300\n") + c.desc, "fx"));
    const std::string expected = c.real();
    EXPECT_EQ(dbt::hex(expected), dbt::hex(dbt::readFile(std::string("fx/dm/") + c.table)));
    // Checks the reference itself: the real table must hold the full 36-character label, so the
    // comparison covers a text that fills its field.
    EXPECT_NE(std::string::npos, expected.find(userLab36));
  }
}

// A class with defaults and init flags: the fields not given keep the
// class's defaults, and the table is the class's own, descriptors included.
TEST_F(FixtureKit, FieldsNotGivenKeepTheClassDefaults) {
  // The description is built in code rather than parsed. The layout comes from the class, and the
  // one record gives only "port", whose index is its position in the layout's fields.
  FixtureDesc desc;
  desc.version = "A3.300";
  desc.tables.resize(1);
  std::string error;
  ASSERT_TRUE(fixtureLayoutOfClass(KitTestRec::kitClass(), desc.tables[0].layout, error)) << error;
  const FixtureLayout& layout = desc.tables[0].layout;
  desc.tables[0].records.push_back({FixtureValue{static_cast<std::size_t>(layout.field("port") - &layout.fields[0]),
                                                 {80, 0}}});
  ASSERT_EQ(fixtureDone, fixtureWrite(desc, "fx", error)) << error;
  // The output must match the real class writing the same port, so the table's descriptors are the
  // class's own.
  EXPECT_EQ(dbt::hex(realTable<KitTestRec>(fillKitTest)), dbt::hex(dbt::readFile("fx/dm/KITTEST")));
  d_Database db;
  dbt::openDb(db, "fx", d_Database::readOnly);
  d_Extent<KitTestRec> extent(&db);
  d_Ref<KitTestRec> r = extent.getFirst();
  ASSERT_TRUE(r.isValid());
  // count, delta, level and label were never given, so their values come from the class.
  EXPECT_EQ(7u, r->get_count());
  EXPECT_EQ(-3, r->get_delta());
  EXPECT_EQ(80, r->get_port());
  EXPECT_EQ(-2, r->get_level());
  EXPECT_STREQ("ab", r->get_label());
  db.close();
}

TEST_F(FixtureKit, AddedFieldGivesALayoutTheClassSeesAsDifferent) {
  // The MigrMGIMGSL33V table gets an extra UC field, while MigrMGSLMGITbl34V is written as the
  // class has it, with no records.
  ASSERT_EQ("", make("container version=A3.300\ntable MigrMGIMGSL33V add=extra:UC\nrec MGIId=5 extra=9\n"
                     "table MigrMGSLMGITbl34V\n",
                     "fx"));
  d_Database db;
  dbt::openDb(db, "fx", d_Database::readOnly);
  bool diff = false;
  // isClassSchemaPresent sets diff when the stored layout differs from the class: true for the
  // extended table and false for the untouched one.
  EXPECT_TRUE(d_Extent<MigrMGIMGSL33V>(&db).isClassSchemaPresent(diff));
  EXPECT_TRUE(diff);
  d_Extent<MigrMGSLMGITbl34V> sound(&db);
  EXPECT_TRUE(sound.isClassSchemaPresent(diff));
  EXPECT_FALSE(diff);
  EXPECT_EQ(0u, sound.cardinality());
  db.close();
  // The added octet joins the class's octets: every later group moves on.
  EXPECT_EQ(96u, rt::tableHeader(dbt::readFile("fx/dm/MGIMGSL_33V")).reclen);
}

TEST_F(FixtureKit, AdHocTableHasItsLayoutAndValues) {
  ASSERT_EQ("", make("container version=A4.000 name=\"node one\"\n"
                     "table T1 max=3 fields=a:UL,b:SH,c:S5,d:CH,e:L  # comment\n"
                     "rec a=0xffffffff b=-2 c=\"a\\\"\\\\\\x41z\" d=-128 e=-2147483648\n"
                     "rec b=0x8000\n",
                     "fx"));
  // The container name loses its quotes and lands in the config file beside the version, each line
  // ended by CR LF.
  EXPECT_NE(std::string::npos, dbt::readFile("fx/config").find("name=node one\r\nversion=A4.000\r\n"));
  const rt::TableHeader header = rt::tableHeader(dbt::readFile("fx/dm/T1"));
  EXPECT_EQ(3u, header.max);
  // Identity 0, then d at 4, b at 6, a and e from 8, the text at 16, the sum at 24.
  EXPECT_EQ(28u, header.reclen);
  FixtureLayout layout;
  layout.table = "T1";
  layout.maxObjects = 3;
  std::string error;
  // The same layout is built by hand so the raw records can be read through FixtureExtent without
  // a record class.
  for (const char* f : {"a:UL", "b:SH", "c:S5", "d:CH", "e:L"}) {
    FixtureType type{};
    const std::string word(f);
    ASSERT_TRUE(fixtureParseType(word.substr(word.find(':') + 1), type));
    ASSERT_TRUE(fixtureAddField(layout, word.substr(0, word.find(':')), type, error));
  }
  d_Database db;
  dbt::openDb(db, "fx", d_Database::readOnly);
  FixtureExtent extent(&db, layout);
  FixtureRecord first(layout), second(layout);
  ASSERT_TRUE(extent.getFirst(&first, 1, nullptr, 0));
  ASSERT_TRUE(extent.getNext(&second));
  EXPECT_EQ(2u, extent.cardinality());
  db.close();
  const auto bytes = [](std::initializer_list<unsigned> v) { return std::vector<unsigned char>(v.begin(), v.end()); };
  EXPECT_EQ(bytes({0xff, 0xff, 0xff, 0xff}), first.get(layout.fields[0]));
  EXPECT_EQ(bytes({0xfe, 0xff}), first.get(layout.fields[1]));
  EXPECT_EQ(bytes({'a', '"', '\\', 'A', 'z'}), first.get(layout.fields[2]));
  EXPECT_EQ(bytes({0x80}), first.get(layout.fields[3]));
  EXPECT_EQ(bytes({0, 0, 0, 0x80}), first.get(layout.fields[4]));
  // The second record gives only b. 0x8000 is accepted for the SH field and stored as 00 80,
  // though decimal -32769 is refused above, and the text not given stays all zero.
  EXPECT_EQ(bytes({0x00, 0x80}), second.get(layout.fields[1]));
  EXPECT_EQ(bytes({0, 0, 0, 0, 0}), second.get(layout.fields[2]));
}

TEST_F(FixtureKit, EmptyContainerStillHasItsDmDirectoryAndOutputIsNeverReplaced) {
  // Even a container with no table has config, dm and dmprot.
  ASSERT_EQ("", make("container version=A3.300\n", "fx"));
  EXPECT_EQ((std::vector<std::string>{"config", "dm", "dmprot"}), dbt::listDir("fx"));
  // A second make into an existing output is refused with status 1 and leaves the directory as it
  // was, holding only fx.
  EXPECT_EQ("1 fx exists", make("container version=A3.300\n", "fx"));
  EXPECT_EQ((std::vector<std::string>{"fx"}), dbt::listDir("."));
}

// Every class of the registry becomes a layout of its own table.
TEST(FixtureKitRegistry, EveryClassHasALayout) {
  // For each registered class, the layout built from it must keep its table name, maximum and
  // field count, and lookup by name must return the same object.
  const std::vector<const KitClass*> classes = fixtureRecordClasses();
  ASSERT_FALSE(classes.empty());
  for (const KitClass* c : classes) {
    SCOPED_TRACE(c->className);
    FixtureLayout layout;
    std::string error;
    ASSERT_TRUE(fixtureLayoutOfClass(*c, layout, error)) << error;
    EXPECT_EQ(c->table, layout.table);
    EXPECT_EQ(c->maxObjects, layout.maxObjects);
    EXPECT_EQ(c->nbrFields, layout.fields.size());
    EXPECT_EQ(c, fixtureFindClass(c->className));
  }
}

}  // namespace

// A test's own classes join the registry for the process, after the rules'
// classes, once each; a name already known for another class is refused
// with nothing added.
TEST_F(FixtureKit, TestClassesJoinTheRegistryForTheProcess) {
  // A copy of the shelf's KitClass has its class name but another address, so the list clashes
  // with the registered class of that name.
  const KitClass sameName = MigrShelfR33::kitClass();
  const KitClass* const clash[] = {&KitTestNew1::kitClass(), &sameName};
  const std::size_t before = fixtureRecordClasses().size();
  // The whole list is refused: KitTestNew1, listed first, is not added either, and the name still
  // finds the original class.
  EXPECT_FALSE(fixtureAddRecordClasses(clash, 2));
  EXPECT_EQ(before, fixtureRecordClasses().size());
  EXPECT_EQ(&MigrShelfR33::kitClass(), fixtureFindClass("MigrShelfR33"));

  // Adding the test classes again after they are present also succeeds.
  for (int round = 0; round < 2; ++round)
    EXPECT_TRUE(fixtureAddRecordClasses(kitTestRecordClasses, kitTestNbrRecordClasses));
  const std::vector<const KitClass*> classes = fixtureRecordClasses();
  ASSERT_LE(kitTestNbrRecordClasses, classes.size());
  // The test classes must be the last entries of the registry, after the rules' classes.
  EXPECT_TRUE(std::equal(kitTestRecordClasses, kitTestRecordClasses + kitTestNbrRecordClasses,
                         classes.end() - static_cast<std::ptrdiff_t>(kitTestNbrRecordClasses)));
  EXPECT_EQ(&KitTestNew1::kitClass(), fixtureFindClass("KitTestNew1"));

  // Only count and added are given, so delta keeps the class's -3.
  ASSERT_EQ("", make("container version=A3.300\ntable KitTestNew1\nrec count=9 added=4\n", "fx"));
  d_Database db;
  dbt::openDb(db, "fx", d_Database::readOnly);
  {
    d_Extent<KitTestNew1> extent(&db);
    d_Ref<KitTestNew1> r = extent.getFirst();
    ASSERT_TRUE(r.isValid());
    EXPECT_EQ(9u, r->get_count());
    EXPECT_EQ(4u, r->get_added());
    EXPECT_EQ(-3, r->get_delta());
  }
  db.close();
}

// A library that publishes its record classes from its own folder (here a
// test-only one) joins the fixture's classes after those published before it,
// and its tables are written like any other: nothing in tools/ names it.
TEST_F(FixtureKit, PublishedClassesOfAnyRulesLibraryJoinTheRegistry) {
  const std::vector<const KitClass*> classes = fixtureRecordClasses();
  // The sample library's class must be in the registry and come after MigrMGSLMGIExtTbl35V.
  const auto sample = std::find(classes.begin(), classes.end(), &MigrSampleTbl10V::kitClass());
  ASSERT_NE(classes.end(), sample);
  EXPECT_LT(std::find(classes.begin(), classes.end(), &MigrMGSLMGIExtTbl35V::kitClass()), sample);
  EXPECT_EQ(&MigrSampleTbl10V::kitClass(), fixtureFindClass("MigrSampleTbl10V"));

  // The description names the stored field smplId, the schema's name, while the class reads it
  // through get_sampleId.
  ASSERT_EQ("", make("container version=A3.300\ntable MigrSampleTbl10V\nrec smplId=7 label=\"seven\"\n", "fx"));
  d_Database db;
  dbt::openDb(db, "fx", d_Database::readOnly);
  {
    d_Extent<MigrSampleTbl10V> extent(&db);
    d_Ref<MigrSampleTbl10V> r = extent.getFirst();
    ASSERT_TRUE(r.isValid());
    EXPECT_EQ(7u, r->get_sampleId());
    EXPECT_STREQ("seven", r->get_label());
  }
  db.close();
}

namespace {

// A class of maximum 0 takes records up to the database's limit, not none;
// a protected class's table lands in dmprot/ and loads through its class.
TEST_F(FixtureKit, ClassOfMaximumZeroTakesRecordsUpToTheDatabaseLimit) {
  // Makes sure the test classes are known here; adding them when they are already present still
  // returns true.
  ASSERT_TRUE(fixtureAddRecordClasses(kitTestRecordClasses, kitTestNbrRecordClasses));
  // "recs 40" adds 40 records and the rec line one more, 41 in all, though the class's maximum is
  // 0. The table goes to dmprot/ only.
  ASSERT_EQ("", make("container version=A4.100\ntable KitTestProt\nrecs 40\nrec ident=\"NODE-ABC\"\n", "fx"));
  EXPECT_FALSE(dbt::fileExists("fx/dm/KITPROT"));
  EXPECT_EQ(0u, rt::tableHeader(dbt::readFile("fx/dmprot/KITPROT")).max);
  {
    d_Database db;
    dbt::openDb(db, "fx", d_Database::readOnly);
    d_Extent<KitTestProt> extent(&db);
    EXPECT_EQ(41u, extent.cardinality());
    db.close();
  }
  const std::string limit = std::to_string(E_DM_MAX_REC_LEGACY_TABLE_ID);
  EXPECT_EQ("2 s.desc:4: record beyond the maximum " + limit + " of KITPROT",
            make("container version=A4.100\ntable KitTestProt\nrecs " + limit + "\nrec\n", "fy"));
}

}  // namespace
