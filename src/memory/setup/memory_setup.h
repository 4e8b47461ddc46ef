// The tool's memory set-up: from the descriptor tables it builds the system
// allocators over blocks of the host heap and over the hot reset-safe areas
// of the zone, the XAPI memory and buffer pools with their interceptors, the
// naming services and the allocator names, and hands XAPI its memory. It
// runs once, early in the root task, after the file API and before XAPI.
#ifndef KELDO_MEMORY_SETUP_MEMORY_SETUP_H
#define KELDO_MEMORY_SETUP_MEMORY_SETUP_H

#include <cstdint>

#include "memory/memmngt/allocatormulti.h"
#include "memory/memmngt/memmngt.h"
#include "memory/memmngt/memmngt_builders.h"
#include "memory/memmngt/nameserver.h"

class Ostream;
class ProzoneClient;

// The set-up's results.
extern MemMngt::Allocator_ifc* sysSemi;
extern MemMngt::Allocator_ifc* sysHeap;
extern MemMngt::AllocatorGroup* sysHeapGroup;
extern unsigned long sysHeapGroupCount;
extern MemMngt::Allocator_ifc* sysChip;
extern MemMngt::Allocator_ifc* sysSemiPlusHeap;
extern MemMngt::Allocator_ifc* sysHeapPlusChip;
extern MemMngt::Allocator_ifc* xapiMemPool;
extern MemMngt::Allocator_ifc* sysXAPIPoolPlusHeap;
extern MemMngt::Allocator_ifc* xapiBufPoolAppl;
extern MemMngt::Allocator_ifc* xapiBufPoolChip;
extern MemMngt::Allocator_ifc* sysRS;
// 3 when the zone held the memory manager's data of format 3, else 4.
extern int previousVersion;
extern int generate_overflow_trace;

// The descriptor tables; the set-up writes the starts and lengths it gives
// the blocks into them.
extern MemMngt::SysMemoryDescr semiStaticMemory;
extern MemMngt::SysMemoryDescr dynamicMemory;
extern MemMngt::SysMemoryDescr chipMemory;
extern MemMngt::SysMemoryDescr rsMemory;
extern MemMngt::SysMemoryDescr hotRsMemory;
extern MemMngt::PoolDescr xapiBuffers;
extern MemMngt::PoolDescr xapiBuffersAppl;
extern MemMngt::PoolDescr xapiBuffersChip;

// The whole set-up; xm_init's result.
int initMemoryMngt();
// sysRS over the ordinary reset-safe areas; the start-up does not call it.
void initMemoryMngtRS(int MMMCleanedUp);
// Finds or creates the descriptor's areas in the zone and builds their
// allocators (a group when there are several) and their name server.
void configureRSMemory(MemMngt::SysMemoryDescr descr, int MMMCleanedUp, MemMngt::Allocator*& allocator,
                       MemMngt::NameServer*& nameServer, MemMngt::AllocatorGroup*& group, int updateSystemMemory);
// Gives every entry a host block within budget bytes in all; the entry that
// reaches the budget is cut to it and becomes the last.
void allocateMemory(MemMngt::SysMemoryDescr* descr, unsigned long budget);
// Drops the entries of length 0, keeping the others' order.
void cleanupMemoryDescriptor(MemMngt::SysMemoryDescr* descr);
// Adds the zone's spare to the heap group; the start-up does not call it.
void extendHeapWithProzoneSpare();
void showMemoryMap(Ostream& out);
void registerMemoryMngtToDebug(unsigned long criticalVtraceBufId);

namespace MemMngt {
SysMemoryDescr* getRSMemoryDescription();
}

// The reset-safe zone's spare for the heap: the client "HEAP", built once in
// static storage with the program's global objects and never destroyed.
extern ProzoneClient* memmUnusedProzoneMemory;
void constructProzoneSpare();
// The spare's zone address; null while it has none.
void* unusedProzoneMemoryAddress();
constexpr unsigned long unusedProzoneMemorySize = 2700000;

// Between the XAPI memory pools and the heap behind them: the pre-interceptor
// refuses the heap from interrupt context, the post-interceptor traces the
// heap's calls when overflow tracing is on.
class PreInterceptor : public MemMngt::AllocatorMultiInterceptor {
 public:
  int malloc(unsigned long& index, MemMngt::Status& status, std::size_t& size, void*& buffer,
             MemMngt::Options& options) override;
};

class PostInterceptor : public MemMngt::AllocatorMultiInterceptor {
 public:
  explicit PostInterceptor(MemMngt::Allocator_ifc* reported) : reported_m(reported) {}
  int malloc(unsigned long& index, MemMngt::Status& status, std::size_t& size, void*& buffer,
             MemMngt::Options& options) override;
  int free(unsigned long& index, MemMngt::Status& status, void*& buffer, MemMngt::Options& options) override;

 private:
  MemMngt::Allocator_ifc* reported_m;
};

#endif
