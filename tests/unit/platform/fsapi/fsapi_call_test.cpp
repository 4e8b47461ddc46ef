// The FS functions against a fake access table that records every call and
// answers from a script; the codes' texts.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "platform/fshost/fs_host.h"
#include "platform/fsapi/fsapi.h"

namespace {

// One entry for each call the fake table received. The record is copied when the call arrives,
// before the fake writes its answer, so it shows the fields exactly as the calling function filled
// them in.
struct SeenCall {
  int opcode;
  t_args args;  // as the table received it
  // Read from the ioctl block while the call runs, because the copied record keeps only a pointer
  // to that block. The value is 0 when no ioctl block was given.
  int timeout;  // ioctl->timeout when given
};

// These globals are shared by fakeCall and the fixture, because the table's call slot takes a
// plain function with no captures. SetUp empties both before each test.
std::vector<SeenCall> seen;
// The script is consumed from the front. For example, {-28, 5, 7} answers the first three calls
// with -28, 5 and 7, and a fourth call gets 1.
std::deque<int> answers;  // rc of each call; 1 when the script is empty

void fakeCall(int opcode, t_args* args) {
  // The call is recorded before it is answered, so the copy holds rc as preset by the caller, not
  // the scripted answer.
  seen.push_back({opcode, *args, args->ioctl ? args->ioctl->timeout : 0});
  int answer = 1;
  if (!answers.empty()) {
    answer = answers.front();
    answers.pop_front();
  }
  // Lseek's result goes to rcl, the long field, and its rc is left as preset. Every other
  // operation answers through rc.
  if (opcode == FS_OP_LSEEK) {
    args->rcl = answer;
  } else {
    args->rc = answer;
  }
}

class FakeTable : public ::testing::Test {
 protected:
  void SetUp() override {
    // The real table is copied first, so that every entry except call stays as it was. The global
    // pointer is saved before it is swapped, so that TearDown can put the real table back for the
    // tests that follow.
    fake_ = local_fsAccess_table;
    fake_.call = fakeCall;
    saved_ = fsAccess_table;
    fsAccess_table = &fake_;
    seen.clear();
    answers.clear();
  }
  void TearDown() override { fsAccess_table = saved_; }

  std::vector<int> opcodes() const {
    std::vector<int> ops;
    for (const SeenCall& c : seen) ops.push_back(c.opcode);
    return ops;
  }

  // The fake table is held in the fixture so that the global pointer to it stays valid for the
  // whole test.
  FSACCESS_TABLE fake_{};
  FSACCESS_TABLE* saved_ = nullptr;
};

// For each full-disk code, the answers run as follows: the stat gets the code, one garbage
// collection with opt 1 gets 5, and the retry gets 7. The retry must reuse the same path and stat
// buffer, and only its answer, 7, is returned.
TEST_F(FakeTable, FullFileSystemCollectsGarbageOnceAndRetries) {
  for (int full : {-28, -23}) {
    seen.clear();
    answers = {full, 5, 7};
    t_stat st{};
    EXPECT_EQ(FSstat("x", &st), 7) << full;
    ASSERT_EQ(opcodes(), (std::vector<int>{FS_OP_STAT, FS_OP_GC, FS_OP_STAT})) << full;
    EXPECT_EQ(seen[1].args.opt, 1);
    EXPECT_EQ(seen[2].args.path, seen[0].args.path);
    EXPECT_EQ(seen[2].args.statBuf, &st);
  }
}

TEST_F(FakeTable, OtherFailureIsAnsweredAtOnce) {
  // The -22 is returned at once, so the queued 1 is never consumed and only one call is seen.
  answers = {-22, 1};
  EXPECT_EQ(FSunlink("x"), -22);
  EXPECT_EQ(opcodes(), (std::vector<int>{FS_OP_UNLINK}));
}

TEST_F(FakeTable, SecondFullAnswerIsNotRetriedAgain) {
  // The write gets -28, the collection gets 1, and the retry gets -28 again. That second -28 is
  // returned with no second collection, so three calls are seen and the last answer is left over.
  answers = {-28, 1, -28, 1};
  EXPECT_EQ(FSwrite(3, "ab", 2), -28);
  EXPECT_EQ(seen.size(), 3u);
}

TEST_F(FakeTable, IoctlRequests) {
  // Request 0x600 is refused with -22 before the table is reached. Request 0x300 carries the
  // timeout 7 in the ioctl block, while 0x400 and 0x500 are passed with no timeout.
  EXPECT_EQ(FSioctl(5, 0x600), -22);
  EXPECT_TRUE(seen.empty());

  answers = {9};
  EXPECT_EQ(FSioctl(5, 0x300, 7), 9);
  ASSERT_EQ(opcodes(), (std::vector<int>{FS_OP_IOCTL}));
  EXPECT_EQ(seen[0].args.fd, 5);
  EXPECT_EQ(seen[0].args.request, 0x300);
  EXPECT_EQ(seen[0].timeout, 7);

  for (int request : {0x400, 0x500}) {
    seen.clear();
    answers = {1};
    EXPECT_EQ(FSioctl(5, request), 1);
    EXPECT_EQ(opcodes(), (std::vector<int>{FS_OP_IOCTL}));
  }
}

TEST_F(FakeTable, LseekAnswersTheLongResultWithRcPreset) {
  answers = {1234};
  EXPECT_EQ(FSlseek(4, 100, 2), 1234);
  ASSERT_EQ(opcodes(), (std::vector<int>{FS_OP_LSEEK}));
  // An rc of 1 in the record shows that FSlseek sets rc before the call. Its result of 1234 comes
  // back through rcl.
  EXPECT_EQ(seen[0].args.rc, 1);
  EXPECT_EQ(seen[0].args.fd, 4);
  EXPECT_EQ(seen[0].args.offset, 100);
  EXPECT_EQ(seen[0].args.reference, 2);
}

TEST_F(FakeTable, OpendirStoresTheFailureInTheHandle) {
  answers = {-20};
  t_dirfd dirfd = 77;
  EXPECT_EQ(FSopendir("d", &dirfd), -20);
  EXPECT_EQ(opcodes(), (std::vector<int>{FS_OP_OPENDIR}));
  // The failure code is written into the handle as well as returned, replacing the 77 that was
  // there before.
  EXPECT_EQ(dirfd, -20);
}

// Which record fields each function fills; every other field stays zero.
TEST_F(FakeTable, RecordFieldsPerFunction) {
  char buf[8];
  t_stat st;
  t_statfs sfs;
  t_fsProcessCbks cbks{};
  struct Case {
    const char* name;
    // Lambdas with no captures convert to this plain function pointer, so the buffers reach them
    // as parameters instead.
    int (*call)(char*, t_stat*, t_statfs*, t_fsProcessCbks*);
    int opcode;
    t_args expect;
  };
  // Each expected record starts zeroed and sets only the fields that function fills. A stray value
  // in any of the six fields checked below fails the case.
  std::vector<Case> cases = {
      {"FSopen", [](char*, t_stat*, t_statfs*, t_fsProcessCbks*) { return FSopen("p", 518, 511); },
       FS_OP_OPEN, [] { t_args a{}; a.options = 518; a.mode = 511; return a; }()},
      {"FScreate", [](char*, t_stat*, t_statfs*, t_fsProcessCbks*) { return FScreate("p", 0644); },
       FS_OP_CREATE, [] { t_args a{}; a.mode = 0644; return a; }()},
      {"FSmkdir", [](char*, t_stat*, t_statfs*, t_fsProcessCbks*) { return FSmkdir("p", 0755); },
       FS_OP_MKDIR, [] { t_args a{}; a.mode = 0755; return a; }()},
      {"FSread", [](char* b, t_stat*, t_statfs*, t_fsProcessCbks*) { return FSread(3, b, 8); },
       FS_OP_READ, [] { t_args a{}; a.fd = 3; a.nbytes = 8; return a; }()},
      {"FSgcfd", [](char*, t_stat*, t_statfs*, t_fsProcessCbks*) { return FSgcfd(2, 6); },
       FS_OP_GC, [] { t_args a{}; a.opt = 2; a.fd = 6; return a; }()},
      {"FSgetcwd", [](char* b, t_stat*, t_statfs*, t_fsProcessCbks*) { return FSgetcwd(b, 8); },
       FS_OP_GETCWD, [] { t_args a{}; a.nbytes = 8; return a; }()},
      {"FSprotect", [](char*, t_stat*, t_statfs*, t_fsProcessCbks*) { return FSprotect("dev", 7, 10, 20); },
       FS_OP_PROTECT, [] { t_args a{}; a.opt = 7; a.offset = 10; a.nbytes = 20; return a; }()},
      {"FSfstatfs", [](char*, t_stat*, t_statfs* s, t_fsProcessCbks*) { return FSfstatfs(4, s); },
       FS_OP_FSTATFS, [] { t_args a{}; a.fd = 4; return a; }()},
      {"FSprocessCbks", [](char*, t_stat*, t_statfs*, t_fsProcessCbks* c) { return FSprocessCbks(c); },
       FS_OP_PROCESSCBKS, t_args{}},
      {"FSexit", [](char*, t_stat*, t_statfs*, t_fsProcessCbks*) { return FSexit(); }, FS_OP_EXIT, t_args{}},
      {"FSsync", [](char*, t_stat*, t_statfs*, t_fsProcessCbks*) { return FSsync(); }, FS_OP_SYNC, t_args{}},
      {"FSreset", [](char*, t_stat*, t_statfs*, t_fsProcessCbks*) { return FSreset(); }, FS_OP_RESET, t_args{}},
      {"FSver", [](char* b, t_stat*, t_statfs*, t_fsProcessCbks*) { return FSver(b); }, FS_OP_VER, t_args{}},
  };
  for (const Case& c : cases) {
    seen.clear();
    // The script is empty, so every call answers 1. Paths and buffers are not compared in this
    // loop.
    EXPECT_EQ(c.call(buf, &st, &sfs, &cbks), 1) << c.name;
    ASSERT_EQ(seen.size(), 1u) << c.name;
    const t_args& a = seen[0].args;
    EXPECT_EQ(seen[0].opcode, c.opcode) << c.name;
    EXPECT_EQ(a.options, c.expect.options) << c.name;
    EXPECT_EQ(a.mode, c.expect.mode) << c.name;
    EXPECT_EQ(a.fd, c.expect.fd) << c.name;
    EXPECT_EQ(a.offset, c.expect.offset) << c.name;
    EXPECT_EQ(a.nbytes, c.expect.nbytes) << c.name;
    EXPECT_EQ(a.opt, c.expect.opt) << c.name;
  }
}

TEST_F(FakeTable, LinkAndMountCarryTheSecondNameInBuffer) {
  // The fake table answers nothing: what counts is the record each call handed it.
  static_cast<void>(FSlink("old", "new"));
  static_cast<void>(FSmount("dev", "dir"));
  // Both calls must have reached the table, with the first name in path and the second in buffer.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_STREQ(seen[0].args.path, "old");
  EXPECT_STREQ(seen[0].args.buffer, "new");
  EXPECT_STREQ(seen[1].args.path, "dev");
  EXPECT_STREQ(seen[1].args.buffer, "dir");
}

TEST(FsError, Texts) {
  struct Case {
    int code;
    const char* text;
  } cases[] = {
      {1, "ok"},
      {-28, "no space of the file system "},
      {-70, "inconsistancy in free inode/block bitmap"},
      {-78, "Files are the same"},
      {-36, "pathname too long"},
      {0, "unknown error"},
      {-3, "unknown error"},
      {-4, "unknown error"},
      {-40, "unknown error"},
      {-116, "unknown error"},
      {-4095, "unknown error"},
      // Each name stands for the node's code whose text the operator reads.
      {FS_OK, "ok"},
      {FS_FAILURE, "file system failure"},
      {FS_ENOENT, "file or directory not found"},
      {FS_EEXIST, "file exists on create"},
      {FS_EINVAL, "invalid argument"},
      {FS_ENFILE, "no free inodes on the file system"},
      {FS_EMFILE, "per-process number of open files exceeded"},
      {FS_EFBIG, "file too large"},
      {FS_ENOTEMPTY, "directory not empty"},
      {FS_EINVFMT, "invalid file format or maximum number of links reached"},
      {FS_ESAMEFILE, "Files are the same"},
      {FS_ENOTREG, "unknown error"},
  };
  // The texts are compared by content and exactly, so the trailing space in the -28 text counts.
  // Any code without an entry, such as 0 or FS_ENOTREG, gives "unknown error".
  for (const Case& c : cases) EXPECT_STREQ(FSerror(c.code), c.text) << c.code;
}

}  // namespace
