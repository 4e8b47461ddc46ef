// Named memory, message buffers and pools, flow control.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "exec/exec.h"
#include "memory/memmngt/memmngt_flat.h"
#include "platform/xapi/xapi_buffer.h"
#include "platform/xapi/xapi_flow.h"
#include "platform/xapi/xapi_memory.h"
#include "platform/xapi/xapi_queue.h"
#include "platform/xapi/xapi_setup.h"
#include "xapi_test_support.h"

namespace {

class XapiMemory : public testing::Test {
 protected:
  void SetUp() override {
    xt::clearReports();
    xt::allowOsCalls(true);
  }
  void TearDown() override { xt::allowOsCalls(false); }
};

TEST_F(XapiMemory, NamedBlockCarriesItsOwnerName) {
  void* mem = nullptr;
  // The name "NAMEX" has five characters, and the test expects only its first four in the header.
  // Memory type 1 is expected to come from appl_mem_ifc.
  ASSERT_EQ(0u, xm_alloc("NAMEX", 1, 40, &mem));
  // The segment header sits directly before the pointer handed out, so stepping back one header
  // from the block reaches it.
  T_segment_header* header = static_cast<T_segment_header*>(mem) - 1;
  EXPECT_EQ(0, std::memcmp(header->name, "NAME", 4));
  EXPECT_EQ(appl_mem_ifc, header->alloc_ifc);
  EXPECT_EQ(0u, xm_dealloc(mem));
  // A successful alloc/dealloc pair must not file any error report.
  EXPECT_TRUE(xt::reports().empty());
}

TEST_F(XapiMemory, TypeTwoIsNoMemoryType) {
  // mem starts non-null, pointing at itself, so the test can see that a refused allocation writes
  // nullptr back instead of leaving the old value.
  void* mem = &mem;
  EXPECT_EQ(0x10003u, xm_alloc("TYP2", 2, 40, &mem));
  EXPECT_EQ(nullptr, mem);
  // onlyReport also expects exactly one report. Class 2 with user "aloc" is what a refused memory
  // type files.
  xt::Report r = xt::onlyReport();
  EXPECT_EQ(2u, r.cls);
  EXPECT_EQ("aloc", r.user);
}

// Puts another allocator in the place of the semi-static one while it lives.
class SemiStaticStandIn {
 public:
  // The current semi_mem_ifc is saved before it is overwritten. The destructor restores it at
  // scope exit, so the next case and later tests see the real allocator again, even when an ASSERT
  // leaves the block early.
  explicit SemiStaticStandIn(MemMngt::Allocator_ifc* alloc) : saved_m(semi_mem_ifc) { semi_mem_ifc = alloc; }
  ~SemiStaticStandIn() { semi_mem_ifc = saved_m; }

 private:
  // The allocator that was in semi_mem_ifc before construction, written back by the destructor.
  MemMngt::Allocator_ifc* saved_m;
};

TEST_F(XapiMemory, SemiStaticBlockIsNeverGivenBack) {
  xt::TestAllocator exhausted(256, 16);
  // refuse counts down once per malloc, and 1000 outlasts this test, so every request to exhausted
  // answers Status_Empty.
  exhausted.refuse = 1000;
  struct Case {
    const char* what;
    MemMngt::Allocator_ifc* semi;
    MemMngt::Allocator_ifc* supplier;  // where the block must still be allocated
  };
  // In the first case the semi-static allocator serves the block itself. In the second it refuses,
  // and the block is expected to come from appl_mem_ifc instead.
  const Case cases[] = {{"semi-static memory", semi_mem_ifc, semi_mem_ifc},
                        {"semi-static memory used up", &exhausted, appl_mem_ifc}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    xt::clearReports();
    void* mem = nullptr;
    {
      SemiStaticStandIn standIn(c.semi);
      // The checks below show that memory type 3 is asked of whatever semi_mem_ifc holds at the
      // time.
      ASSERT_EQ(0u, xm_alloc("SEMI", 3, 40, &mem));
      // The release is refused with 0x11008 and reported, so the block stays allocated after the
      // scope ends.
      EXPECT_EQ(0x11008u, xm_dealloc(mem));
    }
    std::size_t size = 0;
    // getSize is asked of the expected supplier on the header address. Status_OK and a size of at
    // least 40 plus the header show the block is still held there.
    EXPECT_EQ(MemMngt::Status_OK, c.supplier->getSize(static_cast<T_segment_header*>(mem) - 1, size, 0));
    EXPECT_LE(40 + sizeof(T_segment_header), size);
    xt::Report r = xt::onlyReport();
    EXPECT_EQ(2u, r.cls);
    EXPECT_EQ("free", r.user);
  }
  // mallocs counts refused attempts too, so a count of one means the semi-static allocator was not
  // asked again before falling back.
  EXPECT_EQ(1, exhausted.mallocs);  // asked first, then APPL
}

TEST_F(XapiMemory, PoolChecksComeInOrder) {
  struct Case {
    std::uint32_t mem_type, nr, size, rc;
  };
  // Each row fixes one more parameter than the row before, which shows the order of the checks.
  // Zero buffers gives 0x11011. Zero size gives 0x11010. Size 30 gives 0x11013. With all three
  // valid, memory type 2 gives 0x11008.
  const Case cases[] = {{1, 0, 0, 0x11011}, {1, 4, 0, 0x11010}, {1, 4, 30, 0x11013}, {2, 4, 32, 0x11008}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rc);
    xt::clearReports();
    std::uint32_t id = 99;
    EXPECT_EQ(c.rc, xb_createbufpool("BADP", c.mem_type, nullptr, c.nr, c.size, 1, &id));
    // A failed creation leaves the output id untouched at 99.
    EXPECT_EQ(99u, id);
    EXPECT_EQ("crpl", xt::onlyReport().user);
  }
}

TEST_F(XapiMemory, UserPoolIsRegisteredAndCounted) {
  std::uint32_t id = 0;
  // The last argument is the owner control, read back as 3 by xb_getowner below. The pool holds 3
  // buffers of 32 bytes.
  ASSERT_EQ(0u, xb_createbufpool("UPL1", 1, nullptr, 3, 32, 3, &id));
  // Ids below 2 are already taken, so a new user pool gets 2 or higher.
  EXPECT_LE(2u, id);
  MemMngt_Allocator_ifc* handles = nullptr;
  int count = 0;
  // The pool allocators are published under "xapiBufferPools" as the whole allocator_ifc array of
  // 42 entries, indexed by pool id. So handles[id] must be this pool's own allocator.
  ASSERT_TRUE(MemMngt_findBinding("xapiBufferPools", &handles, &count));
  EXPECT_EQ(allocator_ifc, handles);
  EXPECT_EQ(42, count);
  EXPECT_EQ(pool[id].alloc_ifc, handles[id]);

  void* buf = nullptr;
  // Taking one buffer leaves 2 of 3 free, and xb_retbuf brings the count back to 3.
  ASSERT_EQ(0u, xb_getbuf_pool(id, 0, &buf));
  EXPECT_EQ(3u, xb_gettotalbufs(id));
  EXPECT_EQ(2u, xb_getfreebufs(id));
  EXPECT_EQ(32u, xb_getbufsize(id));
  std::uint32_t ctrl = 0, owner = 0;
  EXPECT_EQ(0u, xb_getowner(buf, &ctrl, &owner));
  EXPECT_EQ(3u, ctrl);
  std::uint32_t found = 0;
  EXPECT_EQ(0u, xb_ident("UPL1", &found));
  EXPECT_EQ(id, found);
  EXPECT_EQ(0u, xb_retbuf(buf));
  EXPECT_EQ(3u, xb_getfreebufs(id));
  EXPECT_TRUE(xt::reports().empty());
  // Asked of normal_pool_id, xb_gettotalbufs answers 0 and files a "gtbf" report. The
  // empty-reports check just above makes this the only report.
  EXPECT_EQ(0u, xb_gettotalbufs(normal_pool_id));
  EXPECT_EQ("gtbf", xt::onlyReport().user);
}

// A buffer's body may use the whole chunk its pool gives: 32 bytes and the
// header make 44, which the pool rounds up to chunks of 48.
TEST_F(XapiMemory, UserPoolBufferIsTheWholeChunk) {
  std::uint32_t id = 0;
  ASSERT_EQ(0u, xb_createbufpool("UPL2", 1, nullptr, 1, 32, 1, &id));
  void* buf = nullptr;
  ASSERT_EQ(0u, xb_getbuf_pool(id, 0, &buf));
  // 32 bytes plus a 12-byte header make 44, which is rounded to a 48-byte chunk.
  EXPECT_EQ(48u, MemMngt_PoolGetChunkSize(pool[id].alloc_ifc));
  // The body is the chunk minus the header: 48 - 12 = 36, not the 32 requested.
  EXPECT_EQ(36u, xb_gettotallength(buf));
  EXPECT_EQ(36u, xb_getlength(buf));
  EXPECT_EQ(0u, xb_setlength(buf, 36));
  EXPECT_TRUE(xt::reports().empty());
  // 37 is past the total length, so it is refused and reported, and the length stays at 36.
  EXPECT_EQ(0x1100Fu, xb_setlength(buf, 37));
  EXPECT_EQ("slen", xt::onlyReport().user);
  EXPECT_EQ(36u, xb_getlength(buf));
  xb_retbuf(buf);
}

// The pool hands out its chunks filled with a pattern; asked to, XAPI
// zeroes all of a buffer, and its body is all of it.
TEST_F(XapiMemory, ZeroedBufferOfTheApplPools) {
  void* buf = nullptr;
  // Memory type 1, 100 bytes, with the zero flag set. The whole total length must read as zero,
  // not only the 100 bytes asked for.
  ASSERT_EQ(0u, xb_getbuf(1, 100, 1, &buf));
  const std::uint32_t total = xb_gettotallength(buf);
  EXPECT_LE(100u, total);
  EXPECT_EQ(total, xb_getlength(buf));
  const std::vector<unsigned char> zeroes(total);
  EXPECT_EQ(0, std::memcmp(zeroes.data(), buf, total));
  // Type-1 buffers are expected to come from the pool at normal_pool_id.
  EXPECT_EQ(normal_pool_id, xb_header(buf)->pool_id);
  EXPECT_TRUE(xt::reports().empty());
  xb_retbuf(buf);
}

TEST_F(XapiMemory, CopySizesAreComparedAtFullWidth) {
  void* buf = nullptr;
  ASSERT_EQ(0u, xb_getbuf(1, 100, 0, &buf));
  ASSERT_EQ(0u, xb_setlength(buf, 100));
  std::vector<char> mem(65540);
  // 65540 is 0x10004, so a comparison cut to 16 bits would see 4 and accept it. The refusal shows
  // the full value is checked against the length of 100.
  EXPECT_EQ(0x11013u, xb_copybuf2mem(mem.data(), buf, 65540));
  EXPECT_EQ(0x11013u, xb_copybuf2mem(mem.data(), buf, 101));
  EXPECT_EQ(0u, xb_copybuf2mem(mem.data(), buf, 100));
  // Each of the two refusals files one report.
  EXPECT_EQ(2u, xt::reports().size());
  xb_retbuf(buf);
}

TEST_F(XapiMemory, CopyBetweenBodiesHonoursTheirOffsets) {
  void *src = nullptr, *dest = nullptr;
  ASSERT_EQ(0u, xb_getbuf(1, 100, 1, &src));
  ASSERT_EQ(0u, xb_getbuf(1, 100, 1, &dest));
  std::memcpy(static_cast<char*>(src) + 4, "abcd", 4);
  // The source body is the 4 bytes "abcd" at offset 4. The destination body starts at offset 8.
  xb_header(src)->offset = 4;
  xb_header(src)->length = 4;
  xb_header(dest)->offset = 8;
  // The copy reads from the source offset and writes at the destination offset, so "abcd" lands at
  // dest + 8.
  EXPECT_EQ(0u, xb_copybuf2buf(dest, src, 4));
  EXPECT_EQ(0, std::memcmp(static_cast<char*>(dest) + 8, "abcd", 4));
  // 5 bytes exceed the source length of 4.
  EXPECT_EQ(0x11013u, xb_copybuf2buf(dest, src, 5));
  xb_header(dest)->length = 3;
  // A destination length of 3 is too small for 4 bytes, which gives a different code, 0x11007.
  EXPECT_EQ(0x11007u, xb_copybuf2buf(dest, src, 4));
  xb_retbuf(src);
  xb_retbuf(dest);
}

TEST_F(XapiMemory, MovingOwnerBufferGoesBackOnlyByItsOwnerWhileChecked) {
  void* buf = nullptr;
  ASSERT_EQ(0u, xb_getbuf(1, 32, 0, &buf));
  // With XB_MOVING_OWNER set, the checks below expect only the owning task to release the buffer.
  ASSERT_EQ(0u, xb_changeownerctrl(buf, XB_MOVING_OWNER));
  std::uint32_t rc = 0;
  // The task shares ROOT's priority, so it runs only when xt::yield gives up the processor.
  xt::Task other("RETB", [&] { rc = xb_retbuf(buf); });
  xt::yield();
  EXPECT_EQ(0x11004u, rc);
  xt::Report r = xt::onlyReport();
  EXPECT_EQ(2u, r.cls);
  EXPECT_EQ("rbuf", r.user);

  // With xapi_owner_check at 0 a foreign release succeeds. It is set back to 1 at once so later
  // tests run with checking on.
  xapi_owner_check = 0;
  xt::Task unchecked("RETC", [&] { rc = xb_retbuf(buf); });
  xt::yield();
  xapi_owner_check = 1;
  EXPECT_EQ(0u, rc);
  EXPECT_EQ(0x1100Au, xb_retbuf(buf));  // a second release finds it not allocated
}

TEST_F(XapiMemory, OwnerControlChangesOnlyByTheOwner) {
  void* buf = nullptr;
  ASSERT_EQ(0u, xb_getbuf(1, 32, 0, &buf));
  // After this change, only the owner may change the control again.
  EXPECT_EQ(0u, xb_changeownerctrl(buf, XB_FIXED_OWNER));
  std::uint32_t rc = 0;
  xt::Task other("COWN", [&] { rc = xb_changeownerctrl(buf, XB_NO_OWNER_CHECK); });
  xt::yield();
  // A control change from another task is refused with 0x11008.
  EXPECT_EQ(0x11008u, rc);
  // The other task's refusal report is cleared so that only the next report is checked.
  xt::clearReports();
  // 7 is not an accepted owner control value, so the call answers 0x11021 with a "cown" report.
  EXPECT_EQ(0x11021u, xb_changeownerctrl(buf, 7));
  EXPECT_EQ("cown", xt::onlyReport().user);
  xb_retbuf(buf);
}

// Flow 0 is XAPI's own; flow numbers are handed out from 1 and other tests
// of the process create flows, so the one never created is a number past any.
TEST_F(XapiMemory, OnlyCreatedFlowsAreCounted) {
  // Flow 0 cannot be counted, and neither can 0xFFFF, which lies beyond any flow created.
  EXPECT_EQ(0x11015u, xfc_inc(0));
  EXPECT_EQ(0x11015u, xfc_inc(0xFFFFu));
  // Each refusal files its own "xfci" report.
  ASSERT_EQ(2u, xt::reports().size());
  EXPECT_EQ("xfci", xt::reports()[0].user);
  std::uint32_t flow = 0;
  // The name "XAPI" identifies flow 0.
  EXPECT_EQ(0u, xfc_ident("XAPI", &flow));
  EXPECT_EQ(0u, flow);
}

TEST_F(XapiMemory, DiscardThresholdIsReportedAndTheCountStays) {
  std::uint32_t flow = 0;
  // The last numeric argument, 5, acts as the discard threshold: four increments succeed and the
  // fifth answers 0x11018.
  ASSERT_EQ(0u, xfc_createflow("DISC", 0, nullptr, nullptr, 100, nullptr, nullptr, 5, &flow));
  for (int i = 0; i < 4; ++i) ASSERT_EQ(0u, xfc_inc(flow));
  EXPECT_EQ(0x11018u, xfc_inc(flow));
  std::uint32_t count = 0;
  EXPECT_EQ(0u, xfc_getcount(flow, &count));
  // The refused fifth increment is still counted, so the count reads 5.
  EXPECT_EQ(5u, count);
  xt::Report r = xt::onlyReport();
  EXPECT_EQ(1u, r.cls);
  EXPECT_EQ("xfci", r.user);
}

// highWaterCalls counts calls of the flow callback. countHighWater returns the new count, and the
// test resets it right before the send.
std::uint32_t highWaterCalls = 0;
std::uint32_t countHighWater(void*) { return ++highWaterCalls; }

TEST_F(XapiMemory, FlowOfASentMessageIsCountedUntilItIsReceived) {
  std::uint32_t flow = 0, qid = 0, count = 0;
  ASSERT_EQ(0u, xfc_createflow("SEND", 0, nullptr, nullptr, 0, countHighWater, nullptr, 10, &flow));
  ASSERT_EQ(0u, xq_create("QFLW", 0, 0, &qid));
  T_xapi_msg msg{};
  highWaterCalls = 0;
  // Sending with a flow stamps msg.flow_id and raises the flow count to 1. The callback runs once
  // for this single send.
  ASSERT_EQ(0u, xapi_internal_send(qid, &msg, flow, 0));
  EXPECT_EQ(flow, msg.flow_id);
  EXPECT_EQ(1u, highWaterCalls);
  xfc_getcount(flow, &count);
  EXPECT_EQ(1u, count);
  T_xapi_msg got{};
  // Taking the message off the queue brings the count back to 0.
  ASSERT_EQ(0u, xq_receive(qid, RTEMS_NO_WAIT, 0, &got));
  xfc_getcount(flow, &count);
  EXPECT_EQ(0u, count);
  xq_delete(qid);
}

}  // namespace
