// The dynamic heap, the semi-static area, the wrapper and the OS heap.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "memmngt_test_support.h"
#include "memory/memmngt/allocatorctrl.h"
#include "memory/memmngt/allocatordynamic.h"
#include "memory/memmngt/allocatorsemi.h"
#include "memory/memmngt/chunk.h"
#include "memory/memmngt/memmngt_flat.h"
#include "memory/memmngt/memmngt_layout.h"

namespace {

using namespace MemMngt;
using memmngt_test::AlignedArea;
using memmngt_test::recordPattern;
using memmngt_test::ReportLog;
using memmngt_test::word;

// Passed in calls here that are expected to fail, as in the other test files.
constexpr Options quiet = 0x00060000;

// Members are built in declaration order. The area exists before the heap takes its data pointer,
// and the heap exists before the controller wraps it.
struct HeapSetup {
  explicit HeapSetup(std::size_t size, ChunkType type = ChunkType_Raw)
      : area(size), heap(type, area.data, size), ctrl(&heap, LockType_None) {}
  // A failed malloc is recorded with its size without aborting the test.
  void* take(std::size_t size) {
    void* p = nullptr;
    EXPECT_EQ(Status_OK, ctrl.malloc(size, p, quiet, 0, nullptr)) << size;
    return p;
  }
  // The first free block's front flag holds the size, read as a pointer-wide word.
  std::uintptr_t firstFreeSize() const { return memmngt_test::wideWord(&heap.heap().first->front_flag); }
  AlignedArea area;
  AllocatorDynamic heap;
  AllocatorCtrl ctrl;
};

// A 1000-byte area starts as one free block of 976 bytes.
TEST(Heap, OneFreeBlockOverTheArea) {
  HeapSetup h(1000);
  EXPECT_EQ(976u, h.firstFreeSize());
  EXPECT_EQ(1u, h.heap.freeListLength());
}

// A 1-byte request shrinks the free block from 976 to 944, taking 32 bytes from its top. The user
// pointer is 960 bytes in, and getSize rounds the request up to 16.
TEST(Heap, SmallRequestTakesABlockFromTheTop) {
  HeapSetup h(1000);
  auto* p = static_cast<unsigned char*>(h.take(1));
  EXPECT_EQ(h.area.data + 944 + 16, p);
  EXPECT_EQ(944u, h.firstFreeSize());
  std::size_t size = 0;
  EXPECT_EQ(Status_OK, h.ctrl.getSize(p, size, 0));
  EXPECT_EQ(16u, size);
}

// Leaving 16 bytes over is too little for a free block, so they stay with the chunk. getSize
// reports 960, the free list becomes empty, and even a 1-byte request then gets Empty.
TEST(Heap, ASmallRemainderIsHandedOutWithTheBlock) {
  HeapSetup h(1000);
  void* p = h.take(944);  // 960 needed of 976: 16 would remain
  std::size_t size = 0;
  EXPECT_EQ(Status_OK, h.ctrl.getSize(p, size, 0));
  EXPECT_EQ(960u, size);
  EXPECT_EQ(0u, h.heap.freeListLength());
  void* q = nullptr;
  EXPECT_EQ(Status_Empty, h.ctrl.malloc(1, q, quiet, 0, nullptr));
}

// D stays in use in every case, so releasing C never merges into F. Releasing C or A alone adds
// one list entry, giving 2; releasing both gives 3.
TEST(Heap, NeighboursMergeOnRelease) {
  // Blocks from the top down: A, B, C, D, then the free rest F. B sits between C (below) and A (above).
  const struct {
    const char* order;  // released before B
    unsigned long listBefore;
    unsigned long listAfter;
  } cases[] = {
      {"C", 2, 2},   // B joins C below it
      {"A", 2, 2},   // B takes A's place in the list
      {"AC", 3, 2},  // B joins both: the list loses one entry
  };
  for (const auto& c : cases) {
    HeapSetup h(1000);
    void* a = h.take(16);
    void* b = h.take(16);
    void* cc = h.take(16);
    h.take(16);
    // Each letter in the order string releases A or C.
    for (const char* r = c.order; *r != '\0'; ++r) h.ctrl.free(*r == 'A' ? a : cc, 0, nullptr);
    EXPECT_EQ(c.listBefore, h.heap.freeListLength()) << c.order;
    EXPECT_EQ(Status_OK, h.ctrl.free(b, 0, nullptr));
    EXPECT_EQ(c.listAfter, h.heap.freeListLength()) << c.order;
  }
}

// Six chunks freed in mixed order must merge back into one free block of 976, the size of the new
// heap.
TEST(Heap, AllReleasedGivesTheWholeAreaBack) {
  HeapSetup h(1000);
  std::vector<void*> taken;
  for (int i = 0; i < 6; ++i) taken.push_back(h.take(40));
  for (std::size_t i : {1u, 3u, 0u, 5u, 2u, 4u}) EXPECT_EQ(Status_OK, h.ctrl.free(taken[i], 0, nullptr));
  EXPECT_EQ(1u, h.heap.freeListLength());
  EXPECT_EQ(976u, h.firstFreeSize());
}

// For both chunk types a second free of the same pointer is refused with NotAllowed rather than
// corrupting the lists.
TEST(Heap, SecondReleaseIsRefused) {
  for (ChunkType type : {ChunkType_Raw, ChunkType_BC}) {
    HeapSetup h(1000, type);
    void* p = h.take(24);
    EXPECT_EQ(Status_OK, h.ctrl.free(p, 0, nullptr));
    EXPECT_EQ(Status_NotAllowed, h.ctrl.free(p, quiet, nullptr)) << int(type);
  }
}

// While the tags agree, the walk from b finds no further used chunk and returns OK with nullptr.
// Zeroing the word 16 bytes before a makes the same walk return Error.
TEST(Heap, OverwrittenTagFailsTheNeighbourCheck) {
  HeapSetup h(1000);
  auto* a = static_cast<unsigned char*>(h.take(16));
  auto* b = static_cast<unsigned char*>(h.take(16));  // below a
  LockHandle lock(LockFactory::getLock(LockType_None), 0);
  void* chunk = b;
  EXPECT_EQ(Status_OK, h.heap.nextElement(lock, *ChunkManager::getStrategy(ChunkType_Raw), chunk));
  EXPECT_EQ(nullptr, chunk);
  storePtr(a - 16, nullptr);  // a's back flag: the word before b's successor
  chunk = b;
  EXPECT_EQ(Status_Error, h.heap.nextElement(lock, *ChunkManager::getStrategy(ChunkType_Raw), chunk));
}

// A 40-byte area has no block to carve, so even size 0 gets Empty.
TEST(Heap, TooSmallAnAreaStaysEmpty) {
  HeapSetup h(40);
  void* p = nullptr;
  EXPECT_EQ(Status_Empty, h.ctrl.malloc(1, p, quiet, 0, nullptr));
  EXPECT_EQ(Status_Empty, h.ctrl.malloc(0, p, quiet, 0, nullptr));
}

// The free pattern is checked from byte 16, past the links a free block keeps in its first words.
TEST(Heap, ReleasedChunkReadsTheFreePattern) {
  HeapSetup h(1000);
  auto* p = static_cast<unsigned char*>(h.take(64));
  h.take(16);  // the successor stays in use: p's words are not merged away
  h.ctrl.free(p, 0, nullptr);
  for (std::size_t off = 16; off < 64; off += 4) EXPECT_EQ(patternFree, word(p, off)) << off;
}

// Records the address, size and in-use flag of each chunk the walk reports, in walk order.
struct CollectChunks : ChunkCb {
  void execute(std::uint8_t* chunk, std::uint32_t size, int used) override {
    seen.push_back({chunk, size, used});
  }
  struct Seen {
    std::uint8_t* chunk;
    std::uint32_t size;
    int used;
  };
  std::vector<Seen> seen;
};

// Each case corrupts the second block's front flag with a different value, and the expected report
// line shows which size check caught it. Each walk must log exactly one report with number
// 0x10007, class 1, name memm, and info starting with size corrupt.
TEST(Heap, WalkReportsCorruptSizes) {
  const struct {
    int line;
    std::uintptr_t flag;  // written over the second block's front flag
  } cases[] = {{693, 8}, {704, 9}, {719, 0x100001}};
  for (const auto& c : cases) {
    HeapSetup h(1000);
    h.take(16);
    auto* second = static_cast<unsigned char*>(h.take(16));
    h.take(16);
    if (c.line == 693) {
      h.ctrl.free(second, 0, nullptr);
      // Once released, the second block has merged into the first free block, so the flag is
      // written 8 bytes before that block's data.
      second = reinterpret_cast<unsigned char*>(h.heap.heap().first) + 16;
    }
    ReportLog log;
    storePtr(second - 8, reinterpret_cast<void*>(c.flag));
    CollectChunks cb;
    h.heap.exec_on_chunks(cb);
    ASSERT_EQ(1u, log.reports.size()) << c.line;
    const auto& r = log.reports[0];
    EXPECT_EQ(0x10007u, r.number);
    EXPECT_EQ(1u, r.errorClass);
    EXPECT_EQ("memm", r.name);
    EXPECT_EQ("src/MEMMNGT/sources/allocatordynamic", r.file);
    EXPECT_EQ(c.line, r.line);
    EXPECT_EQ(0u, r.info.find("size corrupt")) << r.info;
  }
}

// One small take leaves two blocks. The walk lists the 928-byte free block first, then the 16-byte
// used chunk.
TEST(Heap, WalkVisitsEveryBlock) {
  HeapSetup h(1000);
  h.take(16);
  CollectChunks cb;
  h.heap.exec_on_chunks(cb);
  ASSERT_EQ(2u, cb.seen.size());
  EXPECT_EQ(928u, cb.seen[0].size);
  EXPECT_EQ(0, cb.seen[0].used);
  EXPECT_EQ(16u, cb.seen[1].size);
  EXPECT_EQ(1, cb.seen[1].used);
}

// Memory the heap never handed out gets the free pattern late: when a block
// is first carved from it (the whole block or its top part), or when a walk
// shows it to a reader. A late write into a released block merged with that
// memory stays visible.
TEST(Heap, NeverUsedMemoryReadsTheFreePattern) {
  // Word 496 still holds the host's fill after construction, which shows that building the heap
  // writes no pattern there. For the 64-byte case, carved from the top, every word must read the
  // pattern. For 944, the whole block is handed out and its first 16 bytes still hold the free
  // block's links. After release, one word is zeroed. The walk then sees a single free block whose
  // only word not matching the pattern is that 0.
  constexpr std::uint32_t before = 0x11111111;
  const struct {
    std::size_t size;
    std::size_t links;  // the first block's links, left in a whole-block carve
  } cases[] = {{64, 0}, {944, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    AlignedArea area(1000);
    std::memset(area.data, 0x11, area.size);
    AllocatorDynamic heap(ChunkType_Raw, area.data, area.size);
    AllocatorCtrl ctrl(&heap, LockType_None);
    EXPECT_EQ(before, word(area.data, 496));
    void* p = nullptr;
    // NoFill keeps the in-use fill from hiding what the chunk held before.
    ASSERT_EQ(Status_OK, ctrl.malloc(c.size, p, quiet | MemMngt_Option_NoFill, 0, nullptr));
    for (std::size_t off = c.links; off < c.size; off += 4) EXPECT_EQ(patternFree, word(p, off)) << off;
    ASSERT_EQ(Status_OK, ctrl.free(p, quiet, nullptr));
    MemMngt::store32(static_cast<unsigned char*>(p) + c.size - 4, 0);
    CollectChunks cb;
    heap.exec_on_chunks(cb);
    ASSERT_EQ(1u, cb.seen.size());
    std::vector<std::uint32_t> late;
    for (std::size_t off = 16; off < cb.seen[0].size; off += 4) {
      if (word(cb.seen[0].chunk, off) != patternFree) late.push_back(word(cb.seen[0].chunk, off));
    }
    EXPECT_EQ(std::vector<std::uint32_t>{0}, late);
  }
}

// A taker that lays out its whole chunk itself gets never-used memory as the
// host left it; the memory below keeps its late fill, and the chunk once
// released reads the free pattern like any other.
TEST(Heap, ATakerThatLaysOutItsChunkSkipsTheLateFill) {
  // The laid-out chunk keeps the host's 0x11 fill. A plain NoFill chunk carved next reads the free
  // pattern. Releasing the laid-out chunk gives it the pattern behind its links. Without NoFill
  // the in-use pattern is written as usual.
  constexpr std::uint32_t before = 0x11111111;
  constexpr std::size_t size = 256;
  AlignedArea area(4096);
  std::memset(area.data, 0x11, area.size);
  AllocatorDynamic heap(ChunkType_Raw, area.data, area.size);
  AllocatorCtrl ctrl(&heap, LockType_None);
  void* laid = nullptr;
  ASSERT_EQ(Status_OK, ctrl.malloc(size, laid, quiet | MemMngt_Option_NoFill | MemMngt::takerLaysOut, 0, nullptr));
  for (std::size_t off = 0; off < size; off += 4) ASSERT_EQ(before, word(laid, off)) << off;
  void* plain = nullptr;
  ASSERT_EQ(Status_OK, ctrl.malloc(size, plain, quiet | MemMngt_Option_NoFill, 0, nullptr));
  for (std::size_t off = 0; off < size; off += 4) ASSERT_EQ(patternFree, word(plain, off)) << off;
  ASSERT_EQ(Status_OK, ctrl.free(laid, quiet, nullptr));
  // Behind the free block's two links.
  for (std::size_t off = 16; off < size; off += 4) ASSERT_EQ(patternFree, word(laid, off)) << off;
  // Without NoFill the option changes nothing: the chunk gets the in-use fill.
  void* filled = nullptr;
  ASSERT_EQ(Status_OK, ctrl.malloc(size, filled, quiet | MemMngt::takerLaysOut, 0, nullptr));
  for (std::size_t off = 0; off < size; off += 4) ASSERT_EQ(patternUsed, word(filled, off)) << off;
}

// ---- semi-static ------------------------------------------------------------

TEST(Semi, ChunksFollowTheirLengthSlots) {
  // A 100-byte area offers 64 bytes. A 16-byte request uses a 48-byte chunk whose length sits in
  // the word just before it, leaving 16. A second request fails without changing free space, and
  // the area refuses to take memory back. The walk shows the used 48 and the free 16.
  AlignedArea area(100);
  AllocatorSemi semi(ChunkType_BC, area.data, 100);
  AllocatorCtrl ctrl(&semi, LockType_None);
  EXPECT_EQ(64u, semi.getFreeSpace());
  void* p = nullptr;
  ASSERT_EQ(Status_OK, ctrl.malloc(16, p, quiet, 0, nullptr));
  auto* chunk = static_cast<unsigned char*>(p) - chunkHeadSize;
  EXPECT_EQ(48u, word(chunk - 4, 0));  // the word before the chunk
  EXPECT_EQ(16u, semi.getFreeSpace());
  void* q = nullptr;
  EXPECT_EQ(Status_Empty, ctrl.malloc(16, q, quiet, 0, nullptr));
  EXPECT_EQ(16u, semi.getFreeSpace());
  EXPECT_EQ(Status_NotAllowed, ctrl.free(p, quiet, nullptr));
  CollectChunks cb;
  semi.exec_on_chunks(cb);
  ASSERT_EQ(2u, cb.seen.size());
  EXPECT_EQ(chunk, cb.seen[0].chunk);
  EXPECT_EQ(48u, cb.seen[0].size);
  EXPECT_EQ(1, cb.seen[0].used);
  EXPECT_EQ(16u, cb.seen[1].size);
  EXPECT_EQ(0, cb.seen[1].used);
}

// ---- wrapper ----------------------------------------------------------------

TEST(Wrapper, ServesAlignedPiecesUntilFull) {
  // The 20-byte piece is rounded up so b starts 32 bytes in, and the 32-byte piece fills the rest.
  // A further quiet request gets Empty, leaves c's sentinel untouched and logs nothing.
  AlignedArea area(64);
  AllocatorWrapper wrapper(area.data, 64);
  ReportLog log;
  void* a = nullptr;
  void* b = nullptr;
  EXPECT_EQ(Status_OK, wrapper.malloc(20, a, 0, 0, nullptr));
  EXPECT_EQ(Status_OK, wrapper.malloc(32, b, 0, 0, nullptr));
  EXPECT_EQ(area.data + 32, b);
  void* c = reinterpret_cast<void*>(0x10);
  EXPECT_EQ(Status_Empty, wrapper.malloc(1, c, quiet, 0, nullptr));
  EXPECT_EQ(reinterpret_cast<void*>(0x10), c);
  EXPECT_TRUE(log.reports.empty());
}

// In a child process, a request without quiet on the full wrapper exits with code 3 and a WRAP
// report 0x52002. A free exits the same way with report 0x52001, even when quiet.
TEST(WrapperDeathTest, FailuresAreReportedUnderWrap) {
  AlignedArea area(64);
  AllocatorWrapper wrapper(area.data, 64);
  void* p = nullptr;
  wrapper.malloc(64, p, 0, 0, nullptr);
  EXPECT_EXIT(
      {
        ReportLog log;
        void* q = nullptr;
        wrapper.malloc(1, q, 0, 0, nullptr);
      },
      testing::ExitedWithCode(3), recordPattern(0x52002, "WRAP", "src/MEMMNGT/sources/memmngt", 175));
  EXPECT_EXIT(
      {
        ReportLog log;
        wrapper.free(p, quiet, nullptr);
      },
      testing::ExitedWithCode(3), recordPattern(0x52001, "WRAP", "src/MEMMNGT/sources/memmngt", 175));
}

// ---- OS heap ----------------------------------------------------------------

struct FakeRegion {
  // The fake getSeg records the requested size and region id and hands out the static area. retSeg
  // accepts only that same region and area; anything else gets 9.
  static std::uint32_t getSeg(std::uint32_t rnid, std::uint32_t size, std::uint32_t, std::uint32_t, void** seg) {
    asked = size;
    id = rnid;
    *seg = area.data;
    return 0;
  }
  static std::uint32_t retSeg(std::uint32_t rnid, void* seg) { return rnid == id && seg == area.data ? 0 : 9; }
  static AlignedArea area;
  static std::uint32_t asked;
  static std::uint32_t id;
};
AlignedArea FakeRegion::area(64);
std::uint32_t FakeRegion::asked = 0;
std::uint32_t FakeRegion::id = 0;

// Region 7 with a 10-byte request asks the port for 30 bytes. The chunk sits 16 bytes into the
// segment. Segment words 8 and 12 hold the region id and the size, and the chunk's word 8 repeats
// the size. isElement reads 10 back, and tryFree goes through retSeg, which checks both region and
// address.
TEST(OSHeapAlloc, SegmentCarriesRegionAndSizeAroundTheChunk) {
  OsPort port = defaultOsPort();
  port.getSeg = FakeRegion::getSeg;
  port.retSeg = FakeRegion::retSeg;
  OsPort before = setOsPort(&port);
  AllocatorOSHeap heap(ChunkType_Raw, 7);
  LockHandle lock(LockFactory::getLock(LockType_None), 0);
  ChunkStrategy& raw = *ChunkManager::getStrategy(ChunkType_Raw);
  std::size_t size = 10;
  void* chunk = nullptr;
  ASSERT_EQ(Status_OK, heap.tryMalloc(lock, 0, raw, size, chunk));
  EXPECT_EQ(30u, FakeRegion::asked);
  EXPECT_EQ(FakeRegion::area.data + 16, chunk);
  EXPECT_EQ(7u, word(FakeRegion::area.data, 8));
  EXPECT_EQ(10u, word(FakeRegion::area.data, 12));
  EXPECT_EQ(10u, word(chunk, 8));
  std::size_t found = 0;
  EXPECT_TRUE(heap.isElement(lock, raw, chunk, found));
  EXPECT_EQ(10u, found);
  EXPECT_EQ(Status_OK, heap.tryFree(lock, 0, raw, chunk, found));
  // Restores the default port for later tests.
  setOsPort(&before);
}

}  // namespace
