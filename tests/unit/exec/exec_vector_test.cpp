// Directives from vectors, and vectors pending at a raised emulated level.
#include <string>

#include "exec_test_support.h"
#include "platform/cpu/cpu_port.h"

namespace exectest {
namespace {

using VectorTest = ExecTest;

volatile std::uint32_t pending_vectors = 0;
void (*vector_body)() = nullptr;

// Runs the pending vector the way the interrupt controller does: nested
// inside interrupt entry and exit, dispatching held.
void run_pending_vectors() {
  while (pending_vectors != 0) {
    pending_vectors = pending_vectors - 1;
    _ISR_Nest_level = _ISR_Nest_level + 1;
    _Thread_Disable_dispatch();
    vector_body();
    _Thread_Unnest_dispatch();
    _ISR_Nest_level = _ISR_Nest_level - 1;
  }
}

// Marks one vector pending while the level is raised; it runs when it drops.
void raise_vector(void (*body)()) {
  vector_body = body;
  rtems_mode previous = 0;
  rtems_task_mode(RTEMS_INTERRUPT_MASK, RTEMS_INTERRUPT_MASK, &previous);
  pending_vectors = 1;
  rtems_task_mode(0, RTEMS_INTERRUPT_MASK, &previous);
}

class VectorFixture : public ExecTest {
 protected:
  void SetUp() override {
    ExecTest::SetUp();
    cpu_install_pending_vectors(&pending_vectors, run_pending_vectors);
  }
  void TearDown() override {
    cpu_install_pending_vectors(nullptr, nullptr);
    ExecTest::TearDown();
  }
};

rtems_id busy_semaphore = 0;
rtems_id empty_queue = 0;
rtems_id empty_region = 0;
std::vector<rtems_status_code> statuses;

void call_blocking_directives() {
  rtems_event_set events_out = 0;
  rtems_message m{};
  void* segment = nullptr;
  statuses = {
      rtems_semaphore_obtain(busy_semaphore, RTEMS_DEFAULT_OPTIONS, 0),
      rtems_message_queue_receive(empty_queue, &m, RTEMS_DEFAULT_OPTIONS, 10),
      rtems_event_receive(0x8, RTEMS_DEFAULT_OPTIONS, 0, &events_out),
      rtems_region_get_segment(empty_region, 3000, RTEMS_DEFAULT_OPTIONS, 0, &segment),
      rtems_task_wake_after(1),
      // Not blocking: a no-wait call answers as it would anywhere.
      rtems_semaphore_obtain(busy_semaphore, RTEMS_NO_WAIT, 0),
  };
}

alignas(16) unsigned char region_area[4096];

TEST_F(VectorFixture, BlockingDirectiveFromAVectorIsCalledFromIsr) {
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_semaphore_create(name_of("BUSY"), 0, 0, &busy_semaphore));
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_message_queue_create(name_of("EMPT"), 0, 0, &empty_queue));
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_region_create(name_of("SMAL"), region_area, sizeof region_area, 16, 0, &empty_region));
  void* taken = nullptr;
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_region_get_segment(empty_region, 3000, RTEMS_NO_WAIT, 0, &taken));
  statuses.clear();
  raise_vector(call_blocking_directives);
  EXPECT_EQ((std::vector<rtems_status_code>{RTEMS_CALLED_FROM_ISR, RTEMS_CALLED_FROM_ISR, RTEMS_CALLED_FROM_ISR,
                                            RTEMS_CALLED_FROM_ISR, RTEMS_CALLED_FROM_ISR, RTEMS_UNSATISFIED}),
            statuses);
  rtems_region_return_segment(empty_region, taken);
  rtems_region_delete(empty_region);
}

void note_vector() { note("vector"); }

void level_one_task(rtems_task_argument) {
  note("start level " + std::to_string(_CPU_ISR_Get_level()));
  rtems_mode previous = 0;
  rtems_task_mode(0, RTEMS_INTERRUPT_MASK, &previous);
  note("lowered from " + std::to_string(previous & RTEMS_INTERRUPT_MASK));
  park();
}

TEST_F(VectorFixture, TaskStartedAtLevelOneRunsThePendingVectorWhenItLowersIt) {
  vector_body = note_vector;
  rtems_mode previous = 0;
  rtems_task_mode(RTEMS_INTERRUPT_MASK, RTEMS_INTERRUPT_MASK, &previous);   // keep it pending here
  pending_vectors = 1;
  spawn("LVL1", 10, level_one_task, 0, RTEMS_INTERRUPT_MASK);
  EXPECT_EQ((std::vector<std::string>{"start level 1", "vector", "lowered from 1"}), events);
  EXPECT_EQ(1u, _CPU_ISR_Get_level());   // this task's own level came back with it
  rtems_task_mode(0, RTEMS_INTERRUPT_MASK, &previous);
  EXPECT_EQ(0u, _CPU_ISR_Get_level());
}

void send_event_to_test_task() { rtems_event_send(exec_find_object(name_of("TEST"), EXEC_CLASS_TASK), 0x4); }

TEST_F(VectorFixture, TaskReadiedByAVectorRunsAtTheNextDispatchPoint) {
  rtems_event_set out = 0;
  vector_body = send_event_to_test_task;
  rtems_mode previous = 0;
  rtems_task_mode(RTEMS_INTERRUPT_MASK, RTEMS_INTERRUPT_MASK, &previous);
  pending_vectors = 1;
  // The test task blocks; the level of the task that runs next is 0, so the
  // vector runs there and readies the test task again.
  spawn("OPEN", test_priority + 1, [](rtems_task_argument) { park(); });
  EXPECT_EQ(RTEMS_SUCCESSFUL, rtems_event_receive(0x4, RTEMS_DEFAULT_OPTIONS, 0, &out));
  EXPECT_EQ(0x4u, out);
  rtems_task_mode(0, RTEMS_INTERRUPT_MASK, &previous);
}

}  // namespace
}  // namespace exectest
