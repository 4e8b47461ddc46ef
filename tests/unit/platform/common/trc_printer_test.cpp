#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/common/trc_printer.h"
#include "test_files.h"

namespace {

std::string readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The printer writes into the working directory; each case runs in a fresh one.
class TrcPrinter : public ::testing::Test {
 protected:
  testsupport::ScratchDir dir_;
};

TEST_F(TrcPrinter, OffWritesNothing) {
  trc_init(false);
  EXPECT_EQ(trc_printf(7, "hello %d\n", 1), 0);
  EXPECT_EQ(trc_def_printf("x"), 0);
  EXPECT_FALSE(trc_is_on());
  std::FILE* f = std::fopen("trc.log", "r");
  EXPECT_EQ(f, nullptr);
  if (f) std::fclose(f);
}

TEST_F(TrcPrinter, OnWritesEachTextAtOnceAndCutsLongOnes) {
  testsupport::traceToFile();
  trc_init(true);
  ASSERT_TRUE(trc_is_on());
  trc_printf(3, "a=%d ", 5);
  trc_def_printf("%s\n", "b");
  EXPECT_EQ(readFile("trc.log"), "a=5 b\n");  // flushed without closing
  std::string longText(5000, 'x');
  trc_def_printf("%s", longText.c_str());
  EXPECT_EQ(readFile("trc.log").size(), 6u + 2047u);
  trc_init(false);
}

// A "trc.log" that cannot be made ends nothing here: the caller learns it
// and why, and the printer stays quiet.
TEST_F(TrcPrinter, ATraceFileThatCannotBeMadeIsReported) {
  ASSERT_EQ(mkdir("trc.log", 0777), 0);
  testsupport::traceToFile();
  EXPECT_FALSE(trc_init(true));
  EXPECT_EQ(trc_failure(), -EISDIR);
  EXPECT_FALSE(trc_is_on());
  EXPECT_EQ(trc_def_printf("lost\n"), 0);
  EXPECT_TRUE(trc_init(false));
  EXPECT_EQ(trc_failure(), 0);
  rmdir("trc.log");
}

// The opener the run installs decides; a line the host refuses is kept as
// the failure. The full device is the test's own.
TEST_F(TrcPrinter, TheInstalledOpenerAndALostLine) {
  if (!testsupport::makeDevice("full", 1, 7)) GTEST_SKIP() << "a device of the test's own needs the superuser";
  trc_set_opener([](const char*, bool append, int* error) {
    *error = 0;
    return std::fopen("full", append ? "a" : "w");
  });
  ASSERT_TRUE(trc_init(true));
  EXPECT_EQ(trc_failure(), 0);
  trc_def_printf("%s\n", "lost");
  EXPECT_EQ(trc_failure(), -ENOSPC);
  trc_set_opener(nullptr);
  EXPECT_TRUE(trc_init(false));
}

// This layer makes no name on the host itself: without an opener there is no
// trace file, and the caller learns so.
TEST_F(TrcPrinter, WithoutAnOpenerNothingIsMade) {
  trc_set_opener(nullptr);
  EXPECT_FALSE(trc_init(true));
  EXPECT_EQ(trc_failure(), -ENOSYS);
  EXPECT_FALSE(trc_is_on());
  std::FILE* f = std::fopen("trc.log", "r");
  EXPECT_EQ(f, nullptr);
  if (f) std::fclose(f);
  EXPECT_TRUE(trc_init(false));
}

}  // namespace
