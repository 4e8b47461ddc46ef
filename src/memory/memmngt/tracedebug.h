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

class AllocatorMulti;
class ChunkStrategy;

// A value match: size bytes (at most 8) at offset into a chunk's data.
struct MemoryMatch {
  std::uint16_t offset;
  std::uint16_t size;
  std::uint8_t string[8];
};

// Up to five matches that must all hold; no match in use: a free query.
struct MemoryQuery {
  static constexpr unsigned maxMatches = 5;
  int matches;
  MemoryMatch match[maxMatches];
};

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
  static constexpr unsigned nrOfQueries = 10;
  static MemoryQuery query[nrOfQueries];
  // A multi allocator whose interfaces are the recorder's slots, made by init.
  static AllocatorMulti* multiAllController;

  // The "memm" command procedures: they sit above the memory manager, whose
  // set-up installs them.
  struct Commands {
    void (*help)();
    std::uint32_t (*dispatch)(char* str, int* idx, char* cmd);
  };
  static void setCommands(const Commands& commands);

  // Registers "memm" (when its procedures are installed) and the trace ids,
  // seeds the free-memory overview with "sysSemi", "sysRS" and "sysHotRS"
  // (a name not bound leaves its slot empty) and makes the multi allocator
  // over the recorder once.
  static void init(std::uint32_t criticalVtraceBufId);

  static ChunkStrategy* getStrategy(AllocatorCtrl* ctrl);
  static Allocator* getAllocator(AllocatorCtrl* ctrl, unsigned long index = 0);
  // The owner-table index of the call stack that made the recorded
  // controller; 0 when its context is missing, has no call stack or was not
  // made for it.
  static std::uint32_t getOwner(unsigned recorderIndex);
  // Recorded controllers with that owner.
  static unsigned countOwner(std::uint32_t owner);
  // Frees the slot's context and empties the slot.
  static void freeOwner(unsigned recorderIndex);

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
