/*
 * Implements the allocation tracer, which refuses allocator calls and only prints, and the
 * protection context. A protection context is a header followed, in one reset-safe allocation, by
 * a fixed number of regions, each holding a page-rounded start and length with an asked-for mode
 * and a mode in force. A context is tied to a task by storing its address in the per-task OS
 * register that init allocates, and a 256-slot table guarded by disabling interrupts lists
 * attached contexts. The task-switch callback closes the outgoing context's regions to read-only
 * and restores the incoming one's asked-for modes.
 */
#include "memory/memmngt/protection.h"

#include <cstring>
#include <new>

#include "memory/memmngt/memmngt_layout.h"
#include "memory/memmngt/memmngt_port.h"
#include "memory/memmngt/tracedebug.h"
#include "platform/board/board_intr.h"

namespace MemMngt {

// ---- allocation tracer ----------------------------------------------------

Status AllocationTracer::malloc(std::size_t, void*&, Options, Time, ProtectionContext*) { return Status_NotAllowed; }
// Every allocator call is refused with Status_NotAllowed, and the option calls keep nothing.
Status AllocationTracer::free(void*, Options, ProtectionContext*) { return Status_NotAllowed; }
Status AllocationTracer::sync(void*, std::size_t, int&, Options) { return Status_NotAllowed; }
Status AllocationTracer::getSize(void*, std::size_t&, Options) { return Status_NotAllowed; }
void AllocationTracer::setDefaultOptions(Options) {}
Options AllocationTracer::getDefaultOptions() { return 0; }
void* AllocationTracer::getRecoverAddress() { return nullptr; }

// The two indents of 2 are undone together by the -4 at the end; the raw blocks print only when
// the memoryBlocks switch is set.
void AllocationTracer::print(Ostream& stream) const {
  Ostream* s = &stream;
  streamPrintf(s, "AllocatorCtrl 0x%08lx\n", reinterpret_cast<unsigned long>(this));
  streamIndent(s, 2);
  streamPrintf(s, "AllocationTracer 0x%08lx\n", reinterpret_cast<unsigned long>(this));
  streamIndent(s, 2);
  if (TraceDebug::memoryBlocks != 0) showRawAllocation(stream);
  streamPrintf(s, "\n");
  streamIndent(s, -4);
}

Ostream& AllocationTracer::dumpChunk(Ostream& stream, const char* name, const void* ptr) const {
  streamPrintf(&stream, "Block 0x%08lx  %s\n", reinterpret_cast<unsigned long>(ptr), name);
  return stream;
}

// ---- protection context ---------------------------------------------------

std::uint32_t ProtectionContext::notepad_m = 0;
std::uint32_t ProtectionContext::pageSize_m = 0;

// The register id allocated into notepad_m is what attachToTask and getFromTask use, so init must
// come first; a pageSize of 0 leaves pageSize_m at 0.
void ProtectionContext::init(unsigned long pageSize) {
  notepad_m = 0;
  pageSize_m = 0;
  osPort().allocReg(&notepad_m);
  if (pageSize != 0) pageSize_m = static_cast<std::uint32_t>(pageSize);
}

std::size_t ProtectionContext::regionOffset() { return roundUp(sizeof(ProtectionContext), alignof(Region)); }

ProtectionContext::Region* ProtectionContext::regions() const {
  auto* self = const_cast<ProtectionContext*>(this);
  return reinterpret_cast<Region*>(bytes(self) + regionOffset());
}

ProtectionContext* ProtectionContext::create(unsigned long nrAreas) {
  // Header and regions share one allocation: if regionOffset is 8 and a Region is 24 bytes, 4
  // areas take 8 + 4 * 24 = 104 bytes, and the memset then marks every region free with a null
  // start.
  std::size_t size = regionOffset() + nrAreas * sizeof(Region);
  void* mem = nullptr;
  if (osPort().memAlloc("PROT", MemoryType_ResetSafe, size, &mem) != 0 || mem == nullptr) return nullptr;
  std::memset(mem, 0, size);
  auto* ctxt = new (mem) ProtectionContext(static_cast<std::uint32_t>(nrAreas));
  if (nrAreas != 0) ctxt->regions()[0] = Region{nullptr, 0, Mode_ReadWrite, Mode_ReadWrite};
  return ctxt;
}

namespace {

// Contexts some task has attached, until destroyed: the debug commands show
// only these. Beyond the table's size a context still works, unlisted.
constexpr unsigned attachedSize = 256;
const ProtectionContext* attached_g[attachedSize] = {};

// Only the first slot equal to from changes; a from of nullptr claims the first empty slot, and no
// match changes nothing.
void replaceAttached(const ProtectionContext* from, const ProtectionContext* to) {
  board_disable_intrs();
  for (const ProtectionContext*& slot : attached_g) {
    if (slot == from) {
      slot = to;
      break;
    }
  }
  board_enable_intrs();
}

}  // namespace

bool ProtectionContext::isAttached(const void* ctxt) {
  if (ctxt == nullptr) return false;
  board_disable_intrs();
  bool found = false;
  for (const ProtectionContext* slot : attached_g) found = found || slot == ctxt;
  board_enable_intrs();
  return found;
}

// The context leaves the attached list before its destructor opens its regions and the OS layer
// frees the memory.
void ProtectionContext::destroy(ProtectionContext* ctxt) {
  replaceAttached(ctxt, nullptr);
  ctxt->~ProtectionContext();
  osPort().memDealloc(ctxt);
}

ProtectionContext::~ProtectionContext() { openRegions(); }

void ProtectionContext::attachToTask(unsigned long tid) {
  // The context is listed once, in the first empty slot; with all 256 slots taken it stays
  // unlisted but is still stored in the task's register.
  if (!isAttached(this)) replaceAttached(nullptr, this);
  osPort().setReg(static_cast<std::uint32_t>(tid), notepad_m, reinterpret_cast<kword>(this));
}

ProtectionContext* ProtectionContext::getFromTask(unsigned long tid) {
  kword value = 0;
  if (osPort().getReg(static_cast<std::uint32_t>(tid), notepad_m, &value) != 0) return nullptr;
  return reinterpret_cast<ProtectionContext*>(value);
}

Status ProtectionContext::addRegion(void* begin, unsigned long length, Mode mode) {
  // find(nullptr) yields the first free slot, and Status_Empty is returned when there is none.
  // With a 4096-byte page, begin 0x12345 and length 5000 give start 0x12000 and length 4096.
  Region* r = find(nullptr);
  if (r == nullptr) return Status_Empty;
  r->start_m = reinterpret_cast<void*>(pageDown(reinterpret_cast<std::uintptr_t>(begin)));
  r->length_m = static_cast<std::uint32_t>(pageDown(length));
  r->mode_m = mode;
  r->currentMode_m = mode;
  return Status_OK;
}

// Compares page-rounded starts, so any address in a region's first page finds it; the first match
// wins.
ProtectionContext::Region* ProtectionContext::find(void* begin) const {
  void* key = reinterpret_cast<void*>(pageDown(reinterpret_cast<std::uintptr_t>(begin)));
  for (std::uint32_t i = 0; i < size_m; ++i) {
    if (regions()[i].start_m == key) return &regions()[i];
  }
  return nullptr;
}

Status ProtectionContext::removeRegion(void* begin) {
  Region* r = find(begin);
  if (r == nullptr) return Status_Error;
  r->start_m = nullptr;
  r->length_m = 0;
  return Status_OK;
}

Status ProtectionContext::setModeRegion(void* begin, Mode mode) {
  Region* r = find(begin);
  if (r == nullptr) return Status_Error;
  // Only the asked-for mode changes; the mode in force follows at the next openRegions.
  r->mode_m = mode;
  return Status_OK;
}

Status ProtectionContext::getModeRegion(void* begin, Mode& mode) {
  Region* r = find(begin);
  if (r == nullptr) return Status_Error;
  mode = r->mode_m;
  return Status_OK;
}

void ProtectionContext::closeRegions() {
  for (std::uint32_t i = 0; i < size_m; ++i) {
    if (regions()[i].start_m != nullptr) regions()[i].currentMode_m = Mode_ReadOnly;
  }
}

void ProtectionContext::openRegions() {
  for (std::uint32_t i = 0; i < size_m; ++i) {
    if (regions()[i].start_m != nullptr) regions()[i].currentMode_m = regions()[i].mode_m;
  }
}

void ProtectionContext::taskSwitchCb(unsigned long, unsigned long, unsigned long, kword* notepad_from,
                                     kword* notepad_to) {
  // Equal context values on both sides change nothing; otherwise the outgoing context is closed
  // before the incoming one is opened, and each side is skipped when its notepad is missing or
  // zero.
  if (notepad_from != nullptr && notepad_to != nullptr && *notepad_from == *notepad_to) return;
  if (notepad_from != nullptr && *notepad_from != 0) {
    reinterpret_cast<ProtectionContext*>(*notepad_from)->closeRegions();
  }
  if (notepad_to != nullptr && *notepad_to != 0) reinterpret_cast<ProtectionContext*>(*notepad_to)->openRegions();
}

void ProtectionContext::print(Ostream& stream) {
  Ostream* s = &stream;
  streamPrintf(s, "ProtectionCtxt : 0x%lx\n", reinterpret_cast<unsigned long>(this));
  streamIndent(s, 4);
  for (std::uint32_t i = 0; i < size_m; ++i) {
    const Region& r = regions()[i];
    streamPrintf(s, "%x : addr = 0x%lx length = 0x%x usrM = 0x%x current = 0x%x\n", i,
                 reinterpret_cast<unsigned long>(r.start_m), r.length_m, static_cast<unsigned>(r.mode_m),
                 static_cast<unsigned>(r.currentMode_m));
  }
  streamIndent(s, -4);
}

}  // namespace MemMngt
