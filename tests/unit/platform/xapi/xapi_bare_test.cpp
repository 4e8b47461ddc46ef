// Set-up calls before and around the tool's start-up, on memory the cases
// choose. Set-up calls may run once per process; ctest runs each case in a
// process of its own.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/xapi/xapi_buffer.h"
#include "platform/xapi/xapi_flow.h"
#include "platform/xapi/xapi_memory.h"
#include "platform/xapi/xapi_setup.h"
#include "xapi_test_support.h"

namespace {

constexpr std::size_t MiB = 1024 * 1024;

// General memory and named memory over block allocators; buffers of pool
// APPL come in chunks of 140 bytes, 128 of them usable, those of pool CHIP in
// chunks of 76 bytes, 64 usable.
xt::TestAllocator& memory() {
  // The set-up below may run once per process, so it runs on the first call and the allocators are
  // kept until the process ends; the null pointer serves as the not-yet-done flag.
  static xt::TestAllocator* general = nullptr;
  if (general == nullptr) {
    general = new xt::TestAllocator(MiB, 16);
    auto named = new MemMngt::BlockAllocator(MiB, 16);
    auto appl = new xt::TestAllocator(MiB, 140);
    auto chip = new xt::TestAllocator(MiB, 76);
    // The general range is added before xm_initmem takes it. Buffer pools are set up last, from
    // appl and chip in that order; the cases show that this makes pool 1 APPL (128-byte bodies)
    // and pool 0 CHIP (64-byte bodies).
    xm_addmemrange(general->start(), general->length());
    EXPECT_EQ(0u, xm_initmem(general));
    EXPECT_EQ(0u, xm_init(named, named, named));
    EXPECT_EQ(0u, xb_initbuf(appl, chip, named, 2));
  }
  return *general;
}

class XapiBare : public testing::Test {
 protected:
  // Every case calls memory(), so set-up happens whichever case ctest runs alone. Reports are
  // cleared so that a case sees only the reports its own calls raise.
  void SetUp() override {
    memory();
    xt::clearReports();
  }
};

TEST_F(XapiBare, TickRateOutsideOneToAThousandIsReplacedBy100) {
  struct Case {
    std::uint32_t ticks2sec, msec2tick;
    bool reported;
  };
  // Out-of-range rates are reported and fall back to 100 ticks a second, so 10 ms a tick. 1000
  // gives 1 ms, and 3 gives 1000/3 = 333, truncated.
  for (const Case& c : {Case{0, 10, true}, Case{1001, 10, true}, Case{1000, 1, false}, Case{3, 333, false}}) {
    SCOPED_TRACE(c.ticks2sec);
    xt::clearReports();
    EXPECT_EQ(0u, xapi_init(c.ticks2sec, 1, 1, 1, 4, 130));
    EXPECT_EQ(c.msec2tick, xapi_msec2tick);
    if (c.reported) {
      xt::Report r = xt::onlyReport();
      EXPECT_EQ(0x11014u, r.number);
      EXPECT_EQ(1u, r.cls);
      EXPECT_EQ("init", r.user);
      EXPECT_EQ("Invalid tick ( must be > 1 ms and < 1 sec ", r.info);
    } else {
      EXPECT_TRUE(xt::reports().empty());
    }
  }
}

TEST_F(XapiBare, FailedGeneralMemoryNamesTheSizeAsText) {
  memory().refuse = 1;
  // block points at itself, so the null check shows that the failed call wrote it.
  void* block = &block;
  EXPECT_EQ(2u, xm_getmem(100, &block));
  EXPECT_EQ(nullptr, block);
  xt::Report r = xt::onlyReport();
  EXPECT_EQ(2u, r.number);
  EXPECT_EQ(2u, r.cls);
  EXPECT_EQ("getm", r.user);
  EXPECT_EQ("SIZE=100", r.info);
}

TEST_F(XapiBare, BufferBodyIsTheWholeChunkAndZeroedOnRequest) {
  void* buf = nullptr;
  ASSERT_EQ(0u, xb_getbuf(1, 100, 0, &buf));
  // The whole usable body is dirtied, so any zeroes seen after the zeroing request must come from
  // that request.
  std::memset(buf, 0xAA, 128);
  ASSERT_EQ(0u, xb_retbuf(buf));
  void* again = nullptr;
  ASSERT_EQ(0u, xb_getbuf(1, 100, 1, &again));
  ASSERT_EQ(buf, again);  // the same chunk, so the zeroes are the call's
  // Both lengths are the chunk's 128 usable bytes, not the 100 asked for.
  EXPECT_EQ(128u, xb_getlength(again));
  EXPECT_EQ(128u, xb_gettotallength(again));
  const unsigned char zeroes[128] = {};
  EXPECT_EQ(0, std::memcmp(zeroes, again, 128));
  EXPECT_TRUE(xt::reports().empty());
}

TEST_F(XapiBare, BufferOfSizeZeroIsRefused) {
  // Pointing at itself again shows that the refusal clears it.
  void* buf = &buf;
  EXPECT_EQ(0x11010u, xb_getbuf(1, 0, 0, &buf));
  EXPECT_EQ(nullptr, buf);
  xt::Report r = xt::onlyReport();
  EXPECT_EQ(2u, r.cls);
  EXPECT_EQ("gbuv", r.user);
  EXPECT_EQ("MTYPE=APPL SIZE=0", r.info);
}

TEST_F(XapiBare, CopyIntoABodyMustEndWithinTheBuffer) {
  void* buf = nullptr;
  ASSERT_EQ(0u, xb_getbuf(0, 10, 0, &buf));
  ASSERT_EQ(64u, xb_gettotallength(buf));
  const char data[10] = {};
  struct Case {
    std::uint16_t offset;
    std::uint32_t rc;
  };
  // Offset 54 plus 10 bytes ends exactly at byte 64 and is accepted. Offset 60 ends at 70, six
  // bytes past the end, and is refused with a class-1 report that leaves the tool running.
  for (const Case& c : {Case{54, 0}, Case{60, 0x1100F}}) {
    SCOPED_TRACE(c.offset);
    xt::clearReports();
    xb_header(buf)->offset = c.offset;
    xb_header(buf)->length = 10;
    EXPECT_EQ(c.rc, xb_copymem2buf(buf, data, 10));
  }
  // Reports are cleared in each pass, so the one report left comes from the refused offset 60.
  xt::Report r = xt::onlyReport();
  EXPECT_EQ(1u, r.cls);
  EXPECT_EQ("copy", r.user);
  xb_retbuf(buf);
}

TEST_F(XapiBare, FlowControlWithoutFlowsIsOnlyNotedAndSetUpOnce) {
  // Zero flows is only noted (class 0) and leaves the flow context null. A second call with 32
  // flows is refused with class 2 because set-up has already run.
  EXPECT_EQ(0u, xfc_init(0));
  xt::Report r = xt::onlyReport();
  EXPECT_EQ(0x11017u, r.number);
  EXPECT_EQ(0u, r.cls);
  EXPECT_EQ(nullptr, fl_ctxt_ptr);
  xt::clearReports();
  EXPECT_EQ(0x11008u, xfc_init(32));
  EXPECT_EQ(2u, xt::onlyReport().cls);
}

}  // namespace
