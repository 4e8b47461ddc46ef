// The reset-safe areas: each descriptor entry is an area of the zone; the
// first area carries the name server through which the node would find its
// allocators again after a reset. The zone is new in every run of the tool,
// so the allocators are always built new, never taken over from the zone.
#include <new>

#include "memory/memmngt/allocatorsemi.h"
#include "memory/memmngt/factory.h"
#include "memory/memmngt/nameserver_naming.h"
#include "memory/memmngt/tracedebug.h"
#include "memory/prozone/prozone.h"
#include "memory/prozone/prozone_client.h"
#include "memory/setup/memory_setup.h"
#include "memory/setup/setup_parts.h"

using namespace MemMngt;

namespace {

constexpr unsigned long areaNameServerEntries = 40;
constexpr char firstAllocatorName[] = "_rsAlloc";

// The entry's start becomes its area's lowest byte (null when the zone has no
// room); a new area is laid out as a heap at once. With the fills on, the
// heap gives its never-used memory the free pattern before handing it out or
// showing it, so the zone's fill byte would only be overwritten.
void placeArea(RawBlockEntryDesc& entry, ChunkType chunkType) {
  std::uint32_t size = entry.length;
  std::uint32_t result = 0;
  const std::uint32_t id = prozone_make_id(entry.name);
  if (TraceDebug::checkReleasedWrites != 0) {
    prozone_create_unfilled(id, &size, &entry.start, &result);
  } else {
    prozone_create(id, &size, &entry.start, &result);
  }
  if (result == PROZONE_AREA_EXISTS && entry.length == size) return;
  createBlockDynamic(entry.start, size, chunkType, 0);
}

// The name server goes to the start of the first area, which then begins
// behind it. Without room for the first area nothing is built: no allocator
// may be laid over address 0.
void initialiseAreas(SysMemoryDescr& descr, Allocator*& allocator, NameServer*& nameServer, AllocatorGroup*& group,
                     int updateSystemMemory) {
  RawBlockEntryDesc& first = descr.entry[0];
  if (first.start == nullptr) return;
  AllocatorWrapper wrapper(first.start, first.length);
  nameServer = Factory::createNameServer(wrapper, LockType_Task, areaNameServerEntries, nullptr);
  const std::uint32_t taken = first.length - static_cast<std::uint32_t>(wrapper.getFreeSpace());
  first.start = static_cast<unsigned char*>(first.start) + taken;
  first.length -= taken;
  allocator = createSystemDynamic(sysSemi, &descr, updateSystemMemory, group, 0);
  if (nameServer != nullptr) nameServer->bind(firstAllocatorName, first.start, 0);
}

}  // namespace

void configureRSMemory(SysMemoryDescr descr, int, Allocator*& allocator, NameServer*& nameServer,
                       AllocatorGroup*& group, int updateSystemMemory) {
  group = nullptr;
  if (descr.nrOfEntries == 0) return;
  for (std::uint32_t i = 0; i < descr.nrOfEntries; ++i) placeArea(descr.entry[i], descr.chunkType);
  initialiseAreas(descr, allocator, nameServer, group, updateSystemMemory);
}

void initMemoryMngtRS(int MMMCleanedUp) {
  AllocatorCtrl* rs = memsetup::controllerIn(*sysSemi, nullptr, rsMemory.lockType);
  sysRS = rs;
  Allocator* allocator = nullptr;
  NameServer* nameServer = nullptr;
  AllocatorGroup* group = nullptr;
  configureRSMemory(rsMemory, MMMCleanedUp, allocator, nameServer, group, 0);
  rs->setAllocator(allocator);
  if (rsMemory.nrOfEntries == 0) return;
  AllocatorNaming::getInstance()->bind(rsMemory.name, sysRS, 0);
  if (nameServer != nullptr) NameServerNaming::getInstance()->bind(rsMemory.name, nameServer, 0);
}

SysMemoryDescr* MemMngt::getRSMemoryDescription() { return &rsMemory; }

ProzoneClient* memmUnusedProzoneMemory = nullptr;

void constructProzoneSpare() {
  alignas(ProzoneClient) static unsigned char storage[sizeof(ProzoneClient)];
  if (memmUnusedProzoneMemory != nullptr) return;
  memmUnusedProzoneMemory =
      new (storage) ProzoneClient(prozone_make_id("HEAP"), unusedProzoneMemorySize, ProzoneClient::resizable, false);
}

void* unusedProzoneMemoryAddress() {
  return memmUnusedProzoneMemory != nullptr ? memmUnusedProzoneMemory->getProzoneAddress() : nullptr;
}

void extendHeapWithProzoneSpare() {
  void* spare = unusedProzoneMemoryAddress();
  if (spare == nullptr) return;
  memsetup::addToHeapGroup(createBlockDynamic(spare, unusedProzoneMemorySize, dynamicMemory.chunkType, 1));
}
