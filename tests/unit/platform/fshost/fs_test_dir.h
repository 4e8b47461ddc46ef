// Each file test runs in a fresh temporary directory with umask 022, on a
// started file system whose records are reset: the files an earlier test had
// the back-end link are gone with its directory, and a file of this test that
// the host gives one of their numbers again is not taken for one of them.
#ifndef KELDO_TESTS_UNIT_PLATFORM_FSHOST_FS_TEST_DIR_H
#define KELDO_TESTS_UNIT_PLATFORM_FSHOST_FS_TEST_DIR_H

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/fshost/fs_host.h"
#include "platform/fshost/fs_links.h"
#include "test_files.h"

class FsTestDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testsupport::makeScratchDir("fslayer_");
    ASSERT_FALSE(dir_.empty());
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    oldMask_ = umask(022);
    FSinit();
    FProcContainer::initFProc();
    fsForgetLinkedFiles();
  }
  void TearDown() override {
    umask(oldMask_);
    std::filesystem::current_path(old_);
    testsupport::removeScratchDir(dir_);
  }

  static void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
  }
  static mode_t modeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
  }

  std::string dir_;
  std::filesystem::path old_;
  mode_t oldMask_ = 0;
};

#endif
