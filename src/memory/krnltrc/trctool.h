// The kernel trace tool: call-stack contexts that name the originator of an
// action (a task, or a full context with a user id and a call stack), the
// resource-owner counters (rsc.h) and the semaphore trace (semtrc.h). The
// tool's start-up sets the three up once, after the debug dispatcher.
//
// Context ids: 0 to 511 a task's XAPI index, 512 interrupt context, 513 + n
// the full context in element n of the context pool.
#ifndef KELDO_MEMORY_KRNLTRC_TRCTOOL_H
#define KELDO_MEMORY_KRNLTRC_TRCTOOL_H

#include <cstdint>

#include "exec/kword.h"
#include "memory/memmngt/allocatorctrl.h"
#include "memory/memmngt/allocatorpool.h"

constexpr std::uint32_t maxNrTasks = 512;
constexpr std::uint32_t intrTaskId = 512;
constexpr std::uint32_t fullContextId = 513;

// A call stack ends at its first zero word; callstack_m is the start of a
// tail of as many words as the configured depth.
struct TraceContext {
  std::uint32_t taskId_m;
  std::uint32_t callstack_m[1];
};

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
  // The context controller over a pool of one context of no call stack in
  // "sysSemi", known as "appTraceTool".
  static void initialize();
  // count contexts of depth call-stack words from parent.
  static void configure(MemMngt::Allocator_ifc* parent, std::uint32_t count, std::uint32_t depth);
  // Made on first use, never destroyed: exit-time destructors elsewhere may
  // still allocate or free through it.
  static MemMngt::AllocatorCtrl* getMemMngr();
  // Bytes of a context with depth call-stack words.
  static constexpr std::uint32_t contextBytes(std::uint32_t depth) {
    return static_cast<std::uint32_t>(sizeof(kword) + sizeof(std::uint32_t)) + 4 * depth;
  }

  static std::uint32_t getMaxDepth() { return maxDepth_m; }
  static std::uint32_t getTotalCount() { return count_m; }
  static void* pool() { return poolIfc_m; }

 private:
  static MemMngt::SmartPointer<MemMngt::Pool> poolIfc_m;
  static std::uint32_t maxDepth_m;
  static std::uint32_t count_m;

  kword userId_m;
  TraceContext info_m;
};

// The tool's part of the start-up: contexts, task contexts, the three
// "krnl" debug hooks, the owner counters and the semaphore trace.
void trctool_init();

// The "krnl" hook of the contexts ("trctool ..."); the commands come later.
void dbg_trctool_help();
std::uint32_t dbg_trctool_cmd(char* line, int* index, char* cmdWord);

#endif
