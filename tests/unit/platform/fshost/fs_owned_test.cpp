#include "platform/fshost/fs_owned.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fs_test_dir.h"

namespace {

using Owned = FsTestDir;

// A file or directory recorded goes only while its name still stands for
// it: one put at the name since stays, and the one recorded goes under any
// name it has now.
TEST_F(Owned, RemovesOnlyWhatStillStandsForTheRecord) {
  struct Case {
    const char* what;
    bool directory;
  };
  for (const Case& c : {Case{"a file", false}, Case{"a directory", true}}) {
    SCOPED_TRACE(c.what);
    const auto make = [&c](const char* name) { return c.directory ? mkdir(name, 0777) : (writeFile(name, "x"), 0); };
    ASSERT_EQ(make("n"), 0);
    FsMadeId made;
    ASSERT_EQ(fsNodeMadeId("n", made), 1);
    EXPECT_TRUE(made.known());
    ASSERT_EQ(rename("n", "moved"), 0);
    ASSERT_EQ(make("n"), 0);
    EXPECT_EQ(fsRemoveIfSame("n", made, c.directory), FS_ESTALE);
    EXPECT_TRUE(exists("n"));
    EXPECT_EQ(fsRemoveIfSame("moved", made, c.directory), 1);
    EXPECT_FALSE(exists("moved"));
    EXPECT_EQ(fsRemoveIfSame("moved", made, c.directory), -2);
    std::filesystem::remove_all("n");
  }
}

// A link at the name is what stands there, never what it names.
TEST_F(Owned, ALinkIsKnownAsItself) {
  writeFile("f", "x");
  ASSERT_EQ(symlink("f", "l"), 0);
  FsMadeId file;
  FsMadeId link;
  ASSERT_EQ(fsNodeMadeId("f", file), 1);
  ASSERT_EQ(fsNodeMadeId("l", link), 1);
  EXPECT_FALSE(file == link);
  EXPECT_EQ(fsRemoveIfSame("l", file, false), FS_ESTALE);
  EXPECT_EQ(fsRemoveIfSame("l", link, false), 1);
  EXPECT_TRUE(exists("f"));
  FsMadeId none;
  EXPECT_EQ(fsNodeMadeId("l", none), -2);
}

}  // namespace
