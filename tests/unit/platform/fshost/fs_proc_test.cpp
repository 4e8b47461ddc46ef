// Binding calls to process records, with fake procedures registered in place
// of the executive glue. The first case runs before anything is registered.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fsapi/fsapi.h"
#include "platform/fshost/fs_host.h"
#include "unit/platform/fshost/fs_test_dir.h"

namespace {

// The id fakeGetPid answers. Tests set it before a call to choose the record the call binds to; 0
// binds record 0.
int fakePid = 0;
// Rises in fakeLock and falls in fakeUnlock, so 0 after a call means every lock taken was
// released, and its value inside a callback shows whether the lock is held there.
int lockDepth = 0;
int lockCalls = 0;
int lockArgs = 0;  // sum of the arguments seen, to show they are all 1

int fakeLock(int arg) {
  ++lockDepth;
  ++lockCalls;
  lockArgs += arg;
  return 1;
}
int fakeUnlock(int arg) {
  --lockDepth;
  lockArgs += arg;
  return 1;
}
int fakeGetPid() { return fakePid; }
int fakeLockInit(int, int) { return 1; }

struct Report {
  std::uint32_t type, cls;
  std::string user, file;
  int line;
  std::string text;
};
std::vector<Report> reports;

// Formats the variable arguments into a 2048-byte buffer, where vsnprintf cuts longer text, and
// keeps the report for the test to inspect.
std::uint32_t fakeErrPrintf(std::uint32_t type, std::uint32_t cls, const char* name, const char* file, int line,
                            const char* format, ...) {
  char text[2048];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  reports.push_back({type, cls, name, file, line, text});
  return 0;
}

// Every task is named "Tsk9"; the tests expect this name in fp_taskName and, cut short, in the
// full-table report.
std::uint32_t fakeIdentName(std::uint32_t, std::uint32_t, char* name) {
  std::strcpy(name, "Tsk9");
  return 0;
}

// The slot sits in the low 16 bits and the rest above it: pidOf(1029, 3) is 1029 * 65536 + 3 =
// 67436547, which the tests show binding through t_task[3].
int pidOf(int high, int slot) { return (high << 16) | slot; }

// The process's own services (the file layer's one list of them), which a
// test that registers fakes puts back: a test of the unregistered file layer
// may run after it.
struct Services {
// One member per service, read from the global when the object is built; own_m is built with the
// fixture, before SetUp registers the fakes, so it holds the process's own services.
#define FS_SERVICE_KEPT(type, name, standIn) type name##_m = name;
  FS_SERVICES(FS_SERVICE_KEPT)
#undef FS_SERVICE_KEPT

  void putBack() const {
#define FS_SERVICE_PUT_BACK(type, name, standIn) name = name##_m;
    FS_SERVICES(FS_SERVICE_PUT_BACK)
#undef FS_SERVICE_PUT_BACK
  }
};

class FsProc : public FsTestDir {
 protected:
  // The services go back before the base teardown, so a later test of the unregistered file layer
  // sees no fakes.
  void TearDown() override {
    own_m.putBack();
    FsTestDir::TearDown();
  }
  void SetUp() override {
    FsTestDir::SetUp();
    // The counters and reports are cleared after registering, so each test counts only its own
    // calls.
    fsRegister(1, fakeLockInit, fakeLock, fakeUnlock, fakeGetPid, nullptr, fakeErrPrintf, fakeIdentName);
    fakePid = 0;
    lockDepth = lockCalls = lockArgs = 0;
    reports.clear();
  }
  // Reads the working directory of whichever record the current fakePid binds to.
  static int cwdIs(const char* want) {
    char buf[64];
    EXPECT_EQ(1, FSgetcwd(buf, 64));
    return std::strcmp(buf, want) == 0;
  }

 private:
  Services own_m;
};

// A plain test without the fixture, so no fakes are registered and every call binds to record 0.
TEST(FsProcUnregistered, EveryCallUsesRecordZero) {
  FSinit();
  FProcContainer::initFProc();  // the records other tests took go
  EXPECT_EQ(fsLock(1), 1);
  EXPECT_EQ(fsUnlock(1), 1);
  EXPECT_EQ(fsLockInit(0, 0), 1);
  EXPECT_EQ(fsDelay(10), 1);
  EXPECT_EQ(fsGetProcessId(), 0);
  EXPECT_EQ(FSsync(), 1);
  EXPECT_EQ(fp, &FProcContainer::fproc[0]);
  EXPECT_EQ(FProcContainer::t_task[0], &FProcContainer::fproc[0]);
  EXPECT_EQ(FProcContainer::fproc[1].fp_inUse, false);
}

TEST_F(FsProc, EachCallIsLockedOnce) {
  EXPECT_EQ(1, FSsync());
  EXPECT_EQ(lockCalls, 1);
  EXPECT_EQ(lockDepth, 0);
  // One lock and one unlock, each passing 1, give 2.
  EXPECT_EQ(lockArgs, 2);
}

// The first nonzero pid takes the first free record after 0, and the slot (3) indexes t_task. The
// working directory belongs to the record, so pid 0 still sees "/".
TEST_F(FsProc, NewPidTakesAFreshRecordOfItsOwn) {
  ASSERT_EQ(FSmkdir("d", 0777), 1);
  fakePid = pidOf(1029, 3);
  ASSERT_EQ(FSchdir("d"), 1);
  EXPECT_EQ(fp, &FProcContainer::fproc[1]);
  EXPECT_EQ(FProcContainer::t_task[3], &FProcContainer::fproc[1]);
  EXPECT_EQ(fp->fp_pid, fakePid);
  EXPECT_STREQ(fp->fp_taskName, "Tsk9");
  EXPECT_EQ(CurprocNo, 1);
  EXPECT_TRUE(cwdIs("/d/"));

  fakePid = 0;
  EXPECT_TRUE(cwdIs("/"));
  EXPECT_EQ(fp, &FProcContainer::fproc[0]);

  // Same slot, another task: the old record goes and the new one starts clean.
  fakePid = pidOf(1030, 3);
  // Same slot, different high part: the record is reused but starts from defaults.
  EXPECT_TRUE(cwdIs("/"));
  EXPECT_EQ(fp, &FProcContainer::fproc[1]);
  EXPECT_EQ(fp->fp_pid, fakePid);
  EXPECT_EQ(fp->fp_rcv_timeout, -1);
  EXPECT_EQ(fp->fp_waitSendEnd, nullptr);
}

TEST_F(FsProc, SlotAboveTheTableIsRefused) {
  fakePid = pidOf(1, 255);
  t_args args{};
  fsCall(FS_OP_SYNC, &args);
  EXPECT_EQ(args.rc, -1);
  EXPECT_EQ(args.rcl, -1);
  EXPECT_EQ(lockDepth, 0);
}

// The dispatcher on the real table: an opcode it does not know takes no lock.
TEST_F(FsProc, OpcodeOutOfRangeTakesNoLock) {
  // Both the opcode count itself and -1 fall outside the table.
  for (int opcode : {static_cast<int>(FS_NR_OPCODES), -1}) {
    lockCalls = 0;
    t_args args{};
    fsCall(opcode, &args);
    EXPECT_EQ(args.rc, -1) << opcode;
    EXPECT_EQ(args.rcl, -1) << opcode;
    EXPECT_EQ(lockCalls, 0) << opcode;
  }
  t_args args{};
  lockCalls = 0;
  fsCall(FS_OP_SYNC, &args);
  EXPECT_EQ(args.rc, 1);
  EXPECT_EQ(lockCalls, 1);
  EXPECT_EQ(lockDepth, 0);
}

// Fills every slot from 1 upward, then asks for slot 200 when no record is free. The call fails
// with -67 and the task names are reported in two parts.
TEST_F(FsProc, FullTableIsReportedAndTriedAgain) {
  for (int slot = 1; slot < NR_PROCS; ++slot) {
    fakePid = pidOf(1, slot);
    ASSERT_EQ(FSsync(), 1) << slot;
  }
  EXPECT_TRUE(reports.empty());
  fakePid = pidOf(1, 200);
  t_args args{};
  fsCall(FS_OP_SYNC, &args);
  EXPECT_EQ(args.rc, -67);
  EXPECT_EQ(args.rcl, -67);
  EXPECT_EQ(FProcContainer::t_task[200], nullptr);
  ASSERT_EQ(reports.size(), 2u);
  const char* head = "procNo arrive at the maximum,these taskName are:";
  for (const Report& r : reports) {
    EXPECT_EQ(r.type, 0x10007u);
    EXPECT_EQ(r.cls, 0u);
    EXPECT_EQ(r.user, "FS");
    EXPECT_EQ(r.file, "src/FSHOST/FSKRNL/FProc");
    EXPECT_EQ(r.line, 618);
    EXPECT_EQ(r.text.rfind(head, 0), 0u);
    EXPECT_EQ(r.text.substr(r.text.size() - 2), "\r\n");
  }
  // Record 0 has no name; the others "Tsk9", cut to three characters.
  EXPECT_EQ(reports[0].text, head + std::string(",") + [] {
    std::string s;
    for (int i = 1; i <= 50; ++i) s += "Tsk,";
    return s;
  }() + "\r\n");
  std::string rest = reports[1].text.substr(std::strlen(head));
  EXPECT_EQ(std::count(rest.begin(), rest.end(), ','), 49);

  // While the table stays full each call fails and reports again (two more reports). Freeing
  // record 50 lets the next call from slot 200 take it.
  EXPECT_EQ(FSlseek(0, 0, 0), -67);
  EXPECT_EQ(reports.size(), 4u);
  FProcContainer::fproc[50].fp_inUse = false;
  EXPECT_EQ(FSsync(), 1);
  EXPECT_EQ(FProcContainer::t_task[200], &FProcContainer::fproc[50]);
}

// The character callbacks run with the lock released; a call made meanwhile
// by another task does not leave its record current.
int lockDepthInCallback = -1;
// Stands in for another task calling in the middle of a write: it records the lock depth, makes a
// call as slot 9, puts fakePid back and reports all bytes written.
int otherTaskCall(const char*, int nbytes, std::uint32_t) {
  lockDepthInCallback = lockDepth;
  int saved = fakePid;
  fakePid = pidOf(1, 9);
  EXPECT_EQ(1, FSsync());
  fakePid = saved;
  return nbytes;
}

TEST_F(FsProc, CallbacksRunUnlockedAndTheRecordComesBack) {
  fakePid = pidOf(1, 4);
  t_fsProcessCbks cbks{nullptr, otherTaskCall, 0, 0, nullptr};
  ASSERT_EQ(FSprocessCbks(&cbks), 1);
  FProc* mine = fp;
  EXPECT_EQ(FSwrite(STDOUT, "abc", 3), 3);
  EXPECT_EQ(lockDepthInCallback, 0);
  EXPECT_EQ(fp, mine);
  EXPECT_EQ(lockDepth, 0);
}

// A new record answers writes to STDOUT as fully written and reads from STDIN as 0 bytes, and
// FSprocessCbks hands back non-null callbacks for it.
TEST_F(FsProc, NewRecordsGetDoNothingCallbacks) {
  fakePid = pidOf(1, 6);
  EXPECT_EQ(FSwrite(STDOUT, "abc", 3), 3);
  char buf[4];
  EXPECT_EQ(FSread(STDIN, buf, 4), 0);
  t_fsProcessCbks cbks{};
  ASSERT_EQ(FSprocessCbks(&cbks), 1);
  EXPECT_NE(cbks.fsRcvChar, nullptr);
  EXPECT_NE(cbks.fsSendChar, nullptr);
}

// Only descriptors opened through FSopen are closed; one from the host's open() and descriptor 1
// stay open.
TEST_F(FsProc, CloseAllFilesLeavesStandardStreamsAndForeignDescriptors) {
  writeFile("f", "x");
  int mine = FSopen("f", FS_O_RDONLY, 0);
  ASSERT_GE(mine, 3);
  ASSERT_LT(mine, NR_FDS);
  int foreign = open("f", O_RDONLY);
  ASSERT_GE(foreign, 3);
  ASSERT_LT(foreign, NR_FDS);
  FProcContainer::closeAllFiles();
  EXPECT_EQ(fcntl(mine, F_GETFD), -1);
  EXPECT_NE(fcntl(foreign, F_GETFD), -1);
  EXPECT_NE(fcntl(1, F_GETFD), -1);
  close(foreign);
}

}  // namespace
