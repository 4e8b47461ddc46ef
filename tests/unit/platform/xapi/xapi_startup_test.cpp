// The XAPI start-up as the root task runs it, on the tool's memory set-up.
#include <gtest/gtest.h>

#include "exec/exec_show.h"
#include "memory/setup/memory_setup.h"
#include "platform/psos/psos.h"
#include "platform/xapi/xapi_buffer.h"
#include "platform/xapi/xapi_flow.h"
#include "platform/xapi/xapi_memory.h"
#include "platform/xapi/xapi_notepad.h"
#include "platform/xapi/xapi_setup.h"
#include "platform/xapi/xapi_task.h"
#include "platform/xapi/xapi_time.h"
#include "xapi_test_support.h"

namespace {

class XapiStartup : public testing::Test {
 protected:
  // Unlike the other fixtures, OS calls are not switched on here.
  void SetUp() override { xt::clearReports(); }
};

TEST_F(XapiStartup, TimerTasksWaitForEventsAtRootPriority) {
  xt::yield();  // they have not run yet: ROOT had the processor
  for (const char* name : {"ti00", "ti01"}) {
    SCOPED_TRACE(name);
    std::uint32_t tid = 0;
    ASSERT_EQ(0u, t_ident(name, 0, &tid));
    Exec_task_info info{};
    ASSERT_EQ(RTEMS_SUCCESSFUL, exec_task_info(tid, &info));
    EXPECT_EQ(1u, info.current_priority);  // pSOS+ 255, the same as ROOT
    EXPECT_NE(0u, info.modes & RTEMS_NO_ASR);
    EXPECT_NE(0u, info.state & EXEC_STATE_WAITING_FOR_EVENT);
  }
  // Expected start-up values: 12 notepads per task and 10 ms per tick.
  EXPECT_EQ(12u, xapi_nr_notepads);
  EXPECT_EQ(10u, xapi_msec2tick);
  EXPECT_TRUE(xt::reports().empty());
}

TEST_F(XapiStartup, MemoryComesFromTheSetUpsAllocators) {
  EXPECT_EQ(sysXAPIPoolPlusHeap, xm_general_allocator());
  EXPECT_EQ(sysHeap, appl_mem_ifc);
  EXPECT_EQ(sysChip, chip_mem_ifc);
  EXPECT_EQ(sysSemi, semi_mem_ifc);
  EXPECT_EQ(42u, pool_max);
  // pool_max is 42, and the normal and chip pools sit on the set-up's buffer-pool allocators.
  EXPECT_EQ(xapiBufPoolAppl, pool[normal_pool_id].alloc_ifc);
  EXPECT_EQ(xapiBufPoolChip, pool[chip_pool_id].alloc_ifc);
  void* block = nullptr;
  ASSERT_EQ(0u, xm_getmem(64, &block));
  EXPECT_TRUE(xm_ismem(block));  // so operator delete sends it back here
  EXPECT_EQ(0u, xm_retmem(block));
}

TEST_F(XapiStartup, ReservedNotepadsThenSevenMoreThenNone) {
  // Notepads 0 to 4 are reserved for XAPI's own uses.
  EXPECT_EQ(0u, load_group_notepad);
  EXPECT_EQ(1u, task_name_notepad);
  EXPECT_EQ(2u, task_group_notepad);
  EXPECT_EQ(3u, callstatistics_notepad);
  EXPECT_EQ(4u, backtracelog_notepad);
  // xt_allocreg hands out the remaining notepads 5 to 11 in order.
  for (std::uint32_t expected = 5; expected < 12; ++expected) {
    std::uint32_t reg = 0;
    EXPECT_EQ(0u, xt_allocreg(&reg));
    EXPECT_EQ(expected, reg);
  }
  std::uint32_t reg = 0;
  // Once all twelve are in use the call fails with 0x11033 and writes 12, one past the last index.
  EXPECT_EQ(0x11033u, xt_allocreg(&reg));
  EXPECT_EQ(12u, reg);
  xt::Report r = xt::onlyReport();
  EXPECT_EQ(0x11033u, r.number);
  EXPECT_EQ(2u, r.cls);
  EXPECT_EQ("ntpg", r.user);
}

TEST_F(XapiStartup, EachSetUpRunsOnce) {
  struct Case {
    const char* user;
    std::uint32_t (*call)();
  };
  // Each set-up call has its own user tag in the report.
  const Case cases[] = {
      {"inim", [] { return xm_initmem(nullptr); }},
      {"init", [] { return xm_init(nullptr, nullptr, nullptr); }},
      {"ibuf", [] { return xb_initbuf(nullptr, nullptr, nullptr, 1); }},
      {"rtci", [] { return xrtc_init(); }},
      {"fini", [] { return xfc_init(32); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    xt::clearReports();
    // Start-up has already run each of these, so a second call answers 0x11008 and files a class-2
    // report.
    EXPECT_EQ(0x11008u, c.call());
    xt::Report r = xt::onlyReport();
    EXPECT_EQ(0x11008u, r.number);
    EXPECT_EQ(2u, r.cls);
    EXPECT_EQ(c.user, r.user);
  }
}

}  // namespace
