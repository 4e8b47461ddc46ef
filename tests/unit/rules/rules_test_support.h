// What the rule tests share: containers written by the fixture library from
// their tables' description lines, and a table file's header read back.
#ifndef KELDO_TESTS_UNIT_RULES_RULES_TEST_SUPPORT_H
#define KELDO_TESTS_UNIT_RULES_RULES_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "datamngt/api/Database.h"
#include "migrator/MigrCdeTags.h"
#include "migrator/MigrConfig.h"
#include "migrator/MigrItf.h"
#include "datamngt/api/Extent.h"
#include "db_test_database.h"
#include "db_test_support.h"
#include "platform/fsapi/File.h"
#include "platform/log/LogStream.h"
#include "tools/fixturekit/FixtureRegistry.h"
#include "tools/fixturekit/FixtureWriter.h"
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
// of its own named out.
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
  return dbt::readFile(out + "/dm/" + table);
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

 private:
  void openLog() {
    FsDirectory::chdir("/");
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

// An interface that records every registration instead of the migrator.
struct Registration {
  std::string domain;
  MigrCode* step;
  std::string from, to;
};

class RecordingItf : public MigrItf {
 public:
  void registerApplication(const char* domainName, MigrCode* step, const char* from, const char* to) override {
    calls.push_back(Registration{domainName, step, from, to});
  }
  void registerForKeldoNotification(MigrDbNotification*) override {}
  void getTargetDatabaseVersion(char* out) override { out[0] = '\0'; }
  void getInitialDatabaseVersion(char* out) override { out[0] = '\0'; }

  std::vector<Registration> calls;
};

}  // namespace rt

#endif
