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

// Each name opens, or is refused with the line that names it and the reason
// (the machine's devices are only read).
TEST(DmScript, RegularFilesOnlyAndEachRefusalNamesItsReason) {
  dbt::TempDir dir;
  dbt::writeFile("s.sql", "SELECT * FROM T;\n");
  ASSERT_EQ(::symlink("s.sql", "link.sql"), 0);
  ASSERT_EQ(::symlink("nowhere", "dangling.sql"), 0);
  ASSERT_EQ(::mkdir("d", 0777), 0);
  ASSERT_EQ(::mkfifo("fifo", 0666), 0);
  const struct {
    const char* name;
    std::string reason;  // empty: it opens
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
  DebugStream os;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FsFile file;
    dbt::clearConsole();
    EXPECT_EQ(dm_openScript(file, c.name, os), c.reason.empty());
    EXPECT_EQ(file.isOpen(), c.reason.empty());
    EXPECT_EQ(dbt::console(),
              c.reason.empty() ? "" : std::string("Unable to open the file :") + c.name + ": " + c.reason + "\n\r");
  }
}

}  // namespace
