// The backup zone of the protected tables in its disk variant ("dmbu/"):
// backup, the unchanged and changed cases, restores with the retry counter,
// damaged zones, the limits and disabled disk writing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "datamngt/core/Backup.h"
#include "datamngt/core/Controller.h"
#include "datamngt/error/DmTrace.h"
#include "db_test_support.h"
#include "platform/fshost/fs_target.h"
#include "platform/trace/OstreamSinks.h"

namespace {

// Two protected tables, each with one record, so the zone has two files of known content to hold.
const char twoTables[] =
    "table A dir=dmprot id=0x0800 level=2\nfield a ulong 4\nrecord 0 a=1\nend\n"
    "table B dir=dmprot id=0x0801 level=2\nfield s string 6\nrecord 1 s=\"hello\"\nend\n";
// A protected table too large for the zone.
const char bigTable[] = "table BIG dir=dmprot id=0x0802 level=2 max=0\nfield a ulong 4\nslots 6000\nend\n";

class Backup : public ::testing::Test {
 protected:
  void SetUp() override {
    dbt::captureReports();
    dbt::makeFixture(twoTables, container);
  }
  // start() points the global trace at this fixture's buffer, which is destroyed with the fixture,
  // so the default stream is put back first.
  void TearDown() override {
    dm_trc_g = &dm_trcStream_g;
    dbt::stopCapture();
  }
  // The engine on the container and the zone set up, the trace caught.
  void start(dbt::Engine& engine) {
    // The trace is redirected before init, so init's own messages, such as the missing-dmbu
    // notice, land in the buffer.
    dm_trc_g = &trace;
    // No writer or reader is passed here; the refusal test later calls init again with both given.
    backup.init(&engine.controller(), nullptr, nullptr);
  }
  // The trace since the last clearTrace.
  std::string traced() { return std::string(trace.text()).substr(mark); }
  void clearTrace() { mark = std::strlen(trace.text()); }
  std::string prot(const char* name) const { return dbt::readFile(container + "/dmprot/" + name); }
  // The retry flag file as hex, for example "7f" after the first restore.
  std::string retry() const { return dbt::hex(dbt::readFile("dmbu/retry.flag")); }
  void removeProtected() const {
    std::remove((container + "/dmprot/A").c_str());
    std::remove((container + "/dmprot/B").c_str());
  }

  dbt::TempDir dir;
  std::string container = dir.path() + "/c";
  CBackup backup;
  char traceBuffer[16384] = {};
  StringStream trace{traceBuffer, sizeof traceBuffer};
  std::size_t mark = 0;
};

// Without a dmbu directory, neither backup nor restore touches the disk: no zone is created and
// the removed table A stays gone.
TEST_F(Backup, WithoutDmbuNothingIsOffered) {
  dbt::Engine engine(container);
  start(engine);
  EXPECT_NE(traced().find("Dir dmbu/does not exist then no backup functionnality offered"), std::string::npos)
      << traced();
  backup.backup();
  std::remove((container + "/dmprot/A").c_str());
  backup.restore();
  EXPECT_FALSE(dbt::fileExists("dmbu"));
  EXPECT_FALSE(dbt::fileExists(container + "/dmprot/A"));
}

// A zone holds a marker byte (99 once a backup is stored), a sum byte, 128 16-bit file sizes in
// bytes 2 to 257, and then the file bytes from 258 in listing order, so it is 258 + |A| + |B|
// bytes long.
TEST_F(Backup, StoresTheFilesInListingOrder) {
  ASSERT_EQ(mkdir("dmbu", 0777), 0);
  dbt::Engine engine(container);
  start(engine);
  backup.backup();
  const std::string a = prot("A");
  const std::string b = prot("B");
  const std::string zone = dbt::readFile("dmbu/backup.data");
  ASSERT_EQ(zone.size(), 258 + a.size() + b.size());
  EXPECT_EQ(static_cast<unsigned char>(zone[0]), 99);
  std::uint16_t sizes[128] = {};
  std::memcpy(sizes, zone.data() + 2, sizeof sizes);
  EXPECT_EQ(sizes[0], a.size());
  EXPECT_EQ(sizes[1], b.size());
  EXPECT_EQ(sizes[2], 0);
  EXPECT_EQ(zone.substr(258), a + b);
  // The sum covers byte 2 to the end and wraps in an unsigned char, so byte 1 holds its low 8
  // bits.
  unsigned char sum = 0;
  for (std::size_t i = 2; i < zone.size(); ++i) sum = static_cast<unsigned char>(sum + zone[i]);
  EXPECT_EQ(static_cast<unsigned char>(zone[1]), sum);
  EXPECT_NE(traced().find(":protected data changed, store in backup zone"), std::string::npos) << traced();

  // A second backup of unchanged data is refused by the trace and leaves the zone byte for byte
  // the same.
  clearTrace();
  backup.backup();
  EXPECT_NE(traced().find(":backup already there, no backup done"), std::string::npos) << traced();
  EXPECT_EQ(dbt::readFile("dmbu/backup.data"), zone);

  // Changing A's record makes the next backup store the new A in A's place at byte 258.
  dbt::makeFixture("table A dir=dmprot id=0x0800 level=2\nfield a ulong 4\nrecord 0 a=2\nend\n", container);
  clearTrace();
  backup.backup();
  EXPECT_NE(traced().find(":protected data changed, store in backup zone"), std::string::npos) << traced();
  EXPECT_EQ(dbt::readFile("dmbu/backup.data").substr(258, a.size()), prot("A"));
  EXPECT_TRUE(dbt::reportsOfClass(2).empty());
}

// A protected table the host will not show is a fault, never a table left
// out of the backup or one of no bytes: the zone keeps no backup of the rest.
TEST_F(Backup, ATableItCannotLookAtIsAFault) {
  ASSERT_EQ(mkdir("dmbu", 0777), 0);
  dbt::Engine engine(container);
  start(engine);
  int (*const own)(const FsAt&) = fsHostLookFault;
  // The look hook fails only for B, with -EIO; every other file is looked at as usual.
  fsHostLookFault = [](const FsAt& at) { return at.name == "B" || at.path().ends_with("/B") ? -EIO : 0; };
  backup.backup();
  // The hook is put back right after the backup and before any expectation, so a failing check
  // cannot leave it set.
  fsHostLookFault = own;
  EXPECT_EQ(traced().find(":protected data changed, store in backup zone"), std::string::npos) << traced();
  // The zone may be missing or present without the 99 marker; a zone marked as a backup would have
  // left B out.
  const std::string zone = dbt::fileExists("dmbu/backup.data") ? dbt::readFile("dmbu/backup.data") : "";
  EXPECT_TRUE(zone.empty() || static_cast<unsigned char>(zone[0]) != 99) << "a backup without B";
  bool named = false;
  for (const dbt::Report& r : dbt::reports()) named = named || r.info.find("/B: Input/output error") != std::string::npos;
  EXPECT_TRUE(named) << "the host's reason is not named";
}

// The first restore rewrites both files and sets the retry flag to 0x7f; each later restore shifts
// it one bit to the right (0x3f, 0x1f ... 0x00) and still restores A.
TEST_F(Backup, RestoresCountDownThenClear) {
  ASSERT_EQ(mkdir("dmbu", 0777), 0);
  dbt::Engine engine(container);
  start(engine);
  backup.backup();
  const std::string a = prot("A");
  const std::string b = prot("B");
  removeProtected();
  backup.restore();
  EXPECT_NE(traced().find("Successfull recovery from backup zone"), std::string::npos) << traced();
  EXPECT_EQ(prot("A"), a);
  EXPECT_EQ(prot("B"), b);
  EXPECT_EQ(retry(), "7f");
  for (const char* expected : {"3f", "1f", "0f", "07", "03", "01", "00"}) {
    backup.restore();
    EXPECT_EQ(retry(), expected);
    EXPECT_EQ(prot("A"), a);
  }
  // The ninth restore, after the flag reaches 0x00, removes both the zone and the flag, and dmprot
  // is left empty.
  backup.restore();
  EXPECT_FALSE(dbt::fileExists("dmbu/backup.data"));
  EXPECT_FALSE(dbt::fileExists("dmbu/retry.flag"));
  EXPECT_EQ(dbt::listDir(container + "/dmprot"), std::vector<std::string>{});
  EXPECT_TRUE(dbt::reportsOfClass(2).empty());
}

// Two damages are tried: byte 0 set to 0xFF, as a cleared zone has it, and one bit flipped at
// offset 300, past the 258-byte header, which breaks the sum.
TEST_F(Backup, AClearedOrDamagedZoneRestoresNothing) {
  ASSERT_EQ(mkdir("dmbu", 0777), 0);
  dbt::Engine engine(container);
  start(engine);
  backup.backup();
  const std::string zone = dbt::readFile("dmbu/backup.data");
  std::string cleared = zone;
  cleared[0] = '\xff';
  std::string flipped = zone;
  flipped[300] = static_cast<char>(flipped[300] ^ 1);
  for (const std::string& damaged : {cleared, flipped}) {
    dbt::writeFile("dmbu/backup.data", damaged);
    removeProtected();
    clearTrace();
    backup.restore();
    EXPECT_NE(traced().find("Not successfull recovery from backup zone"), std::string::npos) << traced();
    EXPECT_EQ(dbt::listDir(container + "/dmprot"), std::vector<std::string>{});
  }
}

// Each parameter is an unusable name: a parent path, a slash, a tab and an empty string.
class BackupCorruptName : public Backup, public ::testing::WithParamInterface<const char*> {};

TEST_P(BackupCorruptName, EndsTheRunAndCreatesNothing) {
  ASSERT_EQ(mkdir("dmbu", 0777), 0);
  {
    dbt::Engine engine(container);
    start(engine);
    backup.backup();
  }
  std::string zone = dbt::readFile("dmbu/backup.data");
  char name[16] = {};
  // strncpy with one byte less than the buffer keeps the last byte zero, so the 16 bytes always
  // end in a terminator.
  std::strncpy(name, GetParam(), sizeof name - 1);
  // The 16 bytes at offset 16 of the first stored file are overwritten, and the sum is then
  // recomputed so that only the name is wrong.
  std::memcpy(&zone[258 + 16], name, sizeof name);
  unsigned char sum = 0;
  for (std::size_t i = 2; i < zone.size(); ++i) sum = static_cast<unsigned char>(sum + zone[i]);
  zone[1] = static_cast<char>(sum);
  dbt::writeFile("dmbu/backup.data", zone);
  removeProtected();
  // The restore runs in a child because a corrupt zone ends the process, here with status 3 and a
  // class-2 report.
  dbt::ChildResult child = dbt::runChild([&] {
    dbt::Engine engine(container);
    start(engine);
    backup.restore();
  });
  EXPECT_EQ(child.status, 3);
  EXPECT_NE(child.err.find("class 2, user dm, info BE CAREFUL! BACKUP ZONE CORRUPT !!!!!!!!!!!!!"), std::string::npos)
      << child.err;
  EXPECT_FALSE(dbt::fileExists("dmbu/backup.data")) << "the zone is cleared";
  EXPECT_EQ(dbt::listDir(container + "/dmprot"), std::vector<std::string>{});
  // For "../x", no file x may appear in the temp directory, one level above the container.
  EXPECT_FALSE(dbt::fileExists(dir.path() + "/x"));
}

INSTANTIATE_TEST_SUITE_P(Names, BackupCorruptName, ::testing::Values("../x", "a/b", "a\tb", ""));

// magic=0 gives C a corrupt header; the backup ends the child process with status 3, and
// afterwards dmprot is empty, A and B included.
TEST_F(Backup, ACorruptProtectedFileEmptiesTheDirectory) {
  ASSERT_EQ(mkdir("dmbu", 0777), 0);
  dbt::makeFixture("table C dir=dmprot id=0x0802 level=2\nfield a ulong 4\nheader magic=0\nend\n", container);
  dbt::ChildResult child = dbt::runChild([&] {
    dbt::Engine engine(container);
    start(engine);
    backup.backup();
  });
  EXPECT_EQ(child.status, 3);
  EXPECT_NE(child.err.find("info Backup failed:header of file C corrupt!"), std::string::npos) << child.err;
  EXPECT_EQ(dbt::listDir(container + "/dmprot"), std::vector<std::string>{});
}

// Two ways past the limit: one table of 6000 slots, too large in bytes, and 129 tables, one more
// than the 128 size entries.
TEST_F(Backup, TooMuchForTheZoneClearsIt) {
  ASSERT_EQ(mkdir("dmbu", 0777), 0);
  std::string many;
  for (int i = 0; i < 129; ++i) {
    char id[8];
    // %04x gives ids 0800 to 0880 for the 129 tables.
    std::snprintf(id, sizeof id, "%04x", 0x0800 + i);
    many += "table T" + std::to_string(i) + " dir=dmprot id=0x" + id + " level=2\nfield a ulong 4\nend\n";
  }
  // Each case gets its own container and dmbu, with a valid backup made first, so the test can
  // show that the older backup is removed rather than left to be restored.
  for (const std::string& fixture : {std::string(bigTable), many}) {
    dbt::TempDir caseDir;
    ASSERT_EQ(mkdir("dmbu", 0777), 0);
    const std::string c = caseDir.path() + "/c";
    dbt::makeFixture(twoTables, c);
    dbt::Engine engine(c);
    start(engine);
    backup.backup();
    ASSERT_TRUE(dbt::fileExists("dmbu/backup.data"));
    dbt::makeFixture(fixture, c);
    clearTrace();
    backup.backup();
    EXPECT_NE(traced().find(":protected data too large for backup zone, no backup done"), std::string::npos)
        << traced();
    EXPECT_FALSE(dbt::fileExists("dmbu/backup.data")) << "an older backup must not come back";
  }
  EXPECT_TRUE(dbt::reportsOfClass(2).empty());
}

// The disk zone, but for its clearing (0xFF at offset 0), which it refuses.
int refuseClearing(int start, int end, void* buffer) {
  // Only a write at offset 0 whose first byte is 0xFF, the clearing, is refused with -1; every
  // other write goes to CBackup::writeToDisk.
  if (start == 0 && *static_cast<const unsigned char*>(buffer) == 0xFF) return -1;
  return CBackup::writeToDisk(start, end, buffer);
}

// A zone that refuses its clearing keeps its old backup valid: the refusal is
// said, and no new backup is written there without the clearing first.
TEST_F(Backup, AClearingTheZoneRefusesIsSaidAndNothingIsWrittenOverIt) {
  ASSERT_EQ(mkdir("dmbu", 0777), 0);
  dbt::Engine engine(container);
  start(engine);
  backup.backup();
  const std::string stored = dbt::readFile("dmbu/backup.data");
  ASSERT_FALSE(stored.empty());
  // From here the zone is written only through refuseClearing, which lets the test see what
  // happens when clearing fails.
  backup.init(&engine.controller(), refuseClearing, CBackup::readFromDisk);
  dbt::clearReports();
  // clearBackupZone returns false and raises a class-1 report when the write is refused.
  EXPECT_FALSE(backup.clearBackupZone());
  EXPECT_TRUE(dbt::reported(0x10004, 1, "backup zone not cleared"));
  dbt::makeFixture("table A dir=dmprot id=0x0800 level=2\nfield a ulong 4\nrecord 0 a=2\nend\n", container);
  clearTrace();
  // With the zone not cleared, the changed data is not written at all: the stored bytes stay, and
  // the trace names the failure.
  backup.backup();
  EXPECT_EQ(dbt::readFile("dmbu/backup.data"), stored);
  EXPECT_NE(traced().find(":backup failed, backup zone could not be cleared"), std::string::npos) << traced();
  EXPECT_EQ(traced().find("backup zone cleared"), std::string::npos) << traced();
  // Data too large for the zone: the old backup must go, and cannot.
  dbt::makeFixture(bigTable, container);
  clearTrace();
  backup.backup();
  EXPECT_EQ(dbt::readFile("dmbu/backup.data"), stored);
  EXPECT_NE(traced().find(":backup zone could not be cleared, it still holds the last backup"), std::string::npos)
      << traced();
}

// A restored file whose close the host refuses may not hold its bytes: the
// restore fails and the zone stays for the next start.
TEST_F(Backup, ARestoredFileWhoseCloseFailsFailsTheRestore) {
  ASSERT_EQ(mkdir("dmbu", 0777), 0);
  dbt::Engine engine(container);
  start(engine);
  backup.backup();
  const std::string stored = dbt::readFile("dmbu/backup.data");
  removeProtected();
  clearTrace();
  {
    // While failing lives, closes are refused; closeCount of at least 1 shows that the restore
    // actually reached a close.
    dbt::FailingCloses failing;
    backup.restore();
    EXPECT_GE(dbt::FailingCloses::closeCount(), 1);
  }
  EXPECT_NE(traced().find("Not successfull recovery from backup zone"), std::string::npos) << traced();
  // A failed restore leaves the zone bytes as they were, so the next start can try again.
  EXPECT_EQ(dbt::readFile("dmbu/backup.data"), stored);
}

TEST_F(Backup, DisabledDiskWritingWritesNothing) {
  ASSERT_EQ(mkdir("dmbu", 0777), 0);
  dbt::Engine engine(container);
  start(engine);
  // Disabling returns 0, and writing is enabled again before the checks, so later tests are not
  // affected.
  ASSERT_EQ(engine.controller().dm_disable_writing_access_to_disk(), 0u);
  backup.backup();
  EXPECT_EQ(engine.controller().dm_enable_writing_access_to_disk(), DM_OK);
  // The refused write raises a class-1 report, and no zone file appears.
  EXPECT_TRUE(dbt::reported(0x10004, 1, "writeToDisk: writing access disabled!"));
  EXPECT_FALSE(dbt::fileExists("dmbu/backup.data"));
}

}  // namespace
