// The flat interface and the system memory builders, on the allocators and
// names the set-up made.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "memory/memmngt/allocatordynamic.h"
#include "memory/memmngt/allocatorpool.h"
#include "memory/memmngt/memmngt_builders.h"
#include "memory/memmngt/memmngt_flat.h"
#include "memory/memmngt/nameserver_naming.h"
#include "memory/memmngt/tracedebug.h"
#include "memory/prozone/prozone.h"
#include "memory/setup/memory_setup.h"
#include "platform/cpu/host_pages.h"
#include "setup_test_support.h"

namespace {

using namespace MemMngt;
using setup_test::CapturedReports;

// Checks every field of a flat-interface report against the fixed number, class, user and file it
// carries. Only the source line and the text differ between callers, for example 136 for a null
// argument.
void expectCitfReport(const setup_test::Report& r, int line, const std::string& text) {
  EXPECT_EQ(0x10007u, r.number);
  EXPECT_EQ(1u, r.errorClass);
  EXPECT_EQ("memm", r.user);
  EXPECT_EQ("src/MEMMNGT/sources/citf", r.file);
  EXPECT_EQ(line, r.line);
  EXPECT_EQ(text, r.info);
}

// Looks only at the descriptor's first entry, the range [start, start+length); later entries are
// never tested.
bool inBlock(const void* p, const SysMemoryDescr& d) {
  auto a = static_cast<const unsigned char*>(p);
  auto s = static_cast<const unsigned char*>(d.entry[0].start);
  return a >= s && a < s + d.entry[0].length;
}

TEST(Flat, NullArgumentIsReportedAndFailsTheCheck) {
  CapturedReports reports;
  // buffer starts out pointing at itself, so the expected nullptr afterwards proves that the
  // failed malloc cleared the out-parameter.
  void* buffer = &buffer;
  EXPECT_EQ(MemMngt_Status_Failed_Check, MemMngt_malloc(nullptr, 16, &buffer, 0));
  EXPECT_EQ(nullptr, buffer);
  int update = 0;
  EXPECT_EQ(MemMngt_Status_Failed_Check, MemMngt_free(sysHeap, nullptr, 0));
  EXPECT_EQ(MemMngt_Status_Failed_Check, MemMngt_sync(nullptr, &buffer, 4, &update, 0));
  EXPECT_EQ(MemMngt_Status_Failed_Check, MemMngt_getSize(sysHeap, &buffer, nullptr, 0));
  EXPECT_EQ(0u, MemMngt_getDefaultOptions(nullptr));
  EXPECT_EQ(MemMngt_LockType_None, MemMngt_getLockType(nullptr));
  // There are six calls and six reports. getDefaultOptions and getLockType also report their null
  // argument, even though they return 0 and None rather than a status.
  ASSERT_EQ(6u, reports.list().size());
  for (const setup_test::Report& r : reports.list()) expectCitfReport(r, 136, "unexpected null pointer");
}

TEST(Flat, OperationsReachTheHandlesAllocator) {
  void* buffer = nullptr;
  ASSERT_EQ(MemMngt_Status_OK, MemMngt_malloc(sysHeap, 100, &buffer, 0));
  unsigned long size = 0;
  EXPECT_EQ(MemMngt_Status_OK, MemMngt_getSize(sysHeap, buffer, &size, 0));
  EXPECT_GE(size, 100u);
  EXPECT_EQ(MemMngt_Status_OK, MemMngt_free(sysHeap, buffer, 0));
  // The set-up built sysChip as a task-locked controller over BC chunks.
  EXPECT_EQ(MemMngt_LockType_Task, MemMngt_getLockType(sysChip));
  EXPECT_EQ(MemMngt_ChunkType_BC, MemMngt_getChunkType(sysChip));
}

TEST(Flat, LockTypeOfAMultiAllocatorIsNoControllers) {
  CapturedReports reports;
  // sysSemiPlusHeap is not a controller. The lock type falls back to None, and one report names
  // the object's address.
  EXPECT_EQ(MemMngt_LockType_None, MemMngt_getLockType(sysSemiPlusHeap));
  ASSERT_EQ(1u, reports.list().size());
  char text[64];
  // The report prints the address as %lx with no 0x, so the expected text is built the same way.
  std::snprintf(text, sizeof text, "%lx is not an AllocatorCtrl", reinterpret_cast<unsigned long>(sysSemiPlusHeap));
  expectCitfReport(reports.list()[0], 170, text);
}

TEST(Flat, FindGivesTheMultiAllocatorsMembers) {
  CapturedReports reports;
  MemMngt_Allocator_ifc handle = nullptr;
  MemMngt_Allocator_ifc array[4] = {sysChip, sysChip, sysChip, sysChip};
  unsigned long found = 9;
  // With room for one member out of two, the call returns TooBig. It still sets the handle, sets
  // found to 2 (the number needed) and reports the shortfall.
  EXPECT_EQ(MemMngt_Status_TooBig, MemMngt_findFromAllocatorNameServer("xapiMemPool", &handle, 1, array, &found));
  EXPECT_EQ(sysXAPIPoolPlusHeap, handle);
  EXPECT_EQ(2u, found);
  ASSERT_EQ(1u, reports.list().size());
  expectCitfReport(reports.list()[0], 755, "MemMngt_findFromAllocatorNameServer : array too small : needed = 2");

  // handle may be null. The two members fill the array in order, and the unused slots come back
  // null.
  EXPECT_EQ(MemMngt_Status_OK, MemMngt_findFromAllocatorNameServer("xapiMemPool", nullptr, 4, array, &found));
  EXPECT_EQ(2u, found);
  const MemMngt_Allocator_ifc expected[4] = {xapiMemPool, sysHeap, nullptr, nullptr};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(expected[i], array[i]) << i;

  // A plain allocator name counts as a single member.
  EXPECT_EQ(MemMngt_Status_OK, MemMngt_findFromAllocatorNameServer("sysChip", nullptr, 4, array, &found));
  EXPECT_EQ(1u, found);
  EXPECT_EQ(sysChip, array[0]);
  // An unknown name fails and clears both handle and found.
  EXPECT_NE(MemMngt_Status_OK, MemMngt_findFromAllocatorNameServer("none", &handle, 0, nullptr, &found));
  EXPECT_EQ(nullptr, handle);
  EXPECT_EQ(0u, found);
}

TEST(Flat, BindingIsAMultiOverTheCallersArray) {
  MemMngt_Allocator_ifc pair[2] = {sysChip, sysSemi};
  // The name is bound to the caller's array itself, as the next lines show.
  ASSERT_EQ(MemMngt_Status_OK, MemMngt_bindToAllocatorNameServer("flatPair", pair, 2));
  MemMngt_Allocator_ifc found[2] = {};
  unsigned long count = 0;
  pair[1] = sysHeap;  // not copied: the binding sees the change
  EXPECT_EQ(MemMngt_Status_OK, MemMngt_findFromAllocatorNameServer("flatPair", nullptr, 2, found, &count));
  EXPECT_EQ(sysHeap, found[1]);
  MemMngt_Allocator_ifc* array = nullptr;
  int bound = 0;
  // findBinding gives back the caller's array pointer and its count.
  ASSERT_TRUE(MemMngt_findBinding("flatPair", &array, &bound));
  EXPECT_EQ(pair, array);
  EXPECT_EQ(2, bound);
  EXPECT_FALSE(MemMngt_findBinding("sysHeap", &array, &bound));  // a set-up name, no binding
  // Binding a name that is already bound fails. The unbind leaves "flatPair" free again for the
  // rest of the process.
  EXPECT_NE(MemMngt_Status_OK, MemMngt_bindToAllocatorNameServer("flatPair", pair, 2));
  EXPECT_EQ(MemMngt_Status_OK, MemMngt_unbindFromAllocatorNameServer("flatPair"));
}

TEST(Flat, PoolsOfChipMemoryComeFromSysChip) {
  struct Case {
    MemMngt_MemoryType memType;
    bool chip;
  };
  // For chip memory, both the pool's controller and its allocator must lie in chipMemory's first
  // block. For normal memory, neither may.
  for (const Case& c : {Case{MemMngt_MemoryType_Chip, true}, Case{MemMngt_MemoryType_Normal, false}}) {
    MemMngt_Allocator_ifc pool = MemMngt_createPool(c.memType, MemMngt_LockType_Intr, MemMngt_ChunkType_Raw, 44, 3, 0, 0);
    ASSERT_NE(nullptr, pool);
    EXPECT_EQ(c.chip, inBlock(pool, chipMemory)) << int(c.memType);
    EXPECT_EQ(c.chip, inBlock(pool->getController()->getAllocator(0), chipMemory));
    EXPECT_EQ(3u, MemMngt_PoolGetTotalChunks(pool));
    EXPECT_EQ(3u, MemMngt_PoolGetFreeChunks(pool));
    // The reported chunk size is the pool's element size for 44, not 44 itself.
    EXPECT_EQ(AllocatorPool::elementBytes(44), MemMngt_PoolGetChunkSize(pool));
    EXPECT_EQ(MemMngt_LockType_Intr, MemMngt_getLockType(pool));
    EXPECT_EQ(MemMngt_Status_OK, MemMngt_destroyAllocator(c.memType, pool));
  }
}

TEST(Flat, GroupSortsTheCallersDescriptors) {
  // The descriptors are given unsorted. createGroup sorts the caller's array in place by element
  // size, so d becomes 16, 32, 64 with counts 4, 3, 2, and the group's pool i has the i-th
  // smallest size.
  MemMngt_PoolDescriptor d[3] = {{64, 2, 0, 0}, {16, 4, 0, 0}, {32, 3, 0, 0}};
  MemMngt_Allocator_ifc group = MemMngt_createGroup("sysHeap", MemMngt_LockType_Task, MemMngt_ChunkType_BC, d, 3);
  ASSERT_NE(nullptr, group);
  const std::uint32_t sizes[3] = {16, 32, 64};
  const std::uint32_t counts[3] = {4, 3, 2};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(sizes[i], d[i].elementSize) << i;
    Pool pool = Pool::narrow(group, static_cast<unsigned long>(i));
    ASSERT_NE(nullptr, static_cast<void*>(pool));
    EXPECT_EQ(counts[i], pool.getTotalChunks()) << i;
  }
  void* buffer = nullptr;
  // A 20-byte request is taken and freed through the group handle.
  ASSERT_EQ(MemMngt_Status_OK, MemMngt_malloc(group, 20, &buffer, 0));
  EXPECT_EQ(MemMngt_Status_OK, MemMngt_free(group, buffer, 0));
}

TEST(Flat, NameServersAreNamed) {
  CapturedReports reports;
  std::vector<unsigned char> memory(8192);
  MemMngt_NameServer_ifc ns = MemMngt_createNameServer(memory.data(), memory.size(), MemMngt_LockType_None, 5, "flatNS");
  ASSERT_NE(nullptr, ns);
  MemMngt_NameServer_ifc found = nullptr;
  EXPECT_EQ(MemMngt_Status_OK, MemMngt_findNameServer("flatNS", &found));
  EXPECT_EQ(ns, found);
  int value = 0;
  EXPECT_EQ(MemMngt_Status_OK, MemMngt_bindToNameServer(ns, "value", &value));
  void* pointer = nullptr;
  EXPECT_EQ(MemMngt_Status_OK, MemMngt_findNameFromNameServer(ns, "value", &pointer));
  EXPECT_EQ(&value, pointer);
  EXPECT_EQ(MemMngt_Status_OK, MemMngt_unbindFromNameServer(ns, "value"));
  // After the unbind, the failed find also clears the out pointer.
  EXPECT_NE(MemMngt_Status_OK, MemMngt_findNameFromNameServer(ns, "value", &pointer));
  EXPECT_EQ(nullptr, pointer);
  EXPECT_TRUE(reports.list().empty());
  // A second name server with the same name is refused with exactly one report; the first one
  // stays registered.
  EXPECT_EQ(nullptr, MemMngt_createNameServer(memory.data(), memory.size(), MemMngt_LockType_None, 5, "flatNS"));
  ASSERT_EQ(1u, reports.list().size());
  expectCitfReport(reports.list()[0], 800, "flatNS exists already in nameServerNaming");
  // The naming was already initialised by the set-up, so a further init is refused.
  EXPECT_EQ(Status_NotAllowed, NameServerNaming::init(*sysSemiPlusHeap, LockType_Task, 10));
}

TEST(Builders, OneBlockWithoutExtraSlotsIsItsOwnAllocator) {
  std::vector<unsigned char> block(4096);
  RawBlockEntryDesc entries[] = {{block.data(), 4096, "    ", 0}};
  SysMemoryDescr descr = {entries, 1, MemoryType_Normal, ChunkType_BC, LockType_None, "one"};
  // group is preset to a non-null value, so the expected nullptr shows the builder cleared it: one
  // entry with no extra slots needs no group.
  AllocatorGroup* group = reinterpret_cast<AllocatorGroup*>(&descr);
  Allocator* a = createSystemDynamic(nullptr, &descr, 0, group, 0);
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(nullptr, group);
  ASSERT_NE(nullptr, a->narrowDynamic());
  // The allocator object is placed inside the block it manages.
  EXPECT_GE(static_cast<void*>(a), static_cast<void*>(block.data()));
  EXPECT_LT(static_cast<void*>(a), static_cast<void*>(block.data() + 4096));
}

TEST(Builders, BlocksTooSmallForTheirAllocatorGiveNone) {
  std::vector<unsigned char> block(64);
  // 64 bytes cannot hold a dynamic allocator's own object, so no allocator is built.
  EXPECT_EQ(nullptr, createBlockDynamic(block.data(), 64, ChunkType_BC, 0));
  // The first entry has no start, and the second is too small. Neither gives an allocator, so both
  // the result and the group stay null.
  RawBlockEntryDesc entries[] = {{nullptr, 655360, "MMH1", 0}, {block.data(), 64, "MMH2", 0}};
  SysMemoryDescr descr = {entries, 2, MemoryType_ResetSafe, ChunkType_BC, LockType_Task, "none"};
  AllocatorGroup* group = nullptr;
  EXPECT_EQ(nullptr, createSystemDynamic(sysSemi, &descr, 0, group, 0));
  EXPECT_EQ(nullptr, group);
}

TEST(SetUpSteps, BudgetCutsTheEntryThatReachesIt) {
  struct Case {
    std::vector<std::uint32_t> lengths;
    unsigned long budget;
    std::vector<std::uint32_t> left;
  };
  // The cases trace the budget: one entry above it is cut to 1000. 600+600 cuts the second entry
  // to 400. 1200+600 cuts the first to 1000 and drops the second, leaving one entry. 300+300 fits
  // untouched.
  const Case cases[] = {
      {{72351744}, 1000, {1000}},
      {{600, 600}, 1000, {600, 400}},
      {{1200, 600}, 1000, {1000}},
      {{300, 300}, 1000, {300, 300}},
  };
  for (const Case& c : cases) {
    std::vector<RawBlockEntryDesc> entries;
    for (std::uint32_t length : c.lengths) entries.push_back(RawBlockEntryDesc{nullptr, length, "    ", 0});
    SysMemoryDescr descr = {entries.data(), static_cast<std::uint32_t>(entries.size()), MemoryType_Normal,
                            ChunkType_BC, LockType_Task, "cut"};
    // allocateMemory gives each kept entry host memory, so every start must be non-null.
    allocateMemory(&descr, c.budget);
    ASSERT_EQ(c.left.size(), descr.nrOfEntries);
    for (std::size_t i = 0; i < c.left.size(); ++i) {
      EXPECT_EQ(c.left[i], entries[i].length) << i;
      EXPECT_NE(nullptr, entries[i].start);
      // Each block goes back to the host, so the four cases do not add up in memory.
      host_block_give(entries[i].start, entries[i].length);
    }
  }
}

TEST(SetUpSteps, CleanUpDropsEmptyEntriesAndKeepsTheOrder) {
  RawBlockEntryDesc entries[] = {
      {nullptr, 0, "AAAA", 0}, {nullptr, 5, "BBBB", 0}, {nullptr, 0, "CCCC", 0}, {nullptr, 7, "DDDD", 0}};
  SysMemoryDescr descr = {entries, 4, MemoryType_Normal, ChunkType_BC, LockType_Task, "clean"};
  // The non-empty entries move to the front in their order. The freed tail slots are left
  // zero-length with empty names.
  cleanupMemoryDescriptor(&descr);
  ASSERT_EQ(2u, descr.nrOfEntries);
  EXPECT_STREQ("BBBB", entries[0].name);
  EXPECT_STREQ("DDDD", entries[1].name);
  for (int i = 2; i < 4; ++i) {
    EXPECT_EQ(0u, entries[i].length);
    EXPECT_STREQ("", entries[i].name);
  }
}

// The zone cannot hold the first area, which would carry the name server:
// nothing is laid over address 0 and the descriptor builds nothing.
TEST(SetUpSteps, NoRoomForTheFirstAreaBuildsNothing) {
  RawBlockEntryDesc entries[] = {{nullptr, 6000000, "MMX1", 0}, {nullptr, 65536, "MMX2", 0}};
  SysMemoryDescr descr = {entries, 2, MemoryType_ResetSafe, ChunkType_BC, LockType_Task, "noRoom"};
  Allocator* allocator = nullptr;
  NameServer* nameServer = nullptr;
  // group is preset to a non-null value, so its null result shows that configureRSMemory cleared
  // it.
  AllocatorGroup* group = reinterpret_cast<AllocatorGroup*>(&descr);
  // The total is captured to show that nothing is counted when no area is built.
  const std::uint32_t total = TraceDebug::systemMemoryTotal;
  configureRSMemory(descr, 1, allocator, nameServer, group, 1);
  EXPECT_EQ(nullptr, entries[0].start);
  // The second entry is still placed, even though nothing is built on it.
  EXPECT_NE(nullptr, entries[1].start);
  EXPECT_EQ(nullptr, allocator);
  EXPECT_EQ(nullptr, nameServer);
  EXPECT_EQ(nullptr, group);
  EXPECT_EQ(total, TraceDebug::systemMemoryTotal);
  // The zone is left invalid.
  EXPECT_EQ(0u, isProzoneValid());
}

}  // namespace
