// The memory manager's debug centre: the process-wide switches and counters
// the allocators read on every call, the recorder of tracked controllers,
// and the trace event record with its printer.
#ifndef KELDO_MEMORY_MEMMNGT_TRACEDEBUG_H
#define KELDO_MEMORY_MEMMNGT_TRACEDEBUG_H

#include <cstddef>
#include <cstdint>

#include "exec/kword.h"
#include "memory/memmngt/memmngt.h"

namespace MemMngt {

class TraceDebug {
 public:
  enum EventId { TRC_MallocEvent = 0, TRC_FreeEvent = 1, TRC_SyncEvent = 2, TRC_GetSizeEvent = 3 };
  enum TraceType { TRCType_Low = 0, TRCType_Normal = 1, TRCType_Critical = 2, __TRCType_count__ = 3 };

  // One allocator call. Data fields are 32-bit; the controller, the buffer
  // and the return addresses are pointer-wide.
  struct BinTraceInfo {
    static constexpr unsigned arraySize_m = 15;
    static constexpr unsigned skipCount_m = 5;
    std::uint32_t event_m;
    std::uint32_t retValue_m;
    kword ctrl_m;
    std::uint32_t size_m;
    std::uint32_t options_m;
    std::uint32_t timeout_m;
    kword ptr_m;
    std::uint32_t update_m;
    kword callstack_m[arraySize_m];  // zero-terminated when shorter
    BinTraceInfo();
  };

  static int useMalloc;
  static int measureTime;
  static std::uint32_t mallocTime;
  static std::uint32_t freeTime;
  static std::uint32_t mallocCount;
  static std::uint32_t freeCount;
  static int extraSize;
  static int checkReleasedWrites;
  static int disablePoolChunkIteration;
  static int moduleCount;
  static std::uint32_t systemMemoryTotal;
  static std::uint32_t systemMemoryUsage;
  static std::uint32_t systemMemoryMutex;
  static std::uint32_t trackControllers;
  static int callerTrace;
  static std::uint32_t dumpSize;
  static std::uint32_t maxNrTasks;
  static int showBrief;
  static int showDetail;
  static int memoryBlocks;
  static int usedChunks;
  static int freeChunks;
  static int chunkOwner;
  static int ownerCount;
  static int useMarking;
  static constexpr unsigned freeMemSize = 20;
  static Allocator_ifc* freeMemAlloc[freeMemSize];
  static std::uint32_t trcId[__TRCType_count__];
  static std::uint32_t binTraceId[__TRCType_count__];
  static constexpr unsigned NRCONTROLLERS = 1000;
  static Allocator_ifc* ctrlRecorder[NRCONTROLLERS];
  static std::uint32_t ctrlRecorderTrcId[NRCONTROLLERS];

  // The "memm" commands and trace registration come with the debug set-up.
  static void init(std::uint32_t criticalVtraceBufId);

  static void registerController(AllocatorCtrl* ctrl);
  static void deregisterController(AllocatorCtrl* ctrl);
  static void generateTrace(BinTraceInfo& info, TraceType type);
  // event_id 0xFFFFFFFF: on the caller's stream, else on a new debug stream.
  static void printTraceEvent(std::uint32_t event_id, void* buffer, std::uint32_t length);

 private:
  static int findController(AllocatorCtrl* ctrl);
};

// Whether an allocation or release writes the fill patterns over the chunk.
inline bool fillsOn(Options options) {
  return TraceDebug::checkReleasedWrites != 0 && !isOptionOn(options, MemMngt_Option_NoFill);
}

}  // namespace MemMngt

#endif
