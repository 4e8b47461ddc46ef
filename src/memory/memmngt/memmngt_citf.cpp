/*
 * Offers the memory manager to C callers through plain handles. Each entry checks its pointer
 * arguments, reports the first null one through the error service with Status_Failed_Check, and
 * then forwards to the allocator, controller, pool view or name server behind the handle.
 * Allocators are created under a parent found by name in the allocator naming: a controller is
 * placed in memory taken from the parent, and the factory builds its storage. Destruction looks up
 * the same parent by name to give both back. Allocator bindings are multi allocators over arrays
 * of handles, and name servers are built in caller memory and bound in their own naming.
 */
#include "memory/memmngt/memmngt_flat.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <new>

#include "memory/memmngt/allocatorctrl.h"
#include "memory/memmngt/allocatordynamic.h"
#include "memory/memmngt/allocatormulti.h"
#include "memory/memmngt/allocatorpool.h"
#include "memory/memmngt/allocatorsemi.h"
#include "memory/memmngt/factory.h"
#include "memory/memmngt/memmngt_builders.h"
#include "memory/memmngt/nameserver.h"
#include "memory/memmngt/nameserver_naming.h"
#include "platform/common/err_service.h"

using namespace MemMngt;

const char* const MemMngt_AllocName_sysSemi = "sysSemi";
const char* const MemMngt_AllocName_sysHeap = "sysHeap";
const char* const MemMngt_AllocName_sysChip = "sysChip";
const char* const MemMngt_AllocName_sysRS = "sysRS";
const char* const MemMngt_AllocName_sysHotRS = "sysHotRS";
const char* const MemMngt_AllocName_xapiMemPool = "xapiMemPool";
const char* const MemMngt_AllocName_xapiBufPoolAppl = "xapiBufPoolAppl";
const char* const MemMngt_AllocName_xapiBufPoolChip = "xapiBufPoolChip";

namespace {

const char citfFile[] = "src/MEMMNGT/sources/citf";
constexpr std::uint32_t citfError = 0x10007;
constexpr int nullLine = 136;
constexpr int getLockTypeLine = 170;
constexpr int setLockTypeLine = 187;
constexpr int getChunkTypeLine = 204;
constexpr int destroyLine = 632;
constexpr int tooSmallLine = 755;
constexpr int existsLine = 800;
constexpr int bindLine = 814;
// Returned when a required argument is null or when a lookup or memory request the entry depends
// on fails.
constexpr Status nullStatus = Status_Failed_Check;

void report(int line, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats into a fixed 256-byte buffer, so longer texts are cut. The text goes to the error
// service as a recoverable error of this module, carrying the caller's line argument.
void report(int line, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  err_report(citfError, ERR_CLASS_RECOV, "memm", citfFile, line, text, 0);
}

// Reports the first null argument.
bool given(std::initializer_list<const void*> arguments) {
  // Stops at the first null, so one call reports at most once; an empty list counts as given.
  for (const void* argument : arguments) {
    if (argument == nullptr) {
      report(nullLine, "unexpected null pointer");
      return false;
    }
  }
  return true;
}

// %lx wants an unsigned long, so handles are printed as their address value.
unsigned long handleValue(const void* handle) { return reinterpret_cast<unsigned long>(handle); }

// Only controllers know a lock type and chunk type; a multi allocator or other interface has no
// controller and is reported with the handle's address.
AllocatorCtrl* controllerOf(MemMngt_Allocator_ifc alloc, int line) {
  AllocatorCtrl* ctrl = alloc->getController();
  if (ctrl == nullptr) report(line, "%lx is not an AllocatorCtrl", handleValue(alloc));
  return ctrl;
}

// The allocator name is bound to, reported when there is none.
Allocator_ifc* findAllocator(const char* name) {
  // A missing naming and an unbound name both end in the null-pointer report; for the second,
  // found is cleared and then checked.
  AllocatorNaming* naming = AllocatorNaming::getInstance();
  if (!given({name, naming})) return nullptr;
  Allocator_ifc* found = nullptr;
  if (naming->find(name, found) != Status_OK) found = nullptr;
  return given({found}) ? found : nullptr;
}

// Any failure of the parent's malloc becomes a null result with a report.
void* take(Allocator_ifc& parent, std::size_t size) {
  void* memory = nullptr;
  if (parent.malloc(size, memory, 0, 0, nullptr) != Status_OK) memory = nullptr;
  return given({memory}) ? memory : nullptr;
}

// A controller without storage in memory of parent; build gives the storage.
template <class Build>
MemMngt_Allocator_ifc createController(const char* parentName, MemMngt_LockType lockType, Build build) {
  // The controller exists before build runs. If build yields no storage, the controller is
  // destroyed and its memory handed back to parent.
  Allocator_ifc* parent = findAllocator(parentName);
  void* memory = parent != nullptr ? take(*parent, controllerBytes) : nullptr;
  if (memory == nullptr) return nullptr;
  auto* ctrl = new (memory) AllocatorCtrl(nullptr, lockType);
  Allocator* storage = build(*parent);
  if (!given({storage})) {
    ctrl->~AllocatorCtrl();
    parent->free(memory, 0, nullptr);
    return nullptr;
  }
  ctrl->setAllocator(storage);
  return ctrl;
}

// A binding: a multi allocator over the caller's array, which it keeps
// knowing, so the array itself can be given back to a finder.
class BoundArray : public AllocatorMulti {
 public:
  // array_m is the caller's own array, which MemMngt_findBinding hands back, so the caller keeps
  // it for as long as the name stays bound.
  BoundArray(Allocator_ifc** handles, unsigned long count) : AllocatorMulti(handles, count), array_m(handles) {}
  Allocator_ifc** array() const { return array_m; }

 private:
  Allocator_ifc** array_m;
};

// Pool::narrow gives an empty view for a handle without pool storage. That case is reported and
// yields 0, so 0 cannot be told apart from a real zero figure.
template <class Figure>
std::uint32_t poolFigure(MemMngt_Allocator_ifc alloc, Figure figure) {
  Pool pool = Pool::narrow(alloc, 0);
  return given({static_cast<void*>(pool)}) ? figure(pool) : 0;
}

}  // namespace

MemMngt_Status MemMngt_malloc(MemMngt_Allocator_ifc alloc, unsigned long size, void** buffer,
                              MemMngt_Options options) {
  // Cleared first, so a caller that passed a buffer sees null when alloc is missing.
  if (buffer != nullptr) *buffer = nullptr;
  if (!given({alloc, buffer})) return nullStatus;
  return alloc->malloc(size, *buffer, options, 0, nullptr);
}

MemMngt_Status MemMngt_free(MemMngt_Allocator_ifc alloc, void* buffer, MemMngt_Options options) {
  if (!given({alloc, buffer})) return nullStatus;
  return alloc->free(buffer, options, nullptr);
}

MemMngt_Status MemMngt_sync(MemMngt_Allocator_ifc alloc, void* buffer, unsigned long size, int* update,
                            MemMngt_Options options) {
  if (!given({alloc, buffer, update})) return nullStatus;
  return alloc->sync(buffer, size, *update, options);
}

MemMngt_Status MemMngt_getSize(MemMngt_Allocator_ifc alloc, void* buffer, unsigned long* size,
                               MemMngt_Options options) {
  if (!given({alloc, buffer, size})) return nullStatus;
  // Goes through a size_t because the C side uses unsigned long; *size is written even when
  // getSize fails.
  std::size_t found = 0;
  Status status = alloc->getSize(buffer, found, options);
  *size = found;
  return status;
}

void MemMngt_setDefaultOptions(MemMngt_Allocator_ifc alloc, MemMngt_Options options) {
  if (given({alloc})) alloc->setDefaultOptions(options);
}

MemMngt_Options MemMngt_getDefaultOptions(MemMngt_Allocator_ifc alloc) {
  return given({alloc}) ? alloc->getDefaultOptions() : 0;
}

MemMngt_LockType MemMngt_getLockType(MemMngt_Allocator_ifc alloc) {
  // Without a controller the None value is returned after the report, so None alone does not show
  // that the allocator has no lock.
  AllocatorCtrl* ctrl = given({alloc}) ? controllerOf(alloc, getLockTypeLine) : nullptr;
  return ctrl != nullptr ? ctrl->getLockType() : MemMngt_LockType_None;
}

void MemMngt_setLockType(MemMngt_Allocator_ifc alloc, MemMngt_LockType lockType) {
  AllocatorCtrl* ctrl = given({alloc}) ? controllerOf(alloc, setLockTypeLine) : nullptr;
  if (ctrl != nullptr) ctrl->setLockType(lockType);
}

MemMngt_ChunkType MemMngt_getChunkType(MemMngt_Allocator_ifc alloc) {
  AllocatorCtrl* ctrl = given({alloc}) ? controllerOf(alloc, getChunkTypeLine) : nullptr;
  return ctrl != nullptr ? ctrl->getChunkType() : MemMngt_ChunkType_None;
}

std::uint32_t MemMngt_PoolGetChunkSize(MemMngt_Allocator_ifc alloc) {
  return poolFigure(alloc, [](Pool& p) { return p.getChunkSize(); });
}
std::uint32_t MemMngt_PoolGetLowestFree(MemMngt_Allocator_ifc alloc) {
  return poolFigure(alloc, [](Pool& p) { return p.getLowestFree(); });
}
std::uint32_t MemMngt_PoolGetTotalChunks(MemMngt_Allocator_ifc alloc) {
  return poolFigure(alloc, [](Pool& p) { return p.getTotalChunks(); });
}
std::uint32_t MemMngt_PoolGetFreeChunks(MemMngt_Allocator_ifc alloc) {
  return poolFigure(alloc, [](Pool& p) { return p.getFreeChunks(); });
}

MemMngt_Allocator_ifc MemMngt_createPool(MemMngt_MemoryType memType, MemMngt_LockType lockType,
                                         MemMngt_ChunkType chunkType, unsigned long elementSize,
                                         unsigned long initialNrElem, std::uint16_t incNrElem,
                                         std::uint16_t incCount) {
  const MemMngt_PoolDescriptor descriptor = {static_cast<std::uint32_t>(elementSize),
                                             static_cast<std::uint32_t>(initialNrElem), incNrElem, incCount};
  // Chip memory comes from sysChip, every other memory type from sysHeap.
  const char* parent = memType == MemMngt_MemoryType_Chip ? MemMngt_AllocName_sysChip : MemMngt_AllocName_sysHeap;
  return MemMngt_createPool_generic(parent, lockType, chunkType, descriptor);
}

MemMngt_Allocator_ifc MemMngt_createPool_generic(const char* parentName, MemMngt_LockType lockType,
                                                 MemMngt_ChunkType chunkType, MemMngt_PoolDescriptor d) {
  return createController(parentName, lockType, [&](Allocator_ifc& parent) -> Allocator* {
    return Factory::createPool(parent, chunkType, d.elementSize, d.initialNrElem, d.incNrElem, d.incCount, nullptr);
  });
}

MemMngt_Allocator_ifc MemMngt_createSemiStatic(const char* parentName, MemMngt_LockType lockType,
                                               MemMngt_ChunkType chunkType, unsigned long totalSize) {
  return createController(parentName, lockType, [&](Allocator_ifc& parent) -> Allocator* {
    return Factory::createSemiStatic(parent, chunkType, totalSize, nullptr);
  });
}

MemMngt_Allocator_ifc MemMngt_createDynamic(const char* parentName, MemMngt_LockType lockType,
                                            MemMngt_ChunkType chunkType, unsigned long totalSize) {
  return createController(parentName, lockType, [&](Allocator_ifc& parent) -> Allocator* {
    return Factory::createDynamic(parent, chunkType, totalSize, nullptr);
  });
}

// Compares instead of subtracting, since the difference of two unsigned sizes would wrap: 8
// against 16 gives -1.
int MemMngt_PoolDescriptor_Compare(const void* a, const void* b) {
  std::uint32_t x = static_cast<const MemMngt_PoolDescriptor*>(a)->elementSize;
  std::uint32_t y = static_cast<const MemMngt_PoolDescriptor*>(b)->elementSize;
  return x < y ? -1 : x > y ? 1 : 0;
}

MemMngt_Allocator_ifc MemMngt_createGroup(const char* parentName, MemMngt_LockType lockType,
                                          MemMngt_ChunkType chunkType, MemMngt_PoolDescriptor* descriptors,
                                          unsigned long count) {
  if (!given({descriptors})) return nullptr;
  return createController(parentName, lockType, [&](Allocator_ifc& parent) -> Allocator* {
    // The slot array and the group object are taken separately from parent. The slots are cleared
    // so that an index whose pool is not created stays null.
    auto* slots = static_cast<Allocator**>(take(parent, count * sizeof(Allocator*)));
    void* memory = slots != nullptr ? take(parent, roundUpA(sizeof(AllocatorGroup))) : nullptr;
    if (memory == nullptr) return nullptr;
    std::fill(slots, slots + count, nullptr);
    auto* group = new (memory) AllocatorGroup(slots, count, chunkType, MemoryType_None);
    // Sorts the caller's descriptors in place by ascending element size, so the group's indexes
    // run from the smallest chunk size up and the caller's array comes back reordered.
    std::qsort(descriptors, count, sizeof *descriptors, MemMngt_PoolDescriptor_Compare);
    for (unsigned long i = 0; i < count; ++i) {
      const MemMngt_PoolDescriptor& d = descriptors[i];
      group->setIndex(static_cast<int>(i), Factory::createPool(parent, chunkType, d.elementSize, d.initialNrElem,
                                                               d.incNrElem, d.incCount, nullptr));
    }
    return *group;
  });
}

MemMngt_Allocator_ifc MemMngt_createMulti(const char* parentName, MemMngt_Allocator_ifc* handles,
                                          unsigned long count) {
  Allocator_ifc* parent = given({handles}) ? findAllocator(parentName) : nullptr;
  // Unlike a binding, the handles are set one by one into slots taken from parent, so the caller's
  // array is not kept.
  auto* slots = parent != nullptr ? static_cast<Allocator_ifc**>(take(*parent, count * sizeof(Allocator_ifc*))) : nullptr;
  void* memory = slots != nullptr ? take(*parent, multiBytes) : nullptr;
  if (memory == nullptr) return nullptr;
  auto* multi = new (memory) AllocatorMulti(slots, count);
  for (unsigned long i = 0; i < count; ++i) multi->setIndex(i, handles[i]);
  return multi;
}

MemMngt_Status MemMngt_destroyAllocator(MemMngt_MemoryType memType, MemMngt_Allocator_ifc handle) {
  return MemMngt_destroyAllocator_generic(
      memType == MemMngt_MemoryType_Chip ? MemMngt_AllocName_sysChip : MemMngt_AllocName_sysHeap, handle);
}

MemMngt_Status MemMngt_destroyAllocator_generic(const char* parentName, MemMngt_Allocator_ifc handle) {
  Allocator_ifc* parent = given({handle}) ? findAllocator(parentName) : nullptr;
  if (parent == nullptr) return nullStatus;
  // Only controllers can be destroyed. Their storage goes back through the factory, then the
  // controller object is destroyed and freed to parent, so parentName must name the allocator it
  // was created from.
  AllocatorCtrl* ctrl = handle->getController();
  if (ctrl == nullptr) {
    report(destroyLine, "%lx is not an AllocatorCtrl object", handleValue(handle));
    return nullStatus;
  }
  Allocator* storage = ctrl->getAllocator(0);
  std::uint32_t status = storage != nullptr ? Factory::destroyAllocator(*parent, storage, nullptr) : Status_OK;
  ctrl->~AllocatorCtrl();
  status |= parent->free(ctrl, 0, nullptr);
  return status;
}

// The bind status is dropped.
void MemMngt_addToNameServer(const char* name, MemMngt_Allocator_ifc* handles, int count) {
  MemMngt_bindToAllocatorNameServer(name, handles, count);
}

MemMngt_Status MemMngt_bindToAllocatorNameServer(const char* name, MemMngt_Allocator_ifc* handles, int count) {
  AllocatorNaming* naming = AllocatorNaming::getInstance();
  // The binding object is always taken from sysHeap, whatever allocators the handles come from.
  Allocator_ifc* heap = given({name, handles, naming}) ? findAllocator(MemMngt_AllocName_sysHeap) : nullptr;
  void* memory = heap != nullptr ? take(*heap, roundUpA(sizeof(BoundArray))) : nullptr;
  if (memory == nullptr) return nullStatus;
  auto* multi = new (memory) BoundArray(handles, static_cast<unsigned long>(count));
  return naming->bind(name, multi, 0);
}

bool MemMngt_findBinding(const char* name, MemMngt_Allocator_ifc** handles, int* count) {
  AllocatorNaming* naming = AllocatorNaming::getInstance();
  Allocator_ifc* bound = nullptr;
  if (name == nullptr || naming == nullptr || naming->find(name, bound) != Status_OK) return false;
  // Only bindings made through MemMngt_bindToAllocatorNameServer are BoundArray objects. Any other
  // bound allocator, a missing name or a missing naming yields false without a report.
  auto* binding = dynamic_cast<BoundArray*>(bound->narrowToAllocatorMulti());
  if (binding == nullptr) return false;
  *handles = binding->array();
  *count = static_cast<int>(binding->getSize());
  return true;
}

MemMngt_Status MemMngt_unbindFromAllocatorNameServer(const char* name) {
  AllocatorNaming* naming = AllocatorNaming::getInstance();
  if (!given({name, naming}) || findAllocator(MemMngt_AllocName_sysHeap) == nullptr) return nullStatus;
  return naming->unbind(name);
}

MemMngt_Status MemMngt_findFromAllocatorNameServer(const char* name, MemMngt_Allocator_ifc* handle, unsigned long max,
                                                   MemMngt_Allocator_ifc* array, unsigned long* found) {
  // array may be null only when max is 0; with no array the call still tells how many handles the
  // name holds.
  if (!given({name, found}) || (max != 0 && !given({array}))) return nullStatus;
  *found = 0;
  if (array != nullptr) std::fill(array, array + max, nullptr);
  AllocatorNaming* naming = AllocatorNaming::getInstance();
  if (!given({naming})) return nullStatus;
  Allocator_ifc* bound = nullptr;
  Status status = naming->find(name, bound);
  // handle receives the bound allocator itself, even when it is a multi allocator.
  if (handle != nullptr) *handle = status == Status_OK ? bound : nullptr;
  if (status != Status_OK) return status;
  AllocatorMulti* multi = bound->narrowToAllocatorMulti();
  // A plain allocator counts as a binding of one.
  if (multi == nullptr) {
    *found = 1;
    if (array != nullptr) array[0] = bound;
    return Status_OK;
  }
  *found = multi->getSize();
  if (array == nullptr) return Status_OK;
  // found already holds the needed count here, so the caller can retry with an array of that size.
  if (max < multi->getSize()) {
    report(tooSmallLine, "MemMngt_findFromAllocatorNameServer : array too small : needed = %d",
           static_cast<int>(multi->getSize()));
    return Status_TooBig;
  }
  for (unsigned long i = 0; i < max; ++i) array[i] = multi->getIndex(i);
  return Status_OK;
}

MemMngt_NameServer_ifc MemMngt_createNameServer(void* start, unsigned long size, MemMngt_LockType lockType,
                                                unsigned long nrOfElements, const char* name) {
  NameServerNaming* naming = NameServerNaming::getInstance();
  if (!given({start, name, naming})) return nullptr;
  AllocatorWrapper wrapper(start, static_cast<unsigned int>(size));
  NameServer_ifc* existing = nullptr;
  // A name already present is refused before anything is built in start's memory.
  if (naming->find(name, existing) == Status_OK) {
    report(existsLine, "%s exists already in nameServerNaming", name);
    return nullptr;
  }
  NameServer* ns = Factory::createNameServer(wrapper, lockType, nrOfElements, nullptr);
  if (!given({ns})) return nullptr;
  // A failed bind is only reported: the new name server is still returned, just not findable by
  // name.
  if (naming->bind(name, ns, 0) != Status_OK) report(bindLine, "binding %s in nameServerNaming failed", name);
  return ns;
}

MemMngt_Status MemMngt_findNameServer(const char* name, MemMngt_NameServer_ifc* handle) {
  NameServerNaming* naming = NameServerNaming::getInstance();
  if (!given({name, handle})) return nullStatus;
  *handle = nullptr;
  if (!given({naming})) return nullStatus;
  NameServer_ifc* ns = nullptr;
  Status status = naming->find(name, ns);
  if (status == Status_OK) *handle = ns;
  return status;
}

MemMngt_Status MemMngt_bindToNameServer(MemMngt_NameServer_ifc nameServer, const char* name, void* pointer) {
  return given({nameServer, name, pointer}) ? nameServer->bind(name, pointer, 0) : nullStatus;
}

MemMngt_Status MemMngt_unbindFromNameServer(MemMngt_NameServer_ifc nameServer, const char* name) {
  return given({nameServer, name}) ? nameServer->unbind(name) : nullStatus;
}

MemMngt_Status MemMngt_findNameFromNameServer(MemMngt_NameServer_ifc nameServer, const char* name, void** pointer) {
  if (!given({nameServer, name, pointer})) return nullStatus;
  *pointer = nullptr;
  return nameServer->find(name, *pointer);
}
