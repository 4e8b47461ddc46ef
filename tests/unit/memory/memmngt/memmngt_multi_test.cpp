// Multi allocators, multiple allocators and groups.
#include <gtest/gtest.h>

#include "memmngt_test_support.h"
#include "memory/memmngt/allocatorctrl.h"
#include "memory/memmngt/allocatordynamic.h"
#include "memory/memmngt/allocatormulti.h"
#include "memory/memmngt/allocatorpool.h"
#include "memory/memmngt/factory.h"
#include "memory/memmngt/memmngt_flat.h"

namespace {

using namespace MemMngt;
using memmngt_test::AlignedArea;
using memmngt_test::HostParent;
using memmngt_test::recordPattern;
using memmngt_test::ReportLog;

// Carries the mask bits of ErrorHandling and ErrorPrint with both settings clear, so a failing
// call neither reports nor ends the tool.
constexpr Options quiet = 0x00060000;

// Three controllers over BC pools of one chunk each, in a multi allocator.
struct MultiSetup {
  // Member i is the controller over pool i; takes are expected to land on the lowest member that
  // still has a chunk.
  MultiSetup() {
    for (int i = 0; i < 3; ++i) {
      // One 20-byte chunk and no increments: each pool is full after a single take.
      pools[i] = Factory::createPool(parent, ChunkType_BC, 20, 1, 0, 0, nullptr);
      ctrls[i] = new AllocatorCtrl(pools[i], LockType_None);
      multi.setIndex(i, ctrls[i]);
    }
  }
  ~MultiSetup() {
    for (auto* c : ctrls) delete c;
  }
  void* take(std::size_t size, Options options = 0) {
    void* p = nullptr;
    EXPECT_EQ(Status_OK, multi.malloc(size, p, options, 0, nullptr));
    return p;
  }
  HostParent parent;
  AllocatorPool* pools[3];
  AllocatorCtrl* ctrls[3];
  AllocatorMulti_Templ<3> multi;
};

// Only a member whose pool knows p answers getSize with OK; quiet keeps a foreign pointer from
// reporting or ending the tool.
bool owns(AllocatorCtrl* ctrl, void* p) {
  std::size_t size = 0;
  return ctrl->getSize(p, size, quiet) == Status_OK;
}

// b is asked for with pool 0 already full, so member 1 has to serve it.
TEST(Multi, TheNextMemberServesWhenOneIsFull) {
  MultiSetup m;
  void* a = m.take(20);
  void* b = m.take(20);
  EXPECT_TRUE(owns(m.ctrls[0], a));
  EXPECT_TRUE(owns(m.ctrls[1], b));
}

// Every member answers Empty, yet at most one report appears: 0x00020000 switches only
// ErrorHandling off and leaves the default ErrorPrint on, while quiet switches both off.
TEST(Multi, FailureIsReportedOnceByTheCallersOptions) {
  const struct {
    Options options;
    std::size_t reports;
  } cases[] = {{0x00020000, 1}, {quiet, 0}};
  for (const auto& c : cases) {
    MultiSetup m;
    for (int i = 0; i < 3; ++i) m.take(20);
    ReportLog log;
    void* p = nullptr;
    EXPECT_EQ(Status_Empty, m.multi.malloc(20, p, c.options, 0, nullptr));
    ASSERT_EQ(c.reports, log.reports.size());
    if (c.reports == 0) continue;
    EXPECT_EQ(0x52002u, log.reports[0].number);
    EXPECT_EQ(0u, log.reports[0].errorClass);
    EXPECT_EQ(105, log.reports[0].line);
    EXPECT_EQ("src/MEMMNGT/sources/allocatormulti", log.reports[0].file);
    EXPECT_EQ("malloc of size 20 failed", log.reports[0].info);
  }
}

// Options 0 keep the default ErrorHandling on, so the failure prints its record and info line and
// exits with code 3.
TEST(MultiDeathTest, NoMemberServingEndsTheTool) {
  MultiSetup m;
  for (int i = 0; i < 3; ++i) m.take(20);
  EXPECT_EXIT(
      {
        ReportLog log;
        void* p = nullptr;
        m.multi.malloc(20, p, 0, 0, nullptr);
      },
      testing::ExitedWithCode(3),
      recordPattern(0x52002, "MALC", "src/MEMMNGT/sources/allocatormulti", 102) + "\ninfo malloc of size 20 failed");
}

// After three takes c is member 2's, and once released it is the only free chunk; a null pointer
// is refused without a report even at options 0.
TEST(Multi, ReleaseGoesToTheMemberThatKnowsTheChunk) {
  MultiSetup m;
  m.take(20);
  m.take(20);
  void* c = m.take(20);
  ReportLog log;
  EXPECT_EQ(Status_OK, m.multi.free(c, 0, nullptr));
  EXPECT_EQ(Status_Failed_Check, m.multi.free(nullptr, 0, nullptr));
  EXPECT_TRUE(log.reports.empty());
  EXPECT_EQ(c, m.take(20));
}

// Answers 0 for member stopAt_m and 1 otherwise, counting each call; 0 from a pre interceptor
// skips that member, and 0 from a post one stops the search.
struct Interceptor : AllocatorMultiInterceptor {
  explicit Interceptor(unsigned long stopAt) : stopAt_m(stopAt) {}
  int malloc(unsigned long& index, Status&, std::size_t&, void*&, Options&) override {
    ++calls;
    return index == stopAt_m ? 0 : 1;
  }
  unsigned long stopAt_m;
  int calls = 0;
};

TEST(Multi, InterceptorsSkipAndStop) {
  {
    MultiSetup m;
    Interceptor pre(0);
    m.multi.registerPre(&pre);
    void* p = m.take(20);
    EXPECT_TRUE(owns(m.ctrls[1], p));  // member 0 skipped
  }
  {
    MultiSetup m;
    m.take(20);  // member 0 full
    Interceptor post(0);
    EXPECT_EQ(nullptr, m.multi.registerPost(&post));
    void* p = nullptr;
    // Members 1 and 2 are never asked, so the call answers Empty though both have a chunk.
    EXPECT_EQ(Status_Empty, m.multi.malloc(20, p, quiet, 0, nullptr));
    EXPECT_EQ(1, post.calls);  // stopped after the first member
  }
}

// The first malloc empties the pool, so the second succeeds only by advancing to the heap.
// No_Advance stored as a default switches Advance off; a call passing it brings its mask bit,
// which alone counts Advance as on, while a call passing 0 keeps the default.
TEST(Multiple, AdvanceCountsByItsMaskBitToo) {
  const struct {
    bool defaultsAdvance;
    Options call;
    Status status;
  } cases[] = {
      {true, 0, Status_OK},
      {false, MemMngt_Option_No_Advance, Status_OK},  // the mask alone
      {false, 0, Status_Empty},
  };
  for (const auto& c : cases) {
    HostParent parent;
    AllocatorPool* pool = Factory::createPool(parent, ChunkType_BC, 20, 1, 0, 0, nullptr);
    AllocatorDynamic* heap = Factory::createDynamic(parent, ChunkType_BC, 400, nullptr);
    Allocator* members[2] = {pool, heap};
    AllocatorMultiple multiple(members, 2);
    AllocatorCtrl ctrl(&multiple, LockType_None);
    if (!c.defaultsAdvance) ctrl.setDefaultOptions(MemMngt_Option_No_Advance);
    void* p = nullptr;
    ASSERT_EQ(Status_OK, ctrl.malloc(20, p, quiet, 0, nullptr));
    EXPECT_EQ(c.status, ctrl.malloc(20, p, quiet | c.call, 0, nullptr)) << std::hex << c.call;
  }
}

// The pool that served p answers its second release with ReleasedTwice; an address no member knows
// gets NotAllowed.
TEST(Multiple, ReleaseAnswersWithTheStatusOfTheMemberThatKnowsTheChunk) {
  HostParent parent;
  Allocator* members[2] = {Factory::createPool(parent, ChunkType_Raw, 20, 1, 0, 0, nullptr),
                           Factory::createPool(parent, ChunkType_Raw, 20, 1, 0, 0, nullptr)};
  AllocatorMultiple multiple(members, 2);
  AllocatorCtrl ctrl(&multiple, LockType_None);
  void* p = nullptr;
  ASSERT_EQ(Status_OK, ctrl.malloc(20, p, quiet, 0, nullptr));
  EXPECT_EQ(Status_OK, ctrl.free(p, quiet, nullptr));
  EXPECT_EQ(Status_ReleasedTwice, ctrl.free(p, quiet, nullptr));
  int foreign = 0;
  EXPECT_EQ(Status_NotAllowed, ctrl.free(&foreign, quiet, nullptr));
}

// The group fills the caller's slots array; a Raw member in a BC group ends the tool with code 3.
TEST(GroupDeathTest, MemberOfAnotherChunkTypeEndsTheTool) {
  HostParent parent;
  AllocatorPool* raw = Factory::createPool(parent, ChunkType_Raw, 20, 1, 0, 0, nullptr);
  AllocatorPool* bc = Factory::createPool(parent, ChunkType_BC, 20, 1, 0, 0, nullptr);
  Allocator* slots[2] = {};
  AllocatorGroup group(slots, 2, ChunkType_BC, MemoryType_Normal);
  group.setIndex(0, bc);
  EXPECT_EQ(bc, slots[0]);
  EXPECT_EXIT(
      {
        ReportLog log;
        group.setIndex(1, raw);
      },
      testing::ExitedWithCode(3), recordPattern(0x52003, "SETI", "src/MEMMNGT/sources/allocatorgroup", 63));
}

}  // namespace
