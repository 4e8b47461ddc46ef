/*
 * Tests the purify hooks of the host CPU port: the switch hook without a debugger, nesting locks
 * on the emulated level, the thread id, and the switch callback. Each test restores the hook and
 * current_tcb it changes.
 */
#include <gtest/gtest.h>

#include "cpu_extras_support.h"
#include "platform/cpu/cpu_port.h"
#include "platform/cpu/purify.h"

namespace {

TEST(Purify, WithoutADebuggerThePortHookStays) {
  EXPECT_EQ(purify_is_running(), 0);
  CPU_Context_switch_hook before = _CPU_Context_switch_callback;
  activate_purify();
  EXPECT_EQ(_CPU_Context_switch_callback, before);
}

TEST(Purify, LocksCloseTheEmulatedLevelAndNest) {
  ASSERT_EQ(_CPU_ISR_Get_level(), 0u);
  EXPECT_EQ(pure_lock_size(), 4);
  std::uint32_t outer = 7, inner = 7;
  pure_initialize_lock(&outer);
  EXPECT_EQ(outer, 0u);
  EXPECT_EQ(pure_get_lock(&outer, 1), 1);
  // The outer lock saves level 0 and closes to 31; the inner one saves 31, so only the outer
  // release brings 0 back.
  EXPECT_EQ(_CPU_ISR_Get_level(), 31u);
  EXPECT_EQ(pure_get_lock(&inner, 1), 1);
  EXPECT_EQ(inner, 31u);
  pure_release_lock(&inner);
  EXPECT_EQ(_CPU_ISR_Get_level(), 31u);
  pure_release_lock(&outer);
  EXPECT_EQ(_CPU_ISR_Get_level(), 0u);
}

TEST(Purify, ThreadIdIsTheRunningControlBlock) {
  EXPECT_EQ(pure_thread_id_size(), int(sizeof(kword)));
  Thread_Control* saved = current_tcb;
  // pure_thread_id reads current_tcb, so it is pointed at the running thread and put back
  // afterward.
  current_tcb = _Thread_Executing_get();
  kword a = 0, b = 1;
  pure_thread_id(&a);
  pure_thread_id(&b);
  EXPECT_EQ(a, reinterpret_cast<kword>(_Thread_Executing_get()));
  EXPECT_TRUE(pure_thread_id_equal(&a, &b));
  b = 0;
  EXPECT_FALSE(pure_thread_id_equal(&a, &b));
  current_tcb = saved;
}

Thread_Control* seenInside_m;

TEST(Purify, SwitchCallbackFollowsTheIncomingTask) {
  CPU_Context_switch_hook before = _CPU_Context_switch_callback;
  // Starting the more urgent task switches to it at once, so it records its own control block;
  // blocking switches back and current_tcb follows.
  _CPU_Context_switch_callback = context_switch_callback;
  seenInside_m = nullptr;
  rtems_id id = cpux::start_task("PURE", [](rtems_task_argument) {
    seenInside_m = current_tcb;
    cpux::block_forever();
  });
  Thread_Control* self = _Thread_Executing_get();
  Thread_Control* after = current_tcb;
  _CPU_Context_switch_callback = before;
  EXPECT_EQ(seenInside_m, cpux::task_info(id).tcb);
  EXPECT_EQ(after, self);
  rtems_task_delete(id);
}

}  // namespace
