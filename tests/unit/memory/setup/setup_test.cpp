// What the start-up leaves after initMemoryMngt and trctool_init: the
// allocator names and the objects behind them, the zone's table, the hot
// reset-safe areas' name server, the memory manager's semaphores, operator
// new and delete, the debug hooks and the memory map. Zone numbers are
// offsets from the zone's base.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "memory/krnltrc/rsc.h"
#include "memory/krnltrc/semtrc.h"
#include "memory/krnltrc/trctool.h"
#include "memory/memmngt/allocatordynamic.h"
#include "memory/memmngt/allocatorpool.h"
#include "memory/memmngt/allocatorsemi.h"
#include "memory/memmngt/factory.h"
#include "memory/memmngt/memmngt_flat.h"
#include "memory/memmngt/tracedebug.h"
#include "memory/prozone/prozone.h"
#include "memory/prozone/prozone_allocator.h"
#include "memory/prozone/prozone_client.h"
#include "memory/prozone/prozone_host.h"
#include "memory/prozone/prozone_manager.h"
#include "platform/common/crc.h"
#include "memory/setup/memory_setup.h"
#include "platform/common/dbg_link.h"
#include "platform/psos/psos.h"
#include "platform/trace/OstreamSinks.h"
#include "platform/xapi/xapi_memory.h"
#include "platform/xapi/xapi_buffer.h"
#include "setup_test_support.h"
#include "unit/memory/prozone/zone_test_support.h"

namespace {

using namespace MemMngt;

// Short for alignUnit; the name-server test checks that the hot heap's start in MMH1 is a multiple
// of it.
constexpr std::size_t A = alignUnit;

// Half-open byte range [start, start + length). For example, start 0x1000 and length 16 holds
// 0x100F but not 0x1010.
struct Block {
  const void* start;
  std::size_t length;
  bool holds(const void* p) const {
    auto a = static_cast<const unsigned char*>(p);
    auto s = static_cast<const unsigned char*>(start);
    return a >= s && a < s + length;
  }
};
// Entry i of a memory description as a Block; the default 0 serves the descriptions with one host
// block.
Block blockOf(const SysMemoryDescr& d, std::size_t i = 0) { return Block{d.entry[i].start, d.entry[i].length}; }

// The allocator at slot i of the naming service's name server, with its name.
struct Bound {
  std::string name;
  Allocator_ifc* allocator;
};
// The buffer and pointer start zeroed, so a slot that getEntry leaves untouched reads as an empty
// name and a null allocator.
Bound boundAt(unsigned long i) {
  char name[NameServer::nameLength] = {};
  void* pointer = nullptr;
  AllocatorNaming::getInstance()->nameServer()->getEntry(i, name, pointer);
  return Bound{name, static_cast<Allocator_ifc*>(pointer)};
}

// What expectController compares: the controller's lock and chunk types and the allocator's whole
// default option word.
struct ControllerLooks {
  LockType lock;
  ChunkType chunk;
  Options defaults;
};
// An ASSERT failure returns from this helper only, so the calling test still runs its remaining
// checks.
void expectController(Allocator_ifc* a, ControllerLooks looks) {
  ASSERT_NE(nullptr, a);
  AllocatorCtrl* ctrl = a->getController();
  ASSERT_NE(nullptr, ctrl);
  EXPECT_EQ(looks.lock, ctrl->getLockType());
  EXPECT_EQ(looks.chunk, ctrl->getChunkType());
  EXPECT_EQ(looks.defaults, a->getDefaultOptions());
}

// The size is asserted first, so getIndex is never called past the last member; members are
// compared in order.
void expectMulti(Allocator_ifc* a, std::vector<Allocator_ifc*> members) {
  ASSERT_NE(nullptr, a);
  AllocatorMulti* multi = a->narrowToAllocatorMulti();
  ASSERT_NE(nullptr, multi);
  ASSERT_EQ(members.size(), multi->getSize());
  for (std::size_t i = 0; i < members.size(); ++i) EXPECT_EQ(members[i], multi->getIndex(i)) << i;
}

// Storage member i of a controller lies in block.
void expectStorageIn(Allocator_ifc* a, unsigned long i, Block block, AllocatorType type) {
  // Only the storage's start address is checked against the block, not its whole extent.
  Allocator* storage = a->getController()->getAllocator(i);
  ASSERT_NE(nullptr, storage) << i;
  EXPECT_EQ(type, storage->getAllocatorType()) << i;
  EXPECT_TRUE(block.holds(storage->getStartAddress())) << i;
}

// Each pool is compared with its table row. The chunk size is the row's element bytes plus
// chunkHeadSize, and when grows is false both increment fields must be zero.
void expectPools(Allocator_ifc* a, const PoolDescr& table, bool grows) {
  for (std::uint32_t i = 0; i < table.nrOfEntries; ++i) {
    SCOPED_TRACE(i);
    Pool pool = Pool::narrow(a, i);
    ASSERT_NE(nullptr, static_cast<void*>(pool));
    AllocatorPool::Statistics s{};
    pool.getStatistics(s);
    const PoolEntryDescr& row = table.entry[i];
    EXPECT_EQ(AllocatorPool::elementBytes(row.size) + chunkHeadSize, s.chunkSize);
    EXPECT_EQ(row.initialCount, s.totalChunks);
    EXPECT_EQ(grows ? row.nrOfIncrements : 0, s.nrOfIncr);
    EXPECT_EQ(grows ? row.chunksPerIncr : 0, s.chunksPerIncr);
  }
  // The index one past the last row must narrow to nothing, so there are exactly as many pools as
  // rows.
  EXPECT_EQ(nullptr, static_cast<void*>(Pool::narrow(a, table.nrOfEntries)));
}

// The names and objects arrays are index-paired: the plain allocators carry the "...Only" names
// and the composites the short ones. For example, sysSemi is bound as "sysSemiOnly" and
// sysSemiPlusHeap as "sysSemi".
TEST(MemorySetUp, NamesInTheirOrder) {
  const char* const names[] = {"sysSemiOnly", "sysHeapOnly", "xapiMemPoolOnly", "sysSemi",         "sysHeap",
                               "sysChip",     "xapiMemPool", "xapiBufPoolAppl", "xapiBufPoolChip", "appTraceTool"};
  Allocator_ifc* const objects[] = {sysSemi,         sysHeap,         xapiMemPool,
                                    sysSemiPlusHeap, sysHeapPlusChip, sysChip,
                                    sysXAPIPoolPlusHeap, xapiBufPoolAppl, xapiBufPoolChip,
                                    FullContext::getMemMngr()};
  // 300 is the server's capacity, not its count of bindings; slot 10 is the first one left empty.
  EXPECT_EQ(300u, AllocatorNaming::getInstance()->nameServer()->getSize());
  for (unsigned long i = 0; i < 10; ++i) {
    Bound b = boundAt(i);
    EXPECT_EQ(names[i], b.name) << i;
    EXPECT_EQ(objects[i], b.allocator) << i;
  }
  EXPECT_EQ("", boundAt(10).name);
}

TEST(MemorySetUp, SystemAllocatorsOverTheHostBlocks) {
  // Task-locked controllers with BC chunks; the option word is compared as a whole.
  const ControllerLooks task = {LockType_Task, ChunkType_BC, 0xFFFF020E};
  EXPECT_EQ(35651584u, semiStaticMemory.entry[0].length);
  EXPECT_EQ(72351744u, dynamicMemory.entry[0].length);
  EXPECT_EQ(1572864u, chipMemory.entry[0].length);
  expectController(sysSemi, task);
  expectStorageIn(sysSemi, 0, blockOf(semiStaticMemory), AllocType_SemiStatic);
  expectController(sysChip, task);
  expectStorageIn(sysChip, 0, blockOf(chipMemory), AllocType_Dynamic);
  expectController(sysHeap, task);

  // The heap, the three hot reset-safe areas, and a free slot for the zone's spare.
  EXPECT_EQ(4u, sysHeapGroupCount);
  expectStorageIn(sysHeap, 0, blockOf(dynamicMemory), AllocType_Dynamic);
  for (unsigned long i = 0; i < 3; ++i) {
    expectStorageIn(sysHeap, i + 1, blockOf(hotRsMemory, i), AllocType_Dynamic);
    // Each hot area lies inside the zone, so the heap group's members two to four are zone memory.
    EXPECT_TRUE(prozone_contains(hotRsMemory.entry[i].start));
  }
  // Slot 4 stays empty until extendHeapWithProzoneSpare fills it, which
  // SpareWithAnAddressExtendsTheHeap checks in a child process.
  EXPECT_EQ(nullptr, sysHeap->getController()->getAllocator(4));
  EXPECT_EQ(nullptr, groupSlots(sysHeapGroup)[4]);

  // The composite's members are compared in the order semi-static, heap, chip; its option word
  // differs from the members' 0xFFFF020E.
  expectMulti(sysSemiPlusHeap, {sysSemi, sysHeap, sysChip});
  EXPECT_EQ(0xFFFF000Eu, sysSemiPlusHeap->getDefaultOptions());
  expectMulti(sysHeapPlusChip, {sysHeap, sysChip});
}

TEST(MemorySetUp, XapiPoolsAndTheirInterceptors) {
  const ControllerLooks pools = {LockType_Intr, ChunkType_BC, 0xFFFF002E};
  expectController(xapiMemPool, pools);
  expectPools(xapiMemPool, xapiBuffers, true);
  expectMulti(sysXAPIPoolPlusHeap, {xapiMemPool, sysHeap});
  AllocatorMulti* xapi = sysXAPIPoolPlusHeap->narrowToAllocatorMulti();
  // Each register call hands back the interceptor it replaces. Swapping in null reads each one
  // out, and registering it straight back leaves the composite as the start-up set it for later
  // tests.
  AllocatorMultiInterceptor* pre = xapi->registerPre(nullptr);
  AllocatorMultiInterceptor* post = xapi->registerPost(nullptr);
  xapi->registerPre(pre);
  xapi->registerPost(post);
  EXPECT_NE(nullptr, dynamic_cast<PreInterceptor*>(pre));
  EXPECT_NE(nullptr, dynamic_cast<PostInterceptor*>(post));

  // Application buffers: the table's sizes and XAPI's header.
  const std::uint32_t sizes[] = {32, 64, 128, 160, 256, 512, 1024, 2048, 4096};
  const std::uint32_t counts[] = {1800, 200, 200, 400, 100, 16, 6, 6, 3};
  ASSERT_EQ(9u, xapiBuffersAppl.nrOfEntries);
  for (std::uint32_t i = 0; i < 9; ++i) {
    // Each row holds its payload plus the XAPI buffer header; for example, row 0 is 32 +
    // sizeof(T_buffer_header).
    EXPECT_EQ(sizes[i] + sizeof(T_buffer_header), xapiBuffersAppl.entry[i].size) << i;
    EXPECT_EQ(counts[i], xapiBuffersAppl.entry[i].initialCount) << i;
  }
  expectController(xapiBufPoolAppl, pools);
  // The application and chip buffer pools do not grow, so their increment fields must read zero.
  expectPools(xapiBufPoolAppl, xapiBuffersAppl, false);
  expectController(xapiBufPoolChip, pools);
  expectPools(xapiBufPoolChip, xapiBuffersChip, false);
  EXPECT_EQ(44u, xapiBuffersChip.entry[0].size);
  // The chip buffer pools take their storage from the chip host block.
  expectStorageIn(xapiBufPoolChip, 0, blockOf(chipMemory), AllocType_Pool);
}

TEST(MemorySetUp, TraceToolContextsOfOneElementInSemiStaticMemory) {
  Allocator_ifc* contexts = FullContext::getMemMngr();
  expectController(contexts, {LockType_None, ChunkType_Raw, 0xFFFF0008});
  expectStorageIn(contexts, 0, blockOf(semiStaticMemory), AllocType_Pool);
  AllocatorPool::Statistics s{};
  Pool::narrow(contexts, 0).getStatistics(s);
  // No chunkHeadSize is added here, unlike in expectPools: with raw chunks the chunk is the
  // element alone.
  EXPECT_EQ(AllocatorPool::elementBytes(FullContext::contextBytes(0)), s.chunkSize);
  EXPECT_EQ(1u, s.totalChunks);
  // Exactly one context, and the pool never grows.
  EXPECT_EQ(0u, s.nrOfIncr);
  EXPECT_EQ(0u, FullContext::getMaxDepth());
  EXPECT_EQ(0u, FullContext::getTotalCount());
  EXPECT_EQ(1, initialized);
  // Task contexts carry their own index as task id; the samples reach index 512, so the table has
  // at least 513 entries.
  for (std::uint32_t i : {0u, 200u, 512u}) EXPECT_EQ(i, taskContext[i].info_m.taskId_m);
  EXPECT_EQ(SEMTRC_OPTION_ALL, ulOption);
  // START at address zero and END at the all-ones address bound the resource table, with
  // curEntries at 1.
  EXPECT_EQ(1u, rsc::curEntries);
  EXPECT_STREQ("START", rsc::entry[0].owner);
  EXPECT_EQ(0u, rsc::entry[0].address);
  EXPECT_STREQ("END", rsc::entry[1].owner);
  EXPECT_EQ(~kword{0}, rsc::entry[1].address);
}

TEST(MemorySetUp, DebugHooksAreDbgAndThreeKrnl) {
  // The dispatcher held only the dbg hook before trctool_init and four hooks after it; both counts
  // come from parsing the dispatcher's stats output on the console.
  EXPECT_EQ(1u, setup_test::hooksBeforeTraceTool());
  EXPECT_EQ(4u, setup_test::hooksAfterTraceTool());
  ASSERT_NE(nullptr, dbg_find_link("dbg"));
  ASSERT_NE(nullptr, dbg_find_link("krnl"));
}

// The zone's table as the start-up wrote it: other tests of the process take
// areas of the zone, so this is seen in a process of its own (the threadsafe
// style runs the program again for the statement), whose status says whether
// every check held.
void zoneAsTheStartUpWroteIt() {
  EXPECT_EQ(4, previousVersion);
  std::uint32_t size = 0;
  void* word = nullptr;
  ASSERT_EQ(0u, prozone_get_info(prozone_make_id("PMMV"), &size, &word));
  EXPECT_EQ(3u, *static_cast<std::uint32_t*>(word));

  // The zone's table is its first 256 bytes: 31 eight-byte rows of (offset, id), with a check word
  // at byte 248.
  const std::vector<unsigned char> table(prozone_base(), prozone_base() + 256);
  const std::uint32_t entries[][2] = {
      {5119996, prozone_make_id("PTOP")}, {2604796, prozone_make_id("PBOT")}, {5119996, prozone_make_id("PCOM")},
      {5119740, prozone_make_id("PMMV")}, {5119736, prozone_make_id("MMH1")}, {4464376, prozone_make_id("MMH2")},
      {3456760, prozone_make_id("MMH3")}, {2604792, prozone_make_id("PFRE")},
  };
  // Row i holds its offset at byte 8*i and its id at byte 8*i+4; the eight used rows come first.
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(entries[i][0], zone_test::wordAt(table, 8 * i)) << i;
    EXPECT_EQ(entries[i][1], zone_test::wordAt(table, 8 * i + 4)) << i;
  }
  // Rows 8 to 30 must be wholly zero; OR-ing the two words gives one check per row.
  for (std::size_t i = 8; i <= 30; ++i) EXPECT_EQ(0u, zone_test::wordAt(table, 8 * i) | zone_test::wordAt(table, 8 * i + 4));
  EXPECT_EQ(0xFFD55A03u, zone_test::wordAt(table, 248));
  EXPECT_EQ(0u, isProzoneValid());
  // The exit code carries the verdict, because failures recorded in the child are not reported by
  // the parent.
  std::exit(::testing::Test::HasFailure() ? 1 : 0);
}

TEST(MemorySetUp, ZoneHoldsTheFormatWordAndTheHotAreas) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Success is exit code 0 alone; the empty pattern accepts any standard error text.
  EXPECT_EXIT(zoneAsTheStartUpWroteIt(), ::testing::ExitedWithCode(0), "");
}

// The name server sits at the start of MMH1, which begins behind it.
TEST(MemorySetUp, FirstHotAreaCarriesTheNameServer) {
  std::uint32_t size = 0;
  void* area = nullptr;
  ASSERT_EQ(0u, prozone_get_info(prozone_make_id("MMH1"), &size, &area));
  // The area runs 655360 bytes from offset 4464380 up to 5119740, which is the PMMV row's offset.
  EXPECT_EQ(4464380u, static_cast<std::uint32_t>(static_cast<unsigned char*>(area) - prozone_base()));
  // The name server sits at the area's first aligned address; its type tag is checked before the
  // cast.
  void* object = getObjectPtr(alignUpA(area));
  ASSERT_EQ(AllocType_NameServer, getAllocatorType(getTypeInfoPtr(object)));
  auto* ns = static_cast<NameServer*>(object);
  EXPECT_EQ(40u, ns->getSize());
  void* first = nullptr;
  ASSERT_EQ(Status_OK, ns->find("_rsAlloc", first));
  EXPECT_EQ(hotRsMemory.entry[0].start, first);
  const std::size_t taken = static_cast<unsigned char*>(first) - static_cast<unsigned char*>(area);
  EXPECT_EQ(0u, reinterpret_cast<kword>(first) % A);
  // The hot heap starts past the whole record for 40 names, so the heap and the name server never
  // overlap.
  EXPECT_GT(taken, NameServer::recordBytes(40));
  // The heap gets 655360 bytes minus what the name server takes at the front of the area.
  EXPECT_EQ(655360u - taken, hotRsMemory.entry[0].length);
  EXPECT_EQ(1007616u, hotRsMemory.entry[1].length);
  EXPECT_EQ(851968u, hotRsMemory.entry[2].length);
  // The plain reset-safe memory has no start address.
  EXPECT_EQ(nullptr, rsMemory.entry[0].start);
}

TEST(MemorySetUp, SemaphoresAndMutexOfTheMemoryManager) {
  // M000, M050 and M099 are samples of the numbered semaphores, and M100 must not exist.
  for (const char* name : {"MMGT", "M000", "M050", "M099"}) {
    std::uint32_t id = 0;
    EXPECT_EQ(0u, sm_ident(name, 0, &id)) << name;
  }
  std::uint32_t id = 0;
  EXPECT_NE(0u, sm_ident("M100", 0, &id));
  EXPECT_NE(0u, TraceDebug::systemMemoryMutex);
}

TEST(MemorySetUp, SystemMemoryIsCounted) {
  unsigned long used = 0, total = 0;
  EXPECT_EQ(0, getSystemMemoryUsage(used, total));
  EXPECT_GT(used, 0u);
  // 112091136 is the three host blocks (35651584 + 72351744 + 1572864) plus the three hot areas'
  // full sizes (655360 + 1007616 + 851968). The total may fall short of it by less than 16 KiB.
  EXPECT_LE(total, 112091136u);
  EXPECT_GT(total, 112091136u - 16 * 1024);
}

TEST(MemorySetUp, NewTakesSmallBlocksFromThePoolsAndLargeOnesFromTheHeap) {
  Pool first = Pool::narrow(xapiMemPool, 0);
  const std::uint32_t freeBefore = first.getFreeChunks();
  unsigned long usedBefore = 0, total = 0;
  getSystemMemoryUsage(usedBefore, total);
  // Volatile: an optimiser may leave out a new-expression whose memory is never used.
  char* volatile small = new char[16];
  // Per the test's expectations, 16 bytes take one chunk from the first XAPI pool, and 5000 bytes
  // pass the pools and land in the dynamic host block.
  EXPECT_EQ(freeBefore - 1, first.getFreeChunks());
  auto* large = new char[5000];
  EXPECT_TRUE(blockOf(dynamicMemory).holds(large));
  unsigned long usedLarge = 0;
  getSystemMemoryUsage(usedLarge, total);
  EXPECT_EQ(usedBefore + 5000, usedLarge);  // the heap counts into the system memory
  delete[] small;
  delete[] large;
  EXPECT_EQ(freeBefore, first.getFreeChunks());
  unsigned long usedAfter = 0;
  getSystemMemoryUsage(usedAfter, total);
  // Usage only has to be no higher than it was before the two allocations.
  EXPECT_LE(usedAfter, usedBefore);
}

// A request the pools cannot serve overflows into the heap: with overflow
// tracing on, the post-interceptor traces what reaches the heap, and only that.
TEST(MemorySetUp, OverflowIntoTheHeapIsTracedWhenAskedFor) {
  // Both switches are turned off before the console is read, so the trace covers just these two
  // allocations and frees.
  generate_overflow_trace = 1;
  TraceDebug::callerTrace = 1;
  setup_test::clearConsole();
  auto* small = new char[16];
  auto* large = new char[5000];
  delete[] large;
  delete[] small;
  TraceDebug::callerTrace = 0;
  generate_overflow_trace = 0;
  const std::string text = setup_test::console();
  // The expected prefixes: the composite's address as receiver and the large block as result or
  // argument, both as unpadded hex.
  char malloc[96], free[96];
  std::snprintf(malloc, sizeof malloc, "0=(0x%lx)->malloc(5000,0x%lx,", reinterpret_cast<unsigned long>(sysXAPIPoolPlusHeap),
                reinterpret_cast<unsigned long>(large));
  std::snprintf(free, sizeof free, "0=(0x%lx)->free(0x%lx,", reinterpret_cast<unsigned long>(sysXAPIPoolPlusHeap),
                reinterpret_cast<unsigned long>(large));
  EXPECT_NE(std::string::npos, text.find(malloc)) << text;
  EXPECT_NE(std::string::npos, text.find(free)) << text;
  // find equal to rfind means only one malloc line, so the 16-byte request served by the pool was
  // not traced.
  EXPECT_EQ(text.find(")->malloc("), text.rfind(")->malloc(")) << text;
  EXPECT_EQ(text.find(")->free("), text.rfind(")->free(")) << text;
}

// Operator delete gives a block back to the node by its address.
TEST(MemorySetUp, HostBlocksAndTheZoneAreNodeMemory) {
  // Each host block counts as node memory from its first to its last byte, and the zone does at
  // its base and at offset 5119999.
  for (const SysMemoryDescr* d : {&semiStaticMemory, &dynamicMemory, &chipMemory}) {
    const auto* start = static_cast<const unsigned char*>(d->entry[0].start);
    EXPECT_TRUE(xm_ismem(start)) << d->name;
    EXPECT_TRUE(xm_ismem(start + d->entry[0].length - 1)) << d->name;
  }
  EXPECT_TRUE(xm_ismem(prozone_base()));
  EXPECT_TRUE(xm_ismem(prozone_base() + 5119999));
  int local = 0;
  void* host = std::malloc(16);
  // A stack variable and a block from the host's malloc are not node memory.
  EXPECT_FALSE(xm_ismem(&local));
  EXPECT_FALSE(xm_ismem(host));
  std::free(host);
}

// Zero-padded to eight hex digits; wider addresses print in full.
std::string hex8(const void* p) {
  char text[32];
  std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(reinterpret_cast<kword>(p)));
  return text;
}

// One map line. For example, start 0x1000 and length 16 give "\t0x00001000 - 0x00001010 (16)".
std::string range(const void* start, std::size_t length) {
  const void* end = static_cast<const unsigned char*>(start) + length;
  return "\t0x" + hex8(start) + " - 0x" + hex8(end) + " (" + std::to_string(length) + ")";
}

TEST(MemorySetUp, MemoryMapShowsEveryArea) {
  std::vector<char> buffer(8192);
  StringStream out(buffer.data(), buffer.size());
  out.hex();
  showMemoryMap(out);
  // Map lines end in a newline followed by a carriage return.
  const std::string nl = "\n\r";
  const unsigned char* base = prozone_base();
  const unsigned char* mmh1 = static_cast<unsigned char*>(hotRsMemory.entry[0].start);
  // n is how far the heap's start sits past the start of MMH1, i.e. the name server's share;
  // MMH1's line shows 655360 - n bytes.
  const std::size_t n = mmh1 - (base + 4464380);
  // The plain reset-safe areas have no start address, so their ranges begin at zero. MMH2 and MMH3
  // are shown from zone offsets 3456764 and 2604796.
  const std::string expected =
      "Semi-Static : sysSemi" + nl + range(semiStaticMemory.entry[0].start, 35651584) + "     " + nl + nl +
      "Dynamic : sysHeap" + nl + range(dynamicMemory.entry[0].start, 72351744) + "     " + nl + nl +
      "Chip Memory : sysChip" + nl + range(chipMemory.entry[0].start, 1572864) + "     " + nl + nl +
      "Reset-safe Memory : sysRS" + nl + "\t0x00000000 - 0x002084a0 (2131104) MMM1" + nl +
      "\t0x00000000 - 0x00001800 (6144) MMM2" + nl + "\t0x00000000 - 0x00050000 (327680) MMM3" + nl + nl +
      "HOT Reset-safe Memory : sysHotRS" + nl + "\tTHIS MEMORY IS USED AS SYSHEAP" + nl +
      range(mmh1, 655360 - n) + " MMH1" + nl + range(base + 3456764, 1007616) + " MMH2" + nl +
      range(base + 2604796, 851968) + " MMH3" + nl + nl + "Unused prozone memory added to sysheap :" + nl +
      "\t0x00000000 - 0x002932e0 (2700000)" + nl;
  EXPECT_EQ(expected, std::string(static_cast<const char*>(out)));
  // MMH1's shown range ends at zone offset 5119740.
  EXPECT_EQ(base + 5119740, mmh1 + 655360 - n);
}

// The spare client "HEAP" of the program's global objects: it places the
// resizable table, which a new zone has no zone of "HEAP" in.
TEST(MemorySetUp, SpareClientPlacesTheResizableTableAndHasNoZone) {
  const unsigned char* base = prozone_base();
  std::uint32_t table = 0;
  // Common-area word 297 holds the table's zone offset: 256, straight after the zone's own
  // 256-byte table.
  ASSERT_EQ(0u, prozone_com_area(297, PROZONE_READ, &table));
  EXPECT_EQ(256u, table);
  const auto* t = reinterpret_cast<const ResizableProzoneMasterPointerTableLayout*>(base + table);
  EXPECT_EQ(0u, t->firstFreeClientIndex_m);
  // With no client zone yet, the free and start pointers both sit at offset 788.
  EXPECT_EQ(788u, t->freeClientZonePtr_m);
  EXPECT_EQ(788u, t->startClientZonePtr_m);
  EXPECT_EQ(1u, t->version_m);
  // The stored CRC covers the layout's first 528 bytes.
  EXPECT_EQ(crc32(t, 528), t->crc_m);
  EXPECT_FALSE(prozone_manager_init_done());
  ASSERT_NE(nullptr, memmUnusedProzoneMemory);
  // The spare client exists but has no address yet, which is why the heap group's fifth slot is
  // empty.
  EXPECT_EQ(nullptr, unusedProzoneMemoryAddress());

  setup_test::clearConsole();
  // HEAP is listed with no address and size 0x2932e0 (2700000), the size the memory map shows as
  // unused zone memory.
  ProzoneClientListHandler().printMe();
  EXPECT_EQ(
      "Name  Address    Size (hex)     Type    CapFlag Recov\r\n"
      "HEAP 0x00000000    2932e0      resizable    N     N\r\n",
      setup_test::console());
}

// Given an address, the spare becomes the heap group's fifth allocator.
TEST(MemorySetUp, SpareWithAnAddressExtendsTheHeap) {
  // Runs in a child process, so the grown heap and the blocks it keeps never reach the other
  // tests.
  EXPECT_EXIT(
      {
        void* spare = std::malloc(unusedProzoneMemorySize);
        memmUnusedProzoneMemory->setProzoneAddress(spare);
        extendHeapWithProzoneSpare();
        Allocator* added = groupSlots(sysHeapGroup)[4];
        bool ok = sysHeapGroupCount == 5 && added != nullptr && added->getAllocatorType() == AllocType_Dynamic &&
                  added->getStartAddress() >= spare &&
                  added->getStartAddress() < static_cast<unsigned char*>(spare) + unusedProzoneMemorySize;
        // The first heap full: the next allocation comes from the spare.
        void* p = nullptr;
        bool fromSpare = false;
        while (ok && !fromSpare && sysHeap->malloc(1024 * 1024, p, 0, 0, nullptr) == 0) {
          // Blocks are never freed, so the first heap fills and the heap must turn to the spare.
          // If malloc fails first, the loop ends with fromSpare false and the child exits with 1.
          fromSpare = p >= spare && p < static_cast<unsigned char*>(spare) + unusedProzoneMemorySize;
        }
        std::exit(ok && fromSpare ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// The run ends through the clean-up when the set-up cannot have its host
// blocks, before the early log exists: the record goes to standard error and
// the zone file goes with the process.
TEST(MemorySetUpFailure, HostBlockThatCannotBeHadEndsTheRunWithoutAZoneFile) {
#ifdef KELDO_SANITIZE
  GTEST_SKIP() << "the address sanitizer needs more address space than the probe leaves";
#endif
  zone_test::TempDir dir;
  const std::string err = dir.file("stderr");
  // The child's end is no interrupt of the board's.
  auto board = signal(SIGCHLD, SIG_DFL);
  pid_t pid = fork();
  if (pid == 0) {
    sigset_t all;
    sigemptyset(&all);
    // The child clears its inherited signal mask, so the re-run program starts with no signal
    // blocked.
    sigprocmask(SIG_SETMASK, &all, nullptr);
    int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Standard error goes to a file in the scratch directory, which also becomes the working
    // directory, so a zone file would land there too; 126 marks a failed redirect.
    if (fd < 0 || chdir(dir.path().c_str()) != 0 || dup2(fd, 2) < 0) _exit(126);
    // Re-runs this binary with only the probe argument; 127 means the exec failed.
    execl("/proc/self/exe", "memsetup_test", setup_test::addressLimitProbe, static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  signal(SIGCHLD, board);
  ASSERT_TRUE(WIFEXITED(status));
  // The clean-up ends the run with status 3.
  EXPECT_EQ(3, WEXITSTATUS(status));
  const std::vector<unsigned char> bytes = zone_test::readFile(err);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(std::string::npos, text.find("ERROR RECORD")) << text;
  EXPECT_NE(std::string::npos, text.find(" error type               :65538")) << text;
  EXPECT_NE(std::string::npos, text.find(" user name                :init")) << text;
  EXPECT_NE(std::string::npos, text.find(" file name                :src/VIDEzizUdorOduz/MAIN/init_memory")) << text;
  // The host's reason: the record names it where the node's gives no info.
  EXPECT_NE(std::string::npos, text.find("bytes: Cannot allocate")) << text;
  // Only the stderr file remains in the directory, so no zone file was left behind.
  EXPECT_EQ(std::vector<std::string>{"stderr"}, dir.names());
}

}  // namespace
