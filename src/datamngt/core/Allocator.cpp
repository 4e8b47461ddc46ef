#include "datamngt/core/Allocator.h"

#include <new>
#include <type_traits>

#include "datamngt/core/Attribute.h"
#include "datamngt/core/FileTable.h"
#include "datamngt/error/Error.h"
#include "memory/memmngt/allocatorctrl.h"
#include "memory/memmngt/allocatormulti.h"
#include "memory/memmngt/allocatorpool.h"
#include "memory/memmngt/factory.h"
#include "memory/memmngt/memmngt_flat.h"
#include "memory/memmngt/nameserver.h"
#include "platform/trace/Ostream.h"

namespace {

const char* const allocatorSource = "Allocator.cpp";
const char* const groupName = "DMMP";

// The database reports an empty pool itself ("Table pool exhausted"), so the
// pool's controller must hand the failure back instead of ending the run.
constexpr MemMngt::Options silent = MemMngt_Option_No_ErrorHandling | MemMngt_Option_No_ErrorPrint;
// Every object is constructed over its whole block, so filling a block on
// each allocation and release would be work thrown away on every table
// open; the release mark in a block's last word, which catches a second
// release, stays.
constexpr MemMngt::Options poolOptions = silent | MemMngt_Option_NoFill;

// The static instance holds plain pointers only: no exit-time destructor
// can tear the pools down while a late destructor still frees into them.
static_assert(std::is_trivially_destructible_v<CAllocator>);

// Reports what could not be made, at the caller's line; the run ends. The
// fuzz build's clang has no std::source_location over this library, hence
// the built-in both compilers know.
void failed(const char* what, int line = __builtin_LINE()) {
  CError::NRecError(DM_ERR_RESOURCE, what, allocatorSource, line);
}

// An object in memory of the heap that is never given back.
template <class T, class... Args>
T* lastingIn(MemMngt::Allocator_ifc& heap, Args... args) {
  void* memory = nullptr;
  if (heap.malloc(sizeof(T), memory, silent, 0, nullptr) != MemMngt::Status_OK || memory == nullptr) return nullptr;
  return new (memory) T(args...);
}

MemMngt::AllocatorCtrl* poolControl(MemMngt::Allocator_ifc& heap, MemMngt::Allocator* pool) {
  MemMngt::AllocatorCtrl* ctrl = lastingIn<MemMngt::AllocatorCtrl>(heap, pool, MemMngt::LockType_None);
  if (ctrl != nullptr) ctrl->setDefaultOptions(poolOptions);
  return ctrl;
}

}  // namespace

CAllocator* CAllocator::getInstance() {
  static CAllocator instance;
  return &instance;
}

void CAllocator::init(const T_InitValues& values) {
  if (initDone_m) return;
  initDone_m = true;
  MemMngt::Allocator_ifc* heap = nullptr;
  MemMngt::AllocatorNaming* naming = MemMngt::AllocatorNaming::getInstance();
  if (naming == nullptr || naming->find(MemMngt_AllocName_sysHeap, heap) != MemMngt::Status_OK || heap == nullptr) {
    return failed("Allocator sysHeap not found");
  }
  // The file table is the largest table object. The pools are laid out as
  // their blocks are first taken: a container of few tables never touches
  // most of the megabyte they span.
  allocators_m[attributeSlot] = MemMngt::Factory::createPool(*heap, MemMngt::ChunkType_Raw, sizeof(CAttribute),
                                                             values.MaxNbrFields, 0, 0, nullptr, true);
  allocators_m[fileTableSlot] = MemMngt::Factory::createPool(*heap, MemMngt::ChunkType_Raw, sizeof(CFileTable),
                                                             values.MaxNbrTables, 0, 0, nullptr, true);
  if (allocators_m[attributeSlot] == nullptr) return failed("Attribute pool not created");
  if (allocators_m[fileTableSlot] == nullptr) return failed("Table pool not created");
  allocatorGroup_m = lastingIn<MemMngt::AllocatorGroup>(*heap, allocators_m, 2ul, MemMngt::ChunkType_Raw,
                                                        MemMngt::MemoryType_Normal);
  if (allocatorGroup_m == nullptr) return failed("Allocator group not created");
  allocatorGroupCtrl_m = lastingIn<MemMngt::AllocatorCtrl>(*heap, static_cast<MemMngt::Allocator*>(*allocatorGroup_m),
                                                           MemMngt::LockType_Sem);
  attributeAllocatorCtrl_m = poolControl(*heap, allocators_m[attributeSlot]);
  fileTableAllocatorCtrl_m = poolControl(*heap, allocators_m[fileTableSlot]);
  if (allocatorGroupCtrl_m == nullptr || attributeAllocatorCtrl_m == nullptr || fileTableAllocatorCtrl_m == nullptr) {
    return failed("Allocator control not created");
  }
  if (naming->bind(groupName, allocatorGroupCtrl_m, 0) != MemMngt::Status_OK) failed("DMMP not bound");
}

Ostream& operator<<(Ostream& stream, const CAllocator& allocator) {
  if (allocator.allocatorGroupCtrl_m == nullptr) return stream;
  allocator.allocatorGroupCtrl_m->print(stream);
  static_cast<MemMngt::Allocator*>(*allocator.allocatorGroup_m)->print(stream);
  return stream;
}
