// The debug mode's preparation of its base directory.
#include <gtest/gtest.h>

#include <string>

#include "db_test_support.h"
#include "migrator/MigrTrcDbg.h"
#include "platform/fsapi/File.h"

namespace {

// Scans every report captured since dbt::captureReports and is true only when one matches all five
// fields exactly, so the same text under another line or user does not count.
bool reportedAt(int line, const std::string& text) {
  for (const dbt::Report& r : dbt::reports()) {
    if (r.type == 0x1000B && r.cls == 2 && r.user == "migr" && r.line == line && r.info == text) return true;
  }
  return false;
}

// Creating a base directory that already exists must fail with a report, and the later cleanup
// must leave that directory alone, which the file keep proves.
TEST(TrcDbg, AnExistingBaseDirectoryIsLeftAlone) {
  dbt::captureReports();
  dbt::TempDir dir;
  EXPECT_TRUE(FsDirectory::makeDir("baseDir_k"));
  dbt::writeFile("baseDir_k/keep", "k");
  {
    // The inner scope ends debugMode before the checks, so its destructor has run by the time the
    // reports are read.
    MigrTrcDbg debugMode("k");
    debugMode.configure("none.tar", "EMPTY");
  }
  // The node's text, then the directory and the host's reason.
  EXPECT_TRUE(reportedAt(217, "Unable to create the \"base\" directory\nbaseDir_k: File exists"));
  cleanupBeseDir();
  EXPECT_EQ(dbt::readFile("baseDir_k/keep"), "k");
  dbt::stopCapture();
}

// Here the run itself makes the base directory; configuring still fails on the unreadable tar, yet
// the directory stays until cleanupBeseDir removes it.
TEST(TrcDbg, ABaseDirectoryOfTheRunIsRemoved) {
  dbt::captureReports();
  dbt::TempDir dir;
  {
    MigrTrcDbg debugMode("m");
    debugMode.configure("none.tar", "EMPTY");
  }
  EXPECT_TRUE(reportedAt(225, "Input Tarfile is corrupted, not able to untar.\nnone.tar: not a readable file"));
  EXPECT_TRUE(dbt::fileExists("baseDir_m"));
  cleanupBeseDir();
  EXPECT_FALSE(dbt::fileExists("baseDir_m"));
  dbt::stopCapture();
}

}  // namespace
