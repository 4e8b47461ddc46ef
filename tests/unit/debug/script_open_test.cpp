// The opening of the scripts "loaddml" and "loadsql" read: regular files
// only (a link to one included), every refusal naming the file and why,
// and no open that could block (a pipe without writer).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "db_test_support.h"
#include "debug/dml/DmScript.h"
#include "platform/fsapi/File.h"
#include "platform/trace/OstreamSinks.h"

namespace {

TEST(DmScript, RegularFilesOnly) {
  dbt::TempDir dir;
  dbt::writeFile("s.sql", "SELECT * FROM T;\n");
  ASSERT_EQ(::symlink("s.sql", "link.sql"), 0);
  ASSERT_EQ(::symlink("nowhere", "dangling.sql"), 0);
  ASSERT_EQ(::mkdir("d", 0777), 0);
  ASSERT_EQ(::mkfifo("fifo", 0666), 0);
  const struct {
    const char* name;
    std::string reason;
  } cases[] = {
      {"s.sql", ""},
      {"link.sql", ""},
      {"d", "not a regular file"},
      {"fifo", "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {"/dev/null", "not a regular file"},
      {"nosuch.sql", "No such file or directory"},
      {"dangling.sql", "No such file or directory"},
      {"s.sql/x", "Not a directory"},
  };
  for (const auto& c : cases) EXPECT_EQ(dm_scriptRefusal(c.name), c.reason) << c.name;
}

TEST(DmScript, OpenReportsTheFileAndTheReason) {
  dbt::TempDir dir;
  dbt::writeFile("s.dml", "dm_sync;\n");
  ASSERT_EQ(::mkfifo("fifo", 0666), 0);
  DebugStream os;
  FsFile file;
  dbt::clearConsole();
  EXPECT_TRUE(dm_openScript(file, "s.dml", os));
  EXPECT_TRUE(file.isOpen());
  file.close();
  EXPECT_EQ(dbt::console(), "");
  EXPECT_FALSE(dm_openScript(file, "fifo", os));
  EXPECT_FALSE(dm_openScript(file, "nosuch.dml", os));
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(dbt::console(),
            "Unable to open the file :fifo: not a regular file\n\r"
            "Unable to open the file :nosuch.dml: No such file or directory\n\r");
}

}  // namespace
