// The kernel trace tool: call-stack contexts that name the originator of an
// action (a task, or a full context with a user id and a call stack), the
// resource-owner counters (rsc.h) and the semaphore trace (semtrc.h). The
// tool's start-up sets the three up once, after the debug dispatcher.
//
// Context ids: 0 to 511 a task's XAPI index, 512 interrupt context, 513 + n
// the full context in element n of the context pool.
#ifndef KELDO_MEMORY_KRNLTRC_TRCTOOL_H
#define KELDO_MEMORY_KRNLTRC_TRCTOOL_H

#include <cstddef>
#include <cstdint>

#include "exec/kword.h"
#include "memory/memmngt/allocatorctrl.h"
#include "memory/memmngt/allocatorpool.h"
#include "memory/memmngt/trace_tool_port.h"

constexpr std::uint32_t maxNrTasks = 512;
constexpr std::uint32_t intrTaskId = 512;
constexpr std::uint32_t fullContextId = 513;

struct TaskContext {
  TraceContext info_m;
};

extern TaskContext taskContext[maxNrTasks + 1];
// 0 until trctool_init; every context operation does nothing before.
extern int initialized;

// One element of the context pool: the user id (the address of a chunk head
// or a controller, so one pointer wide), then the trace context.
class FullContext {
 public:
  // Elements of the context pool; null when the pool has none left.
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* element) noexcept;
  FullContext() {}
  ~FullContext();

  // The context controller over a pool of one context of no call stack in
  // "sysSemi", known as "appTraceTool".
  static void initialize();
  // count contexts of depth call-stack words from parent; false (the old
  // pool kept) when parent cannot give them.
  static bool configure(MemMngt::Allocator_ifc* parent, std::uint32_t count, std::uint32_t depth);
  // Made on first use, never destroyed: exit-time destructors elsewhere may
  // still allocate or free through it.
  static MemMngt::AllocatorCtrl* getMemMngr();
  // Bytes of a context with depth call-stack words; the object itself, with
  // its one declared word, always fits.
  static constexpr std::uint32_t contextBytes(std::uint32_t depth) {
    return static_cast<std::uint32_t>(sizeof(kword) + offsetof(TraceContext, callstack_m) +
                                      sizeof(kword) * (depth > 1 ? depth : 1));
  }
  // The element of the pool with the id's index when it is in use, else null.
  static FullContext* getFullContext(std::uint32_t id);
  // Elements in use of the pool (0 when the controller holds no pool).
  static std::uint32_t getCurrentInUse();

  static std::uint32_t getMaxDepth() { return maxDepth_m; }
  static std::uint32_t getTotalCount() { return count_m; }
  static void* pool() { return poolIfc_m; }

  // 513 + the element's index in the pool.
  std::uint32_t getContextId();
  kword getUserId() const { return userId_m; }
  void setUserId(kword userId) { userId_m = userId; }
  void setTaskId(std::uint32_t taskId) { info_m.taskId_m = taskId; }
  TraceContext* getTraceContext() { return &info_m; }
  // The call stack above the caller, skipCount frames left out.
  void fillTraceContext(std::uint32_t skipCount);

 private:
  static void narrowPool();

  static MemMngt::SmartPointer<MemMngt::Pool> poolIfc_m;
  static std::uint32_t maxDepth_m;
  static std::uint32_t count_m;

  kword userId_m;
  TraceContext info_m;
};

// The tool's part of the start-up: contexts, task contexts, the three
// "krnl" debug hooks, the owner counters and the semaphore trace; the memory
// manager and XAPI reach the tool from then on.
void trctool_init();

// A context for the calling task: 513 and up for a full context with the
// call stack, the task's own index when the pool has none left.
void trctool_alloc_context(kword userId, std::uint32_t skipCount, std::uint32_t* id);
// Frees the full context id when it holds userId; anything else is left alone.
void trctool_free_context(kword userId, std::uint32_t id);
// The context of id with its user id and depth; null and 0 when there is none.
void trctool_query_context(std::uint32_t id, TraceContext** context, kword* userId, std::uint32_t* maxDepth);

void dbg_trctool_help();
std::uint32_t dbg_trctool_cmd(char* line, int* index, char* cmdWord);

#endif
