// The liveness probe another run makes of a zone file, and the one removal of
// a run's own zone file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

#include "platform/zonefile/zone_file.h"
#include "test_files.h"
#include "unprivileged.h"

namespace {

constexpr std::size_t zoneLength = 4096;

// Each case in a fresh working directory.
class ZoneFile : public ::testing::Test {
 protected:
  void TearDown() override { zone_file_remove(); }
  static bool exists(const char* name) { return testsupport::fileExists(name); }
  static int map(const char* name) {
    unsigned char* base = nullptr;
    return zone_file_map(name, zoneLength, &base);
  }

 private:
  testsupport::ScratchDir scratch_;
};

// Only a regular file of that very name that no run holds is a dead run's
// leftover: a link (to a free file too), anything else and a held file are
// not; what the probe cannot open to tell is not either, and says why.
TEST_F(ZoneFile, ProbeCountsOnlyAFreeRegularFileAsLeft) {
  std::ofstream("target") << "t";
  std::ofstream("prozone_free") << "f";
  ASSERT_EQ(0, symlink("target", "prozone_link"));
  ASSERT_EQ(0, symlink("nowhere", "prozone_dangling"));
  ASSERT_EQ(0, mkfifo("prozone_fifo", 0600));
  ASSERT_EQ(0, mkdir("prozone_dir", 0700));
  ASSERT_EQ(0, map("prozone_run"));
  std::ofstream("prozone_closed") << "c";
  ASSERT_EQ(0, chmod("prozone_closed", 0));
  const struct {
    const char* name;
    int left;
  } cases[] = {{"prozone_link", 0},    {"prozone_dangling", 0}, {"prozone_run", 0},  {"prozone_missing", 0},
               {"prozone_free", 1},    {"prozone_fifo", 0},     {"prozone_dir", 0},  {"prozone_closed", -EACCES}};
  EXPECT_TRUE(testsupport::runUnprivileged([&cases] {
    for (const auto& c : cases) EXPECT_EQ(c.left, zone_file_is_left(c.name)) << c.name;
  }));
}

int probe_g = -1;
void probeLetsGo() {
  close(probe_g);
  probe_g = -1;
}

// A start that meets the momentary lock of another run's probe waits it out
// instead of failing; a file a live run holds still fails the start.
TEST_F(ZoneFile, ProbeNeverMakesTheHolderFail) {
  std::ofstream("prozone_x") << "left by a dead run";
  probe_g = open("prozone_x", O_RDONLY);
  ASSERT_EQ(0, flock(probe_g, LOCK_EX | LOCK_NB));  // as the probe holds it while it judges
  void (*const pause)() = zone_file_lock_pause;
  zone_file_lock_pause = probeLetsGo;
  EXPECT_EQ(0, map("prozone_x"));
  zone_file_lock_pause = pause;
  EXPECT_EQ(-1, probe_g) << "the start did not wait";
  const int other = open("prozone_x", O_RDONLY);
  EXPECT_NE(0, flock(other, LOCK_EX | LOCK_NB)) << "the start does not hold the file";
  close(other);
  std::ofstream("prozone_live") << "a live run's";
  const int live = open("prozone_live", O_RDONLY);
  ASSERT_EQ(0, flock(live, LOCK_EX));
  EXPECT_EQ(EWOULDBLOCK, map("prozone_live"));
  close(live);
}

// The removal takes the run's own file, wherever the working directory has
// gone since, and leaves a file that took its name.
TEST_F(ZoneFile, RemovalTakesOnlyTheFileTheRunMade) {
  ASSERT_EQ(0, map("prozone_own"));
  ASSERT_EQ(0, mkdir("elsewhere", 0700));
  ASSERT_EQ(0, chdir("elsewhere"));
  zone_file_remove();
  ASSERT_EQ(0, chdir(".."));
  EXPECT_FALSE(exists("prozone_own"));
  ASSERT_EQ(0, map("prozone_own"));
  ASSERT_EQ(0, std::rename("prozone_own", "moved"));
  std::ofstream("prozone_own") << "someone else's";
  zone_file_remove();
  EXPECT_TRUE(exists("prozone_own"));
  EXPECT_TRUE(exists("moved"));
}

}  // namespace
