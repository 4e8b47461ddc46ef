// The compact-flash fatal-error record over a disk kept in memory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "nodefs/FsCfError.h"
#include "platform/common/crc.h"
#include "platform/fshost/fs_host.h"

namespace {

// Sectors in memory, and what the keeper asked of the disk.
class MemoryDisk : public DiskDev {
 public:
  // Four zeroed sectors, enough to hold the error sector.
  MemoryDisk() : image(4 * CFErrorStorage::sectorSize, 0) {}
  // Copies count bytes (the keeper asks for 512 at a time), records the call and reports no error.
  int readSectors(void* buffer, unsigned first, unsigned count, int* error, int* extError) override {
    calls.push_back("read " + std::to_string(first) + " " + std::to_string(count));
    std::memcpy(buffer, &image[first * CFErrorStorage::sectorSize], count);
    *error = 0;
    *extError = 0;
    return 1;
  }
  int writeSectors(const void* buffer, unsigned first, unsigned count) override {
    calls.push_back("write " + std::to_string(first) + " " + std::to_string(count));
    std::memcpy(&image[first * CFErrorStorage::sectorSize], buffer, count);
    return 1;
  }
  // Records only the fatal code of the noted record.
  void noteError(s_cf_error& record) override { calls.push_back("note " + std::to_string(record.fatalError)); }
  void onFatalError() override { calls.push_back("fatal"); }

  unsigned char* errorSector() { return &image[CFErrorStorage::errorSector * CFErrorStorage::sectorSize]; }
  // memcpy reads the 32-bit word in host order from any offset without an unaligned access.
  std::uint32_t word(std::size_t offset) {
    std::uint32_t w;
    std::memcpy(&w, errorSector() + offset, sizeof w);
    return w;
  }
  std::vector<unsigned char> image;
  std::vector<std::string> calls;
};

std::vector<s_cf_error> notified_g;
// Keeps a copy of each record passed to the notify hook.
int notifyHook(s_cf_error* record) {
  notified_g.push_back(*record);
  return 0;
}

// A record as a test reports it: fatal or not, the rest of its fields set.
s_cf_error recordOf(std::uint32_t fatal) {
  s_cf_error r;
  // The 0xFF fill leaves padding and unset bytes non-zero, so the layout checks can show that the
  // keeper stores zeros there.
  std::memset(&r, 0xFF, sizeof r);  // the fill bytes too
  r.fatalError = fatal;
  std::memset(r.diskName, 0, sizeof r.diskName);
  std::strcpy(r.diskName, "cf0");
  std::memset(r.info, 0, sizeof r.info);
  r.dskError = 7;
  r.dskExtError = 9;
  r.status = -5;
  r.numberOfWrites = 10;
  r.numberOfReads = 20;
  r.numberOfWritesBlocked = 30;
  return r;
}

class CfError : public testing::Test {
 protected:
  void SetUp() override {
    // The CRC table for the standard CRC-32 polynomial is built before each test.
    mk_crc32_table(0x04C11DB7, crc32_hw);
    notified_g.clear();
    fsCFNotify = notifyHook;
  }
  // A keeper over disk_m, the disk's calls of the attach forgotten.
  void attach() {
    // Attaching reads the error sector; clearing the calls leaves only those of the test itself.
    keeper_m.init(&disk_m);
    disk_m.calls.clear();
  }
  MemoryDisk disk_m;
  CFErrorStorage keeper_m;
};

// Before a disk is attached, read reports true with a cleared record. At init the damaged sector
// is read, replaced by a cleared record with a valid CRC, and written back.
TEST_F(CfError, DamagedSectorReadsClearedAndIsRewritten) {
  std::memset(disk_m.errorSector(), 0x5A, CFErrorStorage::sectorSize);
  s_cf_error got = recordOf(1);
  EXPECT_TRUE(keeper_m.read(got));  // no disk yet
  EXPECT_EQ(0u, got.fatalError);
  keeper_m.init(&disk_m);
  EXPECT_EQ((std::vector<std::string>{"read 2 512", "write 2 512"}), disk_m.calls);
  got = recordOf(1);
  for (std::size_t i = 0; i < CFErrorStorage::crcOffset; ++i) ASSERT_EQ(0, disk_m.errorSector()[i]) << i;
  EXPECT_EQ(0x2AB6DDF0u, disk_m.word(CFErrorStorage::crcOffset));  // CRC-32 of 508 zero bytes
  EXPECT_TRUE(keeper_m.read(got));
  EXPECT_EQ(0u, got.fatalError);
}

TEST_F(CfError, NewFatalErrorIsStoredOnceWithItsCrc) {
  attach();
  s_cf_error reported = recordOf(1);
  keeper_m.notifyFatalError(reported);
  // The disk notes the error before the keeper reads the sector, and the fatal handler runs only
  // after the write. The hook receives a record identical to the reported one.
  EXPECT_EQ((std::vector<std::string>{"note 1", "read 2 512", "write 2 512", "fatal"}), disk_m.calls);
  ASSERT_EQ(1u, notified_g.size());
  EXPECT_EQ(0, std::memcmp(&notified_g[0], &reported, sizeof reported));
  // The stored layout: the record's fields at their offsets, fill and reserved zero.
  EXPECT_EQ(1u, disk_m.word(0));
  EXPECT_STREQ("cf0", reinterpret_cast<const char*>(disk_m.errorSector() + 4));
  EXPECT_EQ(7, disk_m.errorSector()[96]);
  EXPECT_EQ(9, disk_m.errorSector()[97]);
  EXPECT_EQ(0, disk_m.errorSector()[98]);
  EXPECT_EQ(0, disk_m.errorSector()[99]);
  EXPECT_EQ(static_cast<std::uint32_t>(-5), disk_m.word(100));
  EXPECT_EQ(30u, disk_m.word(112));
  for (std::size_t i = 116; i < CFErrorStorage::crcOffset; ++i) ASSERT_EQ(0, disk_m.errorSector()[i]) << i;
  EXPECT_EQ(0x50A5AF5Fu, disk_m.word(CFErrorStorage::crcOffset));

  disk_m.calls.clear();
  // A report equal to the stored record only reads the sector: there is no write, no fatal call
  // and no hook call.
  keeper_m.notifyFatalError(reported);
  EXPECT_EQ((std::vector<std::string>{"note 1", "read 2 512"}), disk_m.calls);
  EXPECT_EQ(1u, notified_g.size());
}

TEST_F(CfError, ClearingAStoredFatalErrorCallsNoFatalHandler) {
  attach();
  s_cf_error fatal = recordOf(3);
  keeper_m.notifyFatalError(fatal);
  disk_m.calls.clear();
  s_cf_error cleared = recordOf(0);
  keeper_m.notifyFatalError(cleared);
  // Clearing writes the record and calls the hook but not the disk's fatal handler; the write
  // count stays at offset 104.
  EXPECT_EQ((std::vector<std::string>{"note 0", "read 2 512", "write 2 512"}), disk_m.calls);
  ASSERT_EQ(2u, notified_g.size());
  EXPECT_EQ(0u, notified_g[1].fatalError);
  EXPECT_EQ(0u, disk_m.word(0));
  EXPECT_EQ(10u, disk_m.word(104));
}

TEST_F(CfError, StoredFatalErrorIsHandedToTheDiskAtInit) {
  attach();
  s_cf_error fatal = recordOf(1);
  keeper_m.notifyFatalError(fatal);
  CFErrorStorage afterRestart;
  disk_m.calls.clear();
  // A new keeper on the same disk reads the stored fatal record at init and calls the fatal
  // handler without writing. getState then returns that record.
  afterRestart.init(&disk_m);
  EXPECT_EQ((std::vector<std::string>{"read 2 512", "fatal"}), disk_m.calls);
  s_cf_error got;
  EXPECT_EQ(0, afterRestart.getState(got));
  EXPECT_EQ(1u, got.fatalError);
  EXPECT_EQ(20u, got.numberOfReads);
}

TEST_F(CfError, WithoutADiskEveryStateIsClearedAndNothingIsStored) {
  s_cf_error got;
  std::memset(&got, 0x55, sizeof got);
  // Without a disk, getState zeroes the whole record and returns 0.
  EXPECT_EQ(0, keeper_m.getState(got));
  const s_cf_error zero{};
  EXPECT_EQ(0, std::memcmp(&got, &zero, sizeof got));
  s_cf_error fatal = recordOf(1);
  keeper_m.notifyFatalError(fatal);
  keeper_m.notifyFatalError(fatal);
  EXPECT_EQ(2u, notified_g.size());  // nothing stored: every report is a change
}

TEST_F(CfError, AReportFromInsideAReportIsDropped) {
  // Static because a lambda with no captures is needed for it to convert to the hook's function
  // pointer.
  static CFErrorStorage* keeper;
  keeper = &keeper_m;
  fsCFNotify = [](s_cf_error* record) {
    notified_g.push_back(*record);
    s_cf_error inner = recordOf(0);
    keeper->notifyFatalError(inner);
    return 0;
  };
  attach();
  s_cf_error fatal = recordOf(1);
  // The nested report is dropped, so the hook runs once and the sector keeps fatal code 1. The
  // outer report after it is handled normally.
  keeper_m.notifyFatalError(fatal);
  EXPECT_EQ(1u, notified_g.size());
  EXPECT_EQ(1u, disk_m.word(0));
  s_cf_error cleared = recordOf(0);
  keeper_m.notifyFatalError(cleared);  // the running mark was taken back
  EXPECT_EQ(2u, notified_g.size());
}

}  // namespace
