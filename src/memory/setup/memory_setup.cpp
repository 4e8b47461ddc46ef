/*
 * Builds the node's memory management at start-up. initMemoryMngt reads budgets and switches from
 * the command line, takes host blocks for the semi-static, heap and chip areas, and then builds,
 * in a fixed order, a controller over each area, the fallback multis, the XAPI pools with their
 * heap overflow, and the naming services. controllerIn places each controller in memory taken from
 * an interface that already exists, so sysSemi must be built before any other controller and
 * sysSemiPlusHeap before the pools and naming. The globals below are the handles the rest of the
 * node uses. The heap group is filled slot by slot through addToHeapGroup, up to a cap taken from
 * the entry counts.
 */
#include "memory/setup/memory_setup.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "memory/memmngt/memmngt_flat.h"
#include "memory/memmngt/nameserver_naming.h"
#include "memory/memmngt/tracedebug.h"
#include "memory/prozone/prozone.h"
#include "memory/prozone/prozone_host.h"
#include "memory/setup/memm_commands.h"
#include "memory/setup/prozone_copyout.h"
#include "memory/setup/setup_parts.h"
#include "platform/common/cmd_args.h"
#include "platform/common/err_service.h"
#include "platform/cpu/host_pages.h"
#include "platform/fsapi/fsapi.h"
#include "platform/xapi/xapi_buffer.h"
#include "platform/xapi/xapi_memory.h"

using namespace MemMngt;
using memsetup::controllerIn;

// Null until initMemoryMngt runs; sysChip may point to the same controller as sysHeap.
Allocator_ifc* sysSemi = nullptr;
Allocator_ifc* sysHeap = nullptr;
AllocatorGroup* sysHeapGroup = nullptr;
unsigned long sysHeapGroupCount = 0;
Allocator_ifc* sysChip = nullptr;
Allocator_ifc* sysSemiPlusHeap = nullptr;
Allocator_ifc* sysHeapPlusChip = nullptr;
Allocator_ifc* xapiMemPool = nullptr;
Allocator_ifc* sysXAPIPoolPlusHeap = nullptr;
Allocator_ifc* xapiBufPoolAppl = nullptr;
Allocator_ifc* xapiBufPoolChip = nullptr;
Allocator_ifc* sysRS = nullptr;
// markFormatVersion sets this to 3 when the zone's word already held formatVersion, and to 4
// otherwise.
int previousVersion = 0;
// Set by the memmTraceOverflow flag and read by PostInterceptor.
int generate_overflow_trace = 0;

namespace {

constexpr int hostBlockLine = 100;
constexpr Options countUsage = MemMngt_Option_CountUsage;
constexpr Options resize = MemMngt_Option_Resize;
// The value kept in the zone's "PMMV" word.
constexpr std::uint32_t formatVersion = 3;
constexpr std::uint32_t xapiUserPools = 40;
constexpr unsigned long memorySemaphores = 100;
// Size of the buffer for bound names; snprintf cuts a longer name to 31 characters.
constexpr std::size_t nameLength = 32;

// Storage for one object that is built once and never destroyed: exit-time
// destructors elsewhere may still free memory through it.
template <class T>
class Lasting {
 public:
  // Builds the object only on the first call; later calls ignore their arguments and return the
  // same object. The arguments are taken by value.
  template <class... Args>
  T* make(Args... args) {
    if (object_m == nullptr) object_m = new (storage_m) T(args...);
    return object_m;
  }

 private:
  alignas(T) unsigned char storage_m[sizeof(T)];
  T* object_m = nullptr;
};

// Slot counts: semi-static, heap and chip; heap and chip; XAPI pool and heap.
Lasting<AllocatorMulti_Templ<3>> semiPlusHeap;
Lasting<AllocatorMulti_Templ<2>> heapPlusChip;
Lasting<AllocatorMulti_Templ<2>> xapiPlusHeap;
Lasting<PreInterceptor> preInterceptor;
Lasting<PostInterceptor> postInterceptor;

// The ordinary areas and their budgets (parameter, else the default).
struct Area {
  SysMemoryDescr* descr;
  const char* budgetName;
  unsigned long defaultBudget;
};
// allocateMemory spreads each budget over its area's entries, in entry order.
const Area areas[] = {
    {&semiStaticMemory, "sysSemi", 45000000},
    {&dynamicMemory, "sysHeap", 77000000},
    {&chipMemory, "sysChip", 15000000},
};

// Parameter flags and the switch each sets, in this order.
struct Switch {
  const char* name;
  int* target;
  int value;
};
// The order matters: memmNoFill and memmFill both write checkReleasedWrites, so when both are
// given, memmFill wins.
const Switch switches[] = {
    {"memmNoFill", &TraceDebug::checkReleasedWrites, 0}, {"memmFill", &TraceDebug::checkReleasedWrites, 1},
    {"memmTraceOverflow", &generate_overflow_trace, 1},  {"memmMeasureTime", &TraceDebug::measureTime, 1},
    {"useMalloc", &TraceDebug::useMalloc, 1},
};

// The zone reads node files through the file API.
int readNodeFile(const char* path, char* buffer, int size) {
  // Returns -1 when the open fails, and otherwise FSread's result.
  int fd = FSopen(path, FS_O_RDONLY, FS_O_RDONLY);
  if (fd < 0) return -1;
  int n = FSread(fd, buffer, size);
  fsCloseAfterReading(fd);
  return n;
}

// The zone's word "PMMV" says which format of the memory manager's data it holds.
void markFormatVersion() {
  previousVersion = 3;
  std::uint32_t size = sizeof(std::uint32_t);
  std::uint32_t result = 0;
  void* word = nullptr;
  prozone_create(prozone_make_id("PMMV"), &size, &word, &result);
  auto* version = static_cast<std::uint32_t*>(word);
  // The word counts as changed when it was just created, could not be had, or holds another value;
  // formatVersion is then written into it when it exists.
  if (result == PROZONE_AREA_CREATED || version == nullptr || *version != formatVersion) {
    previousVersion = 4;
    if (version != nullptr) *version = formatVersion;
  }
}

void takeHostBlocks(CmdArgs& args) {
  // All three descriptors are compacted first, dropping zero-length entries, before any budget is
  // spent.
  for (const Area& a : areas) cleanupMemoryDescriptor(a.descr);
  for (const Area& a : areas) {
    unsigned long budget = 0;
    // getValue returning false means the parameter is missing, so the default budget is used.
    if (!args.getValue(a.budgetName, &budget)) budget = a.defaultBudget;
    allocateMemory(a.descr, budget);
  }
}

void readSwitches(CmdArgs& args) {
  for (const Switch& s : switches) {
    unsigned long value = 0;
    args.getValue(s.name, &value);
    // Only the low byte is tested: a value of 0x100 leaves the switch as it is. A missing flag
    // leaves value at 0.
    if ((value & 0xFF) != 0) *s.target = s.value;
  }
}

unsigned long membersOf(AllocatorGroup* group) {
  // Returns the member count of the group's multiple, or 0 for a null group.
  return group != nullptr ? static_cast<Allocator*>(*group)->narrowMultiple()->getSize() : 0;
}

void buildSemiStatic() {
  AllocatorGroup* group = nullptr;
  Allocator* semi = createSystemSemiStatic(nullptr, &semiStaticMemory, 1, group, 0);
  // No interface exists yet, so a controller on the stack serves only as the source of the memory
  // for the lasting controller, which sysSemi then points to.
  AllocatorCtrl temporary(semi, LockType_None);
  AllocatorCtrl* ctrl = controllerIn(temporary, semi, LockType_None);
  sysSemi = ctrl;
  // Init::initFull runs while the lock type is still None; the configured lock is set only after
  // it.
  Init::initFull(*ctrl, memorySemaphores);
  ctrl->setLockType(semiStaticMemory.lockType);
  ctrl->setDefaultOptions(countUsage);
}

// Room in the heap group for the hot reset-safe areas and the zone's spare.
void buildHeap() {
  AllocatorCtrl* heap = controllerIn(*sysSemi, nullptr, dynamicMemory.lockType);
  sysHeap = heap;
  if (dynamicMemory.nrOfEntries != 0) {
    // One slot per hot reset-safe entry plus one for the zone's spare: 2 hot entries give 3 extra
    // slots. This matches addToHeapGroup's cap.
    const int extra = static_cast<int>(hotRsMemory.nrOfEntries) + 1;
    Allocator* group = createSystemDynamic(sysSemi, &dynamicMemory, 1, sysHeapGroup, extra);
    // The count starts at the members the group already has, so addToHeapGroup appends behind
    // them.
    sysHeapGroupCount += membersOf(sysHeapGroup);
    heap->setAllocator(group);
  }
  heap->setDefaultOptions(countUsage);
}

void buildChip() {
  // With no chip entries, sysChip is the heap itself; chipOrNone then gives null, so the fallbacks
  // do not list the heap twice.
  if (chipMemory.nrOfEntries == 0) {
    sysChip = sysHeap;
    return;
  }
  AllocatorGroup* group = nullptr;
  Allocator* chip = createSystemDynamic(sysSemi, &chipMemory, 1, group, 0);
  sysChip = controllerIn(*sysSemi, chip, chipMemory.lockType);
  sysChip->setDefaultOptions(countUsage);
}

// The hot reset-safe areas serve as part of the heap.
void buildHotResetSafe() {
  Allocator* allocator = nullptr;
  NameServer* nameServer = nullptr;
  AllocatorGroup* group = nullptr;
  configureRSMemory(hotRsMemory, 1, allocator, nameServer, group, 1);
  // A single allocator is added as it is. With a group, each member moves to the heap group, and
  // its old slot is set to null so it is no longer listed there.
  if (group == nullptr) {
    memsetup::addToHeapGroup(allocator);
    return;
  }
  AllocatorMultiple* members = static_cast<Allocator*>(*group)->narrowMultiple();
  for (unsigned long i = 0; i < members->getSize(); ++i) {
    memsetup::addToHeapGroup(members->getAllocator(i));
    group->setIndex(static_cast<int>(i), nullptr);
  }
}

Allocator_ifc* chipOrNone() { return sysChip != sysHeap ? sysChip : nullptr; }

void buildFallBacks() {
  AllocatorMulti* semi = semiPlusHeap.make();
  semi->setIndex(0, sysSemi);
  semi->setIndex(1, sysHeap);
  semi->setIndex(2, chipOrNone());
  sysSemiPlusHeap = semi;
  AllocatorMulti* heap = heapPlusChip.make();
  heap->setIndex(0, sysHeap);
  heap->setIndex(1, chipOrNone());
  sysHeapPlusChip = heap;
}

// A controller over one pool per row of descr, all in parent.
AllocatorCtrl* buildPools(PoolDescr& descr, Allocator_ifc& parent, LockType lockType) {
  // The controller itself lives in sysSemiPlusHeap memory, even though its pools live in parent;
  // with no rows it gets no allocator and no resize default.
  AllocatorCtrl* ctrl = controllerIn(*sysSemiPlusHeap, nullptr, lockType);
  if (descr.nrOfEntries == 0) return ctrl;
  AllocatorGroup* group = createBufferPool(&parent, &descr);
  if (group != nullptr) ctrl->setAllocator(*group);
  ctrl->setDefaultOptions(resize);
  return ctrl;
}

// Operator delete gives a block back to the node when it lies in one of the
// host blocks or in the zone.
void registerNodeMemory() {
  for (const Area& a : areas) {
    for (std::uint32_t i = 0; i < a.descr->nrOfEntries; ++i) {
      xm_addmemrange(a.descr->entry[i].start, a.descr->entry[i].length);
    }
  }
  // The whole zone range is registered as well, after the three areas.
  xm_addmemrange(prozone_base(), prozone_length());
}

void buildXapiMemory() {
  xapiMemPool = buildPools(xapiBuffers, *sysSemiPlusHeap, xapiBuffers.lockType);
  AllocatorMulti* xapi = xapiPlusHeap.make();
  xapi->setIndex(0, xapiMemPool);
  // The interceptors act only on this slot, comparing the index with memsetup::heapSlot.
  xapi->setIndex(memsetup::heapSlot, sysHeap);
  sysXAPIPoolPlusHeap = xapi;
  xapi->registerPre(preInterceptor.make());
  xapi->registerPost(postInterceptor.make(sysXAPIPoolPlusHeap));
  // The ranges are registered before xm_initmem is told about the pool.
  registerNodeMemory();
  xm_initmem(sysXAPIPoolPlusHeap);
}

// Every buffer carries XAPI's header in front of what its user asked for.
void addBufferHeaders(PoolDescr& descr) {
  // A row of size s becomes s + sizeof(T_buffer_header). A second call on the same descriptor
  // would add the header again.
  for (std::uint32_t i = 0; i < descr.nrOfEntries; ++i) descr.entry[i].size += sizeof(T_buffer_header);
}

void buildXapiBuffers() {
  addBufferHeaders(xapiBuffersAppl);
  addBufferHeaders(xapiBuffersChip);
  // Application pools take their memory from sysSemiPlusHeap and chip pools from sysChip; both use
  // interrupt locking.
  xapiBufPoolAppl = buildPools(xapiBuffersAppl, *sysSemiPlusHeap, LockType_Intr);
  xapiBufPoolChip = buildPools(xapiBuffersChip, *sysChip, LockType_Intr);
  xb_initbuf(xapiBufPoolAppl, xapiBufPoolChip, sysSemiPlusHeap, xapiUserPools);
}

void startNaming() {
  // The three naming services get capacities of 400, 300 and 10 entries; they must exist before
  // bindNames.
  AllocatorHandler::init(*sysSemiPlusHeap, LockType_Task, 400);
  AllocatorNaming::init(*sysSemiPlusHeap, LockType_Task, 300);
  NameServerNaming::init(*sysSemiPlusHeap, LockType_Task, 10);
}

// "sysSemi" for other users is semi-static memory falling back to the heap
// and chip memory, "sysHeap" the heap falling back to chip memory; the bare
// allocators are known with "Only".
void bindNames() {
  struct Name {
    const char* name;
    const char* suffix;
    Allocator_ifc* const* allocator;
  };
  const Name names[] = {
      {semiStaticMemory.name, "Only", &sysSemi},
      {dynamicMemory.name, "Only", &sysHeap},
      {xapiBuffers.name, "Only", &xapiMemPool},
      {MemMngt_AllocName_sysSemi, "", &sysSemiPlusHeap},
      {MemMngt_AllocName_sysHeap, "", &sysHeapPlusChip},
      {MemMngt_AllocName_sysChip, "", &sysChip},
      {MemMngt_AllocName_xapiMemPool, "", &sysXAPIPoolPlusHeap},
      {MemMngt_AllocName_xapiBufPoolAppl, "", &xapiBufPoolAppl},
      {MemMngt_AllocName_xapiBufPoolChip, "", &xapiBufPoolChip},
  };
  for (const Name& n : names) {
    char text[nameLength];
    // Joins the name and the suffix: an area name X with suffix "Only" is bound as XOnly.
    std::snprintf(text, sizeof text, "%s%s", n.name, n.suffix);
    // The pointer to each global is read at bind time, so the binding holds the value the global
    // has at that moment.
    AllocatorNaming::getInstance()->bind(text, *n.allocator, 0);
  }
}

}  // namespace

namespace memsetup {

AllocatorCtrl* controllerIn(Allocator_ifc& source, Allocator* storage, LockType lockType) {
  void* memory = nullptr;
  // Returns null when the source fails or gives no memory; otherwise the controller is built in
  // place and never destroyed.
  if (source.malloc(controllerBytes, memory, 0, 0, nullptr) != Status_OK || memory == nullptr) return nullptr;
  return new (memory) AllocatorCtrl(storage, lockType);
}

void addToHeapGroup(Allocator* allocator) {
  // The cap matches the group size buildHeap asked for. For example, with 2 dynamic entries and 1
  // hot entry there are 4 slots, and a further add is ignored.
  const unsigned long slots = dynamicMemory.nrOfEntries + hotRsMemory.nrOfEntries + 1;
  if (allocator == nullptr || sysHeapGroup == nullptr || sysHeapGroupCount >= slots) return;
  sysHeapGroup->setIndex(static_cast<int>(sysHeapGroupCount), allocator);
  ++sysHeapGroupCount;
  // The size is raised after the slot is set, so the group never counts an empty slot.
  sysHeapGroup->setSize(sysHeapGroupCount);
}

}  // namespace memsetup

int initMemoryMngt() {
  CmdArgs& args = *CmdArgs::getCmdArgObj();
  // The zone hooks are set before markFormatVersion and area placement use the zone.
  prozone_set_file_reader(readNodeFile);
  installProzoneMemMngtHooks();
  MemMngt::installMemmCommands();
  markFormatVersion();
  takeHostBlocks(args);
  // The switches must be set before buildHotResetSafe, whose area placement reads
  // checkReleasedWrites.
  readSwitches(args);
  Init::initBasics();
  buildSemiStatic();
  buildHeap();
  buildChip();
  buildHotResetSafe();
  buildFallBacks();
  buildXapiMemory();
  buildXapiBuffers();
  startNaming();
  bindNames();
  // Returns xm_init's result as an int.
  return static_cast<int>(xm_init(sysHeap, sysChip, sysSemi));
}

void allocateMemory(SysMemoryDescr* descr, unsigned long budget) {
  for (std::uint32_t i = 0; i < descr->nrOfEntries; ++i) {
    RawBlockEntryDesc& entry = descr->entry[i];
    // With entries of 30M, 30M and 30M and a budget of 45M, the first stays whole (15M left), the
    // second is cut to 15M, and the count becomes 2. When the budget runs out exactly, the next
    // entry is cut to 0 but still counted.
    if (entry.length > budget) {
      entry.length = static_cast<std::uint32_t>(budget);
      descr->nrOfEntries = i + 1;
      budget = 0;
    } else {
      budget -= entry.length;
    }
    // errno is cleared so that a stale value is not reported; ENOMEM is used when the host set no
    // reason.
    errno = 0;
    entry.start = host_block_take(entry.length);
    if (entry.start == nullptr) {
      // The node's report has no info; the host's reason is the operator's only word of why.
      const std::string why = "host block of " + std::to_string(entry.length) +
                              " bytes: " + std::strerror(errno != 0 ? errno : ENOMEM);
      err_report(memsetup::initError, ERR_CLASS_NON_RECOV, memsetup::initUser, memsetup::initFile, hostBlockLine,
                 why.c_str(), static_cast<unsigned short>(why.size()));
    }
  }
}

void cleanupMemoryDescriptor(SysMemoryDescr* descr) {
  RawBlockEntryDesc* begin = descr->entry;
  RawBlockEntryDesc* end = begin + descr->nrOfEntries;
  // remove_if keeps the order of the kept entries, and the tail is reset: lengths 10, 0, 20 become
  // 10, 20, {} with a count of 2.
  RawBlockEntryDesc* kept = std::remove_if(begin, end, [](const RawBlockEntryDesc& e) { return e.length == 0; });
  std::fill(kept, end, RawBlockEntryDesc{});
  descr->nrOfEntries = static_cast<std::uint32_t>(kept - begin);
}

void registerMemoryMngtToDebug(unsigned long criticalVtraceBufId) { Init::registerToDebug(criticalVtraceBufId); }
