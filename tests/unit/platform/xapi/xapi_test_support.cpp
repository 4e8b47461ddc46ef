/*
 * Shared helpers for the XAPI unit tests. Every error report is captured through err_set_handler
 * into a vector that the tests read and clear. Helpers drive clock ticks and yield the processor
 * until tasks at the running task's priority have run, and OS calls can be switched on or off.
 * runTests sets the handler, initialises gtest, optionally runs MigrRootStart, then runs all tests
 * and exits. Task runs a test body in its own task at priority 255, and TestAllocator counts its
 * calls and can refuse mallocs.
 */
#include "xapi_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "exec/exec_port.h"
#include "exec/exec_show.h"
#include "migrator/MigrStart.h"
#include "platform/board/board.h"
#include "platform/common/err_service.h"
#include "platform/common/os_calls.h"
#include "platform/psos/psos.h"
#include "platform/xapi/xapi_task.h"
#include "platform/xapi/xapi_time.h"

namespace xt {

namespace {

// Reports in the order they arrived, emptied by clearReports.
std::vector<Report> reports_g;

std::uint32_t capture(std::uint32_t errortype, std::uint32_t errorclass, const char* name, const char*, int,
                      const char* errorinfo) {
  // A null name or info is stored as an empty string. The handler returns 0.
  reports_g.push_back(Report{errortype, errorclass, name ? name : "", errorinfo ? errorinfo : ""});
  return 0;
}

constexpr std::uint32_t taskPriority = 255;  // as ROOT: runs only when ROOT yields or blocks
constexpr std::uint32_t taskStack = 0x10000;

}  // namespace

const std::vector<Report>& reports() { return reports_g; }
void clearReports() { reports_g.clear(); }

Report onlyReport() {
  // The test fails unless exactly one report was filed. The last report, or an empty one, is
  // returned either way.
  EXPECT_EQ(1u, reports_g.size());
  return reports_g.empty() ? Report{} : reports_g.back();
}

void runTests(bool startXapi) {
  exec_set_idle_advance(false);
  err_set_handler(capture);
  testing::InitGoogleTest(&argcount, argarray);
  if (startXapi) {
    // A failed start-up exits with the low six bits of its code plus 64, e.g. 0x11008 gives 8 | 64
    // = 72.
    if (std::uint32_t rc = MigrRootStart()) std::exit(static_cast<int>(rc & 0x3F) | 64);
  }
  std::exit(RUN_ALL_TESTS());
}

void ticks(int n) {
  for (int i = 0; i < n; ++i) {
    // Each tick is followed by xapi_kick.
    board_tick();
    xapi_kick();
  }
}

namespace {

// Whether a task other than the running one waits for the processor at its priority.
bool othersReady() {
  Exec_task_info self{};
  exec_task_info(0, &self);
  // Slots are numbered from 1 up to the table size.
  for (std::uint32_t slot = 1; slot <= exec_task_table_size(); ++slot) {
    Exec_task_info info{};
    if (exec_task_slot(slot, &info) && info.id != self.id && info.state == EXEC_STATE_READY &&
        info.current_priority == self.current_priority) {
      return true;
    }
  }
  return false;
}

}  // namespace

void yield() {
  do {
    // A zero-length wait hands the processor to ready tasks of equal priority. It repeats until
    // none is left ready, so they have all run to a block or a suspend.
    tm_wkafter(0);
  } while (othersReady());
}

void allowOsCalls(bool on) { set_pmd_flag(on ? 1 : 0); }

Task::Task(const char* name, std::function<void()> body, Kind kind) : body_m(std::move(body)), kind_m(kind) {
  std::uint32_t rc = kind == xapi ? xt_create(name, taskPriority, taskStack, 0, 0, &id_m)
                                  : t_create(name, taskPriority, taskStack, 0, 0, &id_m);
  EXPECT_EQ(0u, rc);
  // The Task's own address goes in as the first start argument so the static entry can find its
  // body.
  const kword args[4] = {reinterpret_cast<kword>(this), 0, 0, 0};
  EXPECT_EQ(0u, t_start(id_m, 0, entry, args));
}

// An XAPI task gives its notepad block back.
Task::~Task() {
  if (kind_m == xapi) {
    xt_delete(id_m);
  } else {
    t_delete(id_m);
  }
}

void Task::entry(std::uintptr_t self, std::uintptr_t, std::uintptr_t, std::uintptr_t) {
  auto task = reinterpret_cast<Task*>(self);
  // The body runs once. done_m is set after it returns, and the task then suspends itself so it
  // never returns from its entry.
  task->body_m();
  task->done_m = true;
  t_suspend(0);
}

MemMngt::Status TestAllocator::malloc(std::size_t size, void*& buffer, MemMngt::Options options,
                                      MemMngt::Time timeout, MemMngt::ProtectionContext* protCtxt) {
  // Refused calls are counted too.
  ++mallocs;
  // While refuse is positive, each call uses up one refusal and answers Status_Empty with a null
  // buffer.
  if (refuse > 0) {
    --refuse;
    buffer = nullptr;
    return MemMngt::Status_Empty;
  }
  return BlockAllocator::malloc(size, buffer, options, timeout, protCtxt);
}

MemMngt::Status TestAllocator::free(void* buffer, MemMngt::Options options, MemMngt::ProtectionContext* protCtxt) {
  ++frees;
  return BlockAllocator::free(buffer, options, protCtxt);
}

}  // namespace xt
