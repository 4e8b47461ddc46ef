// What the rule tests share: containers written by the fixture library from
// their tables' description lines, and a table file's header read back.
#ifndef KELDO_TESTS_UNIT_RULES_RULES_TEST_SUPPORT_H
#define KELDO_TESTS_UNIT_RULES_RULES_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <typeinfo>
#include <vector>

#include "datamngt/api/Database.h"
#include "migrator/MigrCdeTags.h"
#include "migrator/MigrCode.h"
#include "migrator/MigrConfig.h"
#include "migrator/MigrItf.h"
#include "datamngt/api/Extent.h"
#include "db_test_database.h"
#include "db_test_support.h"
#include "platform/fsapi/File.h"
#include "platform/log/LogStream.h"
#include "tools/fixturekit/FixtureRegistry.h"
#include "tools/fixturekit/FixtureWriter.h"
#include "unit/rules/recording_itf.h"
#include "unit/rules/common/kit_test_records.h"

namespace rt {

struct TableHeader {
  std::uint32_t max, reclen, first;
};

// The header of a table file (big-endian words: first at 4, reclen at 32,
// max at 36).
inline TableHeader tableHeader(const std::string& file) {
  auto word = [&file](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(file.at(at + i));
    return v;
  };
  return TableHeader{word(36), word(32), word(4)};
}

// Writes the container directory out holding the tables the lines describe
// ("table" and "rec" lines); empty when done, else the reason.
inline std::string makeContainer(const std::string& tables, const std::string& out) {
  std::string error;
  const FixtureStatus status = fixtureMake("container version=A3.300\n" + tables, out + ".desc", out, error);
  return status == fixtureDone ? std::string() : error;
}

// The file of T's table as T's own extent creates it, empty, in a container
// of its own named out (in dmprot/ for a protected table).
template <class T>
std::string ownTableFile(const std::string& out) {
  if (!makeContainer("", out).empty()) return std::string();
  std::string table;
  {
    d_Database db;
    dbt::openDb(db, out, d_Database::readWrite);
    d_Extent<T> extent(&db);
    extent.makeTableIfNotExisting();
    table = extent.getName();
    db.close();
  }
  T record;
  const bool prot = record.getClassDescription(&record).getPersistencyLevel() == E_DM_DISK_PROT;
  return dbt::readFile(out + (prot ? "/dmprot/" : "/dm/") + table);
}

// -1 when T's table is absent (or its layout differs), else its records.
template <class T>
int tableState(d_Database& db) {
  d_Extent<T> extent(&db);
  bool diff = false;
  if (!extent.isClassSchemaPresent(diff)) return -1;
  return static_cast<int>(extent.cardinality());
}

// What every rule test stands on: a scratch working directory (the file API
// at its root), the test-only classes known to the fixture, the run's log
// open so that the trace can be read back.
class RulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fixtureAddRecordClasses(kitTestRecordClasses, kitTestNbrRecordClasses));
    openLog();
  }
  void TearDown() override {
    MigrConfig::deleteFileInstance();
    LogStream::close();
  }
  // A fresh directory and log for the next case of a table of cases.
  void freshCase() {
    LogStream::close();
    caseDir_m.reset();
    caseDir_m = std::make_unique<dbt::TempDir>();
    openLog();
  }
  static std::string trace() { return dbt::readFile("trc.log"); }
  // Whether no test ran before this one in the process (ctest runs each test
  // alone; a whole run of the program, shuffled, in any order): what is made
  // once per process is made in this test only then.
  static bool firstInProcess() {
    const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
    return run.successful_test_count() + run.failed_test_count() + run.skipped_test_count() == 0;
  }

 private:
  void openLog() {
    EXPECT_TRUE(FsDirectory::chdir("/"));
    ASSERT_EQ(0, LogStream::init("run.log", true));
  }

  dbt::TempDir dir_m;
  std::unique_ptr<dbt::TempDir> caseDir_m;
};

// The configuration the keyword reader gives the rules: an empty path block
// and the lines. Read afresh on next use.
inline void configure(const std::string& lines) {
  dbt::writeFile("site.cfg", "START_PATH_CFG\nEND_PATH_CFG\n" + lines);
  MigrConfig::setConfigFielName("site.cfg");
  MigrConfig::deleteFileInstance();
}

// The media-gateway profile "cde/<tag>0001.cde" holding text, named by the
// configuration; null: a configuration without the profile directory.
inline void useMediaGatewayProfile(const char* text) {
  configure(text == nullptr ? "" : "CDE_FILE_PATH cde\n");
  if (text == nullptr) return;
  std::filesystem::create_directories("cde");
  dbt::writeFile(std::string("cde/") + cdeMediaGatewayTag + "0001.cde", text);
}

// A table file but its first word, the table's id, which depends on the
// tables made before it.
inline std::string withoutTableId(const std::string& file) { return file.size() < 4 ? file : file.substr(4); }

struct FieldValue {
  std::string field;
  std::string value;  // as the line writes it: a number, or a quoted text
};

inline std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// A "rec" line of the fields, each change replacing the value of its field
// or, for a field not given, added after them.
inline std::string recLine(std::vector<FieldValue> fields, const std::vector<FieldValue>& changes = {}) {
  for (const FieldValue& change : changes) {
    bool replaced = false;
    for (FieldValue& f : fields)
      if (f.field == change.field) {
        f.value = change.value;
        replaced = true;
      }
    if (!replaced) fields.push_back(change);
  }
  std::string line = "rec";
  for (const FieldValue& f : fields) line += " " + f.field + "=" + f.value;
  return line + "\n";
}

// One expected registration: the edge and the class of the step object.
struct RegistrationRow {
  const char* from;
  const char* to;
  bool (*stepIs)(MigrCode*);
};
template <class Step>
bool isStep(MigrCode* step) {
  return step != nullptr && typeid(*step) == typeid(Step);
}

// Runs a domain's init against a recording interface: its calls must be the
// rows in order, all for the domain. The number of distinct step objects
// registered (the interface frees them).
inline std::size_t expectRegistrations(void (*init)(), const char* domain, std::span<const RegistrationRow> rows) {
  const std::unique_ptr<RecordingItf> recorded = registrations(init);
  const std::vector<Registration>& calls = recorded->calls;
  std::set<MigrCode*> objects;
  for (const Registration& r : calls) objects.insert(r.step);
  EXPECT_EQ(rows.size(), calls.size());
  for (std::size_t i = 0; i < calls.size() && i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].from);
    const Registration& r = calls[i];
    EXPECT_EQ(domain, r.domain);
    EXPECT_EQ(rows[i].from, r.from);
    EXPECT_EQ(rows[i].to, r.to);
    EXPECT_TRUE(rows[i].stepIs(r.step));
  }
  return objects.size();
}

// A class's table header as the node's tables carry it, and the class's own
// file for it (ownTableFile<Class>).
struct HeaderCase {
  const char* className;
  const char* table;
  std::uint32_t max, reclen, first;
  std::string (*own)(const std::string&);
};

// Each class's table, written by the fixture library (the n-th class of a
// table into container "c<n>"), has the header and is the file the class
// itself creates.
template <std::size_t N>
void expectTableHeaders(const HeaderCase (&cases)[N]) {
  std::map<std::string, int> seen;
  std::map<std::string, std::string> containers;
  std::vector<std::string> containerOf;
  for (const HeaderCase& c : cases) {
    containerOf.push_back("c" + std::to_string(seen[c.table]++));
    containers[containerOf.back()] += std::string("table ") + c.className + "\n";
  }
  for (const auto& c : containers) ASSERT_EQ("", makeContainer(c.second, c.first));
  for (std::size_t i = 0; i < N; ++i) {
    const HeaderCase& c = cases[i];
    SCOPED_TRACE(c.className);
    const std::string path = containerOf[i] + "/dm/" + c.table;
    ASSERT_TRUE(dbt::fileExists(path));
    const std::string file = dbt::readFile(path);
    const TableHeader header = tableHeader(file);
    EXPECT_EQ(c.first, header.first);
    EXPECT_EQ(c.reclen, header.reclen);
    EXPECT_EQ(c.max, header.max);
    EXPECT_EQ(withoutTableId(file), withoutTableId(c.own(std::string("own_") + c.className)));
  }
}

}  // namespace rt

#endif
