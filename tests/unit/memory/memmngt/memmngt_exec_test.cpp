// The memory manager inside the executive: the semaphore factory and its
// lock, the big lock, and callers that wait for memory.
#include <gtest/gtest.h>

#include "exec_start.h"
#include "memmngt_test_support.h"
#include "memory/memmngt/allocatorctrl.h"
#include "memory/memmngt/allocatorpool.h"
#include "memory/memmngt/factory.h"
#include "memory/memmngt/lock.h"
#include "memory/memmngt/memmngt_flat.h"
#include "memory/memmngt/memmngt_port.h"
#include "memory/memmngt/tracedebug.h"
#include "platform/psos/psos.h"

namespace {

using namespace MemMngt;
using memmngt_test::HostParent;

// Extra option bits passed along with the wait option in every waiting call below, so those calls
// run the same way.
constexpr Options quiet = 0x00060000;

// sm_ident on node 0 returns zero only when a semaphore with that name exists, so the tests can
// see which spares were created or deleted.
bool semaphoreNamed(const char* name) {
  std::uint32_t id = 0;
  return sm_ident(name, 0, &id) == 0;
}

// The factory is set up once per process, as the tool's memory set-up does.
void ensureSemaphores() {
  // Function-local statics are set up on the first call only, so initFull runs once however many
  // tests call this. Its 100 is the spare count that the names M000 to M099 reflect.
  static HostParent parent;
  static Status status = Init::initFull(parent, 100);
  // An ASSERT here returns from this helper only. The calling test goes on, and its own checks
  // then fail.
  ASSERT_EQ(Status_OK, status);
}

// Startup creates MMGT and the spares M000 to M099, but no M100. create hands out slot 0 first.
// Once all 100 spares are taken, the next create makes a new semaphore. destroy puts it back into
// empty slot 0, so it keeps its name. When no slot is empty, destroy deletes the semaphore
// instead.
TEST(Semaphores, SparesAreNamedInOrderAndRecycled) {
  ensureSemaphores();
  // initFull also sets the system memory mutex, so the value must be non-zero.
  EXPECT_NE(0u, TraceDebug::systemMemoryMutex);
  for (const char* name : {"MMGT", "M000", "M042", "M099"}) EXPECT_TRUE(semaphoreNamed(name)) << name;
  EXPECT_FALSE(semaphoreNamed("M100"));
  unsigned long first = SemaphoreFactory::create();
  std::uint32_t m000 = 0;
  sm_ident("M000", 0, &m000);
  EXPECT_EQ(m000, first);
  // Takes the 99 spares that are left, leaving every slot empty.
  for (int i = 1; i < 100; ++i) SemaphoreFactory::create();
  unsigned long extra = SemaphoreFactory::create();  // all slots empty: a new one
  EXPECT_TRUE(semaphoreNamed("M100"));
  SemaphoreFactory::destroy(extra);  // refills slot 0
  EXPECT_EQ(extra, SemaphoreFactory::_semArray[0]);
  EXPECT_TRUE(semaphoreNamed("M100"));
  // Non-zero values make every other slot look occupied, so the next destroy has nowhere to park
  // its semaphore.
  for (unsigned long i = 1; i < 100; ++i) SemaphoreFactory::_semArray[i] = 1;  // as if all were back
  SemaphoreFactory::destroy(first);  // no empty slot: deleted
  EXPECT_FALSE(semaphoreNamed("M000"));
  // Slots go back to zero so factory state doesn't carry over into later tests in this process.
  for (unsigned long i = 1; i < 100; ++i) SemaphoreFactory::_semArray[i] = 0;
}

// The factory is set up first whichever order gtest picks. Then each lock type does one malloc and
// free round trip through a fresh controller. The int cast names the failing type.
TEST(Semaphores, SemaphoreAndTaskLocksGuardTheController) {
  ensureSemaphores();
  for (LockType type : {LockType_Sem, LockType_Task, LockType_Intr}) {
    HostParent parent;
    AllocatorPool* pool = Factory::createPool(parent, ChunkType_BC, 20, 2, 0, 0, nullptr);
    AllocatorCtrl ctrl(pool, type);
    void* p = nullptr;
    ASSERT_EQ(Status_OK, ctrl.malloc(20, p, 0, 0, nullptr)) << int(type);
    EXPECT_EQ(Status_OK, ctrl.free(p, 0, nullptr)) << int(type);
  }
}

// A second task that asks for memory and waits for it.
struct Waiter {
  // Status starts as an error and buffer as a non-null sentinel, so the test can tell whether
  // malloc overwrote them. done is set only after malloc returns.
  AllocatorCtrl* ctrl;
  Time timeout;
  Status status = Status_Error;
  void* buffer = reinterpret_cast<void*>(1);
  bool done = false;
};

// Runs in its own task. After recording the result it suspends itself rather than returning, so it
// stays alive until the test deletes it.
void waiterBody(rtems_task_argument arg) {
  auto* w = reinterpret_cast<Waiter*>(arg);
  w->status = w->ctrl->malloc(20, w->buffer, MemMngt_Option_Wait | quiet, w->timeout, nullptr);
  w->done = true;
  rtems_task_suspend(0);
}

// Starts a task named WAI plus the tag, with the Waiter's address as its argument. The tests check
// the waiter's state right after start or release with no delay, so they rely on it running at
// once.
rtems_id startWaiter(Waiter& w, char tag) {
  rtems_id id = 0;
  EXPECT_EQ(0u, rtems_task_create(rtems_build_name('W', 'A', 'I', tag), 50, 64 * 1024, RTEMS_DEFAULT_MODES,
                                  RTEMS_DEFAULT_ATTRIBUTES, &id));
  EXPECT_EQ(0u, rtems_task_start(id, waiterBody, reinterpret_cast<rtems_task_argument>(&w)));
  return id;
}

// The pool's single 20-byte chunk is held by the test, so the waiter blocks. Releasing the chunk
// must wake the waiter with that same chunk, so its buffer equals held.
TEST(Waiting, AReleaseWakesTheWaiter) {
  HostParent parent;
  AllocatorPool* pool = Factory::createPool(parent, ChunkType_BC, 20, 1, 0, 0, nullptr);
  AllocatorCtrl ctrl(pool, LockType_Intr);
  void* held = nullptr;
  ASSERT_EQ(Status_OK, ctrl.malloc(20, held, 0, 0, nullptr));
  Waiter w{&ctrl, 5000};
  rtems_id id = startWaiter(w, 'A');
  EXPECT_FALSE(w.done);  // it waits
  ctrl.free(held, 0, nullptr);
  EXPECT_TRUE(w.done);
  EXPECT_EQ(Status_OK, w.status);
  EXPECT_EQ(held, w.buffer);
  rtems_task_delete(id);
}

// The waiter gives up after 50 ticks while the test sleeps 100. Its sentinel buffer is overwritten
// with nullptr and the status is a time-out.
TEST(Waiting, TimeRunningOutIsATimeOutWithoutMemory) {
  HostParent parent;
  AllocatorPool* pool = Factory::createPool(parent, ChunkType_BC, 20, 1, 0, 0, nullptr);
  AllocatorCtrl ctrl(pool, LockType_Intr);
  void* held = nullptr;
  ASSERT_EQ(Status_OK, ctrl.malloc(20, held, 0, 0, nullptr));
  Waiter w{&ctrl, 50};
  rtems_id id = startWaiter(w, 'B');
  rtems_task_wake_after(100);
  EXPECT_TRUE(w.done);
  EXPECT_EQ(Status_Timeout, w.status);
  EXPECT_EQ(nullptr, w.buffer);
  rtems_task_delete(id);
}

// Waits that end oddly: a release arriving together with the time-out, and a
// wake-up that comes as the time runs out.
struct OddWait {
  // Stands in for event receive: it frees the held chunk during the wait, then reports what the
  // code calls a time-out. The controller's retry still finds the chunk, so the expected result is
  // OK.
  static std::uint32_t timeOutAfterRelease(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t*) {
    ctrl->free(held, 0, nullptr);
    return 6;  // timed out
  }
  // Reports a normal wake-up but advances the fake clock by the whole timeout. The retry finds the
  // pool still empty and must end in a time-out.
  static std::uint32_t wokenLate(std::uint32_t, std::uint32_t, std::uint32_t timeout, std::uint32_t*) {
    clock += timeout;
    return 0;
  }
  // Replaces the OS clock. The state is static so the plain function pointers in OsPort can reach
  // it.
  static std::uint32_t now() { return clock; }
  static AllocatorCtrl* ctrl;
  static void* held;
  static std::uint32_t clock;
};
AllocatorCtrl* OddWait::ctrl = nullptr;
void* OddWait::held = nullptr;
std::uint32_t OddWait::clock = 0;

// For each case, evReceive and getTime in the OS port are swapped for one waiting malloc with
// timeout 30. The previous port, which setOsPort returns, is put back afterwards. OK must come
// with a non-null pointer and a time-out with nullptr.
TEST(Waiting, EveryWaitIsFollowedByOneMoreAttempt) {
  const struct {
    std::uint32_t (*receive)(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t*);
    Status status;
  } cases[] = {{OddWait::timeOutAfterRelease, Status_OK}, {OddWait::wokenLate, Status_Timeout}};
  for (const auto& c : cases) {
    HostParent parent;
    AllocatorPool* pool = Factory::createPool(parent, ChunkType_BC, 20, 1, 0, 0, nullptr);
    AllocatorCtrl ctrl(pool, LockType_Intr);
    OddWait::ctrl = &ctrl;
    ASSERT_EQ(Status_OK, ctrl.malloc(20, OddWait::held, 0, 0, nullptr));
    // Starts from the defaults so only the two hooks change.
    OsPort port = defaultOsPort();
    port.evReceive = c.receive;
    port.getTime = OddWait::now;
    OsPort before = setOsPort(&port);
    void* p = reinterpret_cast<void*>(1);
    Status status = ctrl.malloc(20, p, MemMngt_Option_Wait | quiet, 30, nullptr);
    // Restored before the checks so later tests run against the default port.
    setOsPort(&before);
    EXPECT_EQ(c.status, status);
    EXPECT_EQ(c.status == Status_OK, p != nullptr);
  }
}

}  // namespace

// Runs all tests inside the executive. The task count leaves room for the waiter tasks next to the
// test task.
int main(int argc, char** argv) {
  ExecStartConfig config;
  config.semaphores = 120;  // MMGT, MEMC, 100 spares and the ones made on demand
  config.tasks = 8;
  return exec_run_gtest(argc, argv, config);
}
