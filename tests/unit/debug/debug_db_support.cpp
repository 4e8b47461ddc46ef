#include "debug_db_support.h"

#include <gtest/gtest.h>

#include "datamngt/api/Database.h"
#include "db_test_database.h"
#include "debug/DmTrDe.h"
#include "platform/fsapi/File.h"
#include "platform/log/MigrDbgDispatch.h"

namespace dbg {

namespace {

// The debug set is built on the first database object of the process: the
// process's own is made before any test runs, as a test may make one of its
// own (the debug mode's, trcdbg_test.cpp) that goes at the test's end.
class ProcessDatabaseFirst : public testing::EmptyTestEventListener {
  void OnTestProgramStart(const testing::UnitTest&) override { static_cast<void>(d_Database::instance()); }
};

// Before the process's database object exists, so it builds the set.
const bool hooksInstalled =
    (dm_installDebugSet(), testing::UnitTest::GetInstance()->listeners().Append(new ProcessDatabaseFirst), true);

}  // namespace

const char* const createT =
    "dm_create_table (TableName=T, MaxNbrRecords=100, Persistency=disk, (FieldName=a, FieldType=UNSIGNED_INT, "
    "FieldLength=4, FieldInit=1), (FieldName=s, FieldType=STRING, FieldLength=8));";

void DebugDb::SetUp() {
  ASSERT_TRUE(hooksInstalled);
  dbt::captureReports();
  dir_m = std::make_unique<dbt::TempDir>();
  EXPECT_TRUE(FsDirectory::makeDir("c"));
  dbt::openDb(*d_Database::instance(), "c", d_Database::readWrite);
  ASSERT_NE(CDmTrDe::instance(), nullptr);
  dbt::clearConsole();
}

void DebugDb::TearDown() {
  d_Database::instance()->close();
  dir_m.reset();
  dbt::stopCapture();
}

std::string DebugDb::dm(const std::string& line) {
  std::string text = line;
  std::string word;
  MigrDbgDispatch::getSubstrings(text.c_str(), word, 0);
  int index = 1;
  dbt::clearConsole();
  EXPECT_EQ(CDmTrDe::instance()->executeCmd(&text[0], &index, &word[0]), 1u);
  return dbt::console();
}

std::string DebugDb::dml(const std::string& statements) {
  std::string out = dm(statements);
  if (out.size() >= 2 && out.compare(out.size() - 2, 2, "\n\r") == 0) out.resize(out.size() - 2);
  return out;
}

std::string DebugDb::loadFile(const std::string& text) {
  dbt::writeFile("load.dml", text);
  return dml("loaddml load.dml");
}

CController& DebugDb::engine() { return *d_Database::instance()->getEngine(); }

std::string DebugDb::rows(const std::string& table) {
  const std::string all = dm("pt " + table);
  std::string out;
  std::size_t from = 0;
  while (from < all.size()) {
    std::size_t end = all.find("\n\r", from);
    if (end == std::string::npos) end = all.size();
    const std::string line = all.substr(from, end - from);
    if (line.compare(0, 6, "__oi__") != 0 && line.compare(0, 6, "__sc__") != 0) out += line + "|";
    from = end + 2;
  }
  return out;
}

}  // namespace dbg
