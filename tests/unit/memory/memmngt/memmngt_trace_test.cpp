// Protection contexts, the allocation tracer, the debug switches, controller
// tracking and trace events.
#include <gtest/gtest.h>

#include <string>

#include "memmngt_test_support.h"
#include "memory/memmngt/allocatorctrl.h"
#include "memory/memmngt/allocatorpool.h"
#include "memory/memmngt/factory.h"
#include "memory/memmngt/memmngt_flat.h"
#include "memory/memmngt/protection.h"
#include "memory/memmngt/tracedebug.h"

namespace {

using namespace MemMngt;
using memmngt_test::CapturedStream;
using memmngt_test::HostParent;

// Sets the static page size for the test's scope and returns it to 0, the state in which regions
// are not recorded.
struct PageSize {
  explicit PageSize(std::uint32_t size) { ProtectionContext::pageSize_m = size; }
  ~PageSize() { ProtectionContext::pageSize_m = 0; }
};

// Turns a number into an address for the protection calls.
void* at(std::uintptr_t a) { return reinterpret_cast<void*>(a); }

// With no page size, addRegion still answers OK but neither slot is filled, and removing an
// address never added is also OK.
TEST(Protection, WithoutPagesNothingIsRecorded) {
  ProtectionContext* ctxt = ProtectionContext::create(2);
  ASSERT_NE(nullptr, ctxt);
  EXPECT_EQ(Status_OK, ctxt->addRegion(at(0x12345), 10000, ProtectionContext::Mode_ReadWrite));
  EXPECT_EQ(nullptr, ctxt->region(0).start_m);
  EXPECT_EQ(nullptr, ctxt->region(1).start_m);
  EXPECT_EQ(Status_OK, ctxt->removeRegion(at(0x777)));
  ProtectionContext::destroy(ctxt);
}

// Start 0x12345 is rounded down to 0x12000 and 10000 bytes kept as 8192, two whole pages. Created
// with two slots, the third addRegion is refused with Status_Empty. Removal is by any address
// inside the region; 0x12FFF falls in 0x12000 to 0x14000 and clears slot 0, so a repeat finds
// nothing and gives Status_Error.
TEST(Protection, RegionsArePageAligned) {
  PageSize pages(4096);
  ProtectionContext* ctxt = ProtectionContext::create(2);
  EXPECT_EQ(Status_OK, ctxt->addRegion(at(0x12345), 10000, ProtectionContext::Mode_ReadWrite));
  EXPECT_EQ(at(0x12000), ctxt->region(0).start_m);
  EXPECT_EQ(8192u, ctxt->region(0).length_m);
  EXPECT_EQ(Status_OK, ctxt->addRegion(at(0x20000), 4096, ProtectionContext::Mode_ReadOnly));
  EXPECT_EQ(Status_Empty, ctxt->addRegion(at(0x40000), 4096, ProtectionContext::Mode_ReadWrite));
  EXPECT_EQ(Status_OK, ctxt->removeRegion(at(0x12FFF)));
  EXPECT_EQ(nullptr, ctxt->region(0).start_m);
  EXPECT_EQ(Status_Error, ctxt->removeRegion(at(0x12FFF)));
  ProtectionContext::destroy(ctxt);
}

// Closing makes the read-write region read-only; opening restores each region's asked mode, so the
// read-only one stays read-only.
TEST(Protection, CloseThenOpenRestoresTheAskedModes) {
  PageSize pages(4096);
  ProtectionContext* ctxt = ProtectionContext::create(3);
  ctxt->addRegion(at(0x10000), 4096, ProtectionContext::Mode_ReadWrite);
  ctxt->addRegion(at(0x20000), 4096, ProtectionContext::Mode_ReadOnly);
  ctxt->closeRegions();
  EXPECT_EQ(ProtectionContext::Mode_ReadOnly, ctxt->region(0).currentMode_m);
  ctxt->openRegions();
  EXPECT_EQ(ProtectionContext::Mode_ReadWrite, ctxt->region(0).currentMode_m);
  EXPECT_EQ(ProtectionContext::Mode_ReadOnly, ctxt->region(1).currentMode_m);
  ProtectionContext::destroy(ctxt);
}

struct Tracer : AllocationTracer {
  void showRawAllocation(Ostream& stream) const override { dumpChunk(stream, "raw", this); }
};

// The tracer is not an allocator: every memory call is refused, its default options are 0 and it
// has no recover address.
TEST(Tracer, RefusesEveryMemoryOperation) {
  Tracer t;
  void* p = nullptr;
  std::size_t size = 0;
  int update = 0;
  EXPECT_EQ(Status_NotAllowed, t.malloc(8, p, 0, 0, nullptr));
  EXPECT_EQ(Status_NotAllowed, t.free(p, 0, nullptr));
  EXPECT_EQ(Status_NotAllowed, t.sync(p, 8, update, 0));
  EXPECT_EQ(Status_NotAllowed, t.getSize(p, size, 0));
  EXPECT_EQ(0u, t.getDefaultOptions());
  EXPECT_EQ(nullptr, t.getRecoverAddress());
}

// ---- switches ---------------------------------------------------------------

TEST(Switches, ValuesAtLoad) {
  // Each switch's current value is paired with its value at load; the freeMemAlloc pointer is
  // compared as a flag.
  const struct {
    const char* name;
    long value;
    long atLoad;
  } cases[] = {
      {"useMalloc", TraceDebug::useMalloc, 0},
      {"measureTime", TraceDebug::measureTime, 0},
      {"mallocTime", TraceDebug::mallocTime, 0},
      {"freeTime", TraceDebug::freeTime, 0},
      {"extraSize", TraceDebug::extraSize, 0},
      {"checkReleasedWrites", TraceDebug::checkReleasedWrites, 1},
      {"disablePoolChunkIteration", TraceDebug::disablePoolChunkIteration, 0},
      {"moduleCount", TraceDebug::moduleCount, 0},
      {"systemMemoryTotal", TraceDebug::systemMemoryTotal, 0},
      {"systemMemoryMutex", TraceDebug::systemMemoryMutex, 0},
      {"trackControllers", TraceDebug::trackControllers, 0},
      {"callerTrace", TraceDebug::callerTrace, 0},
      {"dumpSize", TraceDebug::dumpSize, 2},
      {"maxNrTasks", TraceDebug::maxNrTasks, 500},
      {"showBrief", TraceDebug::showBrief, 1},
      {"showDetail", TraceDebug::showDetail, 0},
      {"memoryBlocks", TraceDebug::memoryBlocks, 0},
      {"usedChunks", TraceDebug::usedChunks, 0},
      {"freeChunks", TraceDebug::freeChunks, 0},
      {"chunkOwner", TraceDebug::chunkOwner, 0},
      {"ownerCount", TraceDebug::ownerCount, 0},
      {"useMarking", TraceDebug::useMarking, 0},
      {"freeMemAlloc[0]", TraceDebug::freeMemAlloc[0] != nullptr, 0},
      {"trcId[2]", TraceDebug::trcId[2], 0},
      {"binTraceId[2]", TraceDebug::binTraceId[2], 0},
  };
  // The name in the message tells which switch differs.
  for (const auto& c : cases) EXPECT_EQ(c.atLoad, c.value) << c.name;
  EXPECT_EQ(1000u, TraceDebug::NRCONTROLLERS);
  EXPECT_EQ(20u, TraceDebug::freeMemSize);
}

// Counts the occupied slots of the controller recorder.
int recorded() {
  int n = 0;
  for (auto* c : TraceDebug::ctrlRecorder) n += c != nullptr;
  return n;
}

// With tracking at its load value of 0, a controller built and destroyed leaves no slot filled.
TEST(Tracking, OffRecordsNothing) {
  { AllocatorCtrl ctrl(nullptr, LockType_None); }
  EXPECT_EQ(0, recorded());
}

// Setting the same allocator twice still takes one slot, and the controller's destruction empties
// it. Tracking is switched back off so later tests see the load value.
TEST(Tracking, OnRecordsEachControllerOnceUntilItGoes) {
  TraceDebug::trackControllers = 1;
  HostParent parent;
  AllocatorPool* pool = Factory::createPool(parent, ChunkType_BC, 20, 1, 0, 0, nullptr);
  {
    AllocatorCtrl ctrl(nullptr, LockType_None);
    ctrl.setAllocator(pool);
    ctrl.setAllocator(pool);
    EXPECT_EQ(1, recorded());
    EXPECT_EQ(0xFFFFFFFFu, TraceDebug::ctrlRecorderTrcId[0]);  // the trace tool gave no context
  }
  EXPECT_EQ(0, recorded());
  TraceDebug::trackControllers = 0;
}

// The capture must exist before the switch is set so the traced line lands in it; turning the
// switch off right after the malloc limits tracing to this one call. Only the text up to "0x" of
// the second argument is compared, and it must start at position 0.
TEST(TraceEvents, CallerTracePrintsTheCall) {
  HostParent parent;
  AllocatorPool* pool = Factory::createPool(parent, ChunkType_BC, 200, 1, 0, 0, nullptr);
  AllocatorCtrl ctrl(pool, LockType_None);
  CapturedStream out;
  TraceDebug::callerTrace = 1;
  void* p = nullptr;
  ctrl.malloc(100, p, MemMngt_Option_Trace, 0, nullptr);
  TraceDebug::callerTrace = 0;
  char head[64];
  std::snprintf(head, sizeof head, "0=(0x%lx)->malloc(100,0x", reinterpret_cast<unsigned long>(&ctrl));
  EXPECT_EQ(0u, out.text.find(head)) << out.text;
}

// A default-built event has an all-zero call stack and prints no stack words, only the closing
// blank lines. The second capture becomes the active one, so the second print goes to again and
// not to out; its one non-zero word appears after 32 spaces of indent.
TEST(TraceEvents, EmptyCallStackPrintsNoWords) {
  TraceDebug::BinTraceInfo info;
  for (auto w : info.callstack_m) EXPECT_EQ(0u, w);
  info.event_m = TraceDebug::TRC_FreeEvent;
  info.ptr_m = 0x1000;
  info.ctrl_m = 0x2000;
  CapturedStream out;
  TraceDebug::printTraceEvent(0xFFFFFFFFu, &info, sizeof info);
  EXPECT_EQ("0=(0x2000)->free(0x1000,0x0)\n\n\n", out.text);
  info.callstack_m[0] = 0xABC;
  CapturedStream again;
  TraceDebug::printTraceEvent(0xFFFFFFFFu, &info, sizeof info);
  EXPECT_EQ("0=(0x2000)->free(0x1000,0x0)\n" + std::string(32, ' ') + " 0xabc\n\n", again.text);
}

// ---- prints -----------------------------------------------------------------

std::string hex8(const void* p) {
  // Pads to eight hex digits, the form the prints use for addresses, unlike the unpadded %lx of
  // the caller trace.
  char text[32];
  std::snprintf(text, sizeof text, "0x%08lx", reinterpret_cast<unsigned long>(p));
  return text;
}

TEST(Prints, ControllerAndPoolShowTheirState) {
  HostParent parent;
  // Three chunks, one of them taken by the malloc below before anything is printed.
  AllocatorPool* pool = Factory::createPool(parent, ChunkType_BC, 20, 3, 0, 0, nullptr);
  AllocatorCtrl ctrl(pool, LockType_None);
  void* p = nullptr;
  ctrl.malloc(20, p, 0, 0, nullptr);
  CapturedStream out;
  ctrl.print(out.stream());
  EXPECT_EQ("AllocatorCtrl " + hex8(&ctrl) +
                "\n  ChunkType  = ChunkType_BC\n  LockType   = LockType_None(0)\n  Options    = e\n"
                "  reqSizenfo = 0\n\n",
            out.text);
  // Cleared so the pool's print starts the text and its first line can be checked at position 0.
  out.text.clear();
  pool->print(out.stream());
  EXPECT_EQ(0u, out.text.find("AllocatorPool " + hex8(pool) + "\n")) << out.text;
  EXPECT_NE(std::string::npos, out.text.find("\n  #elem       2\n")) << out.text;
  EXPECT_NE(std::string::npos, out.text.find("\n  #RealFree   2\n")) << out.text;
}

}  // namespace
