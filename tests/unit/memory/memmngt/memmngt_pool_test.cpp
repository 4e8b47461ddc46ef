// The controller over a pool, BC chunk heads in a pool, and the pool itself.
#include <gtest/gtest.h>

#include <vector>

#include "memmngt_test_support.h"
#include "memory/memmngt/allocatorctrl.h"
#include "memory/memmngt/allocatormulti.h"
#include "memory/memmngt/allocatorpool.h"
#include "memory/memmngt/chunk.h"
#include "memory/memmngt/factory.h"
#include "memory/memmngt/memmngt_flat.h"
#include "memory/memmngt/memmngt_layout.h"
#include "memory/memmngt/tracedebug.h"

namespace {

using namespace MemMngt;
using memmngt_test::HostParent;
using memmngt_test::recordPattern;
using memmngt_test::ReportLog;
using memmngt_test::word;

constexpr Options quiet = 0x00060000;  // no report at all

// Members are built in declaration order, so parent must stay above pool, whose initializer draws
// memory from it, and pool must stay above ctrl.
struct PoolSetup {
  explicit PoolSetup(ChunkType type, unsigned long elementSize = 20, unsigned long count = 10,
                     unsigned short incSize = 0, unsigned short incCount = 0, bool lazy = false)
      : pool(Factory::createPool(parent, type, elementSize, count, incSize, incCount, nullptr, lazy)),
        ctrl(pool, LockType_None) {}
  void* take(std::size_t size, Options options = quiet) {
    void* p = nullptr;
    EXPECT_EQ(Status_OK, ctrl.malloc(size, p, options, 0, nullptr)) << size;
    return p;
  }
  AllocatorPool::Statistics stats() {
    AllocatorPool::Statistics s{};
    Pool::narrow(&ctrl, 0).getStatistics(s);
    return s;
  }
  HostParent parent;
  AllocatorPool* pool;
  AllocatorCtrl ctrl;
};

// The user pointer lies chunkHeadSize past the chunk's first byte; offset 44 of a 48-byte BC chunk
// is its last word.
unsigned char* chunkOf(void* user) { return static_cast<unsigned char*>(user) - chunkHeadSize; }

// ---- controller -------------------------------------------------------------

TEST(Controller, RoundsRequestsToWordsAfterTheExtraBytes) {
  // The request plus TraceDebug::extraSize is rounded up to 4 before the 16-byte head is added,
  // and the used size lands in the last word: 1 + 6 = 7 rounds to 8, giving 24; 13 rounds to 16,
  // giving 32.
  const struct {
    int extra;
    std::size_t request;
    std::uint32_t used;  // S: rounded request + head
  } cases[] = {{0, 1, 4 + 16}, {6, 1, 8 + 16}, {0, 0, 0 + 16}, {0, 13, 16 + 16}};
  for (const auto& c : cases) {
    PoolSetup s(ChunkType_BC);
    // extraSize is global and goes back to 0 straight after the take.
    TraceDebug::extraSize = c.extra;
    void* p = s.take(c.request);
    TraceDebug::extraSize = 0;
    EXPECT_EQ(c.used, word(chunkOf(p), 44)) << c.request << " + " << c.extra;
  }
}

TEST(Controller, OkComesWithMemoryAndNothingElseDoes) {
  // The one 48-byte chunk has 32 usable bytes: 32 fits, 33 is TooBig, and the request for 1 then
  // finds the chunk taken. p starts non-null, so each failure must clear it.
  PoolSetup s(ChunkType_BC, 20, 1);
  const struct {
    std::size_t size;
    Status status;
  } cases[] = {{32, Status_OK}, {33, Status_TooBig}, {1, Status_Empty}};
  for (const auto& c : cases) {
    void* p = reinterpret_cast<void*>(0x1234);
    EXPECT_EQ(c.status, s.ctrl.malloc(c.size, p, quiet, 0, nullptr));
    EXPECT_EQ(c.status == Status_OK, p != nullptr) << c.size;
  }
}

// With no time given, Wait does not block: the full pool answers Empty at once and p stays null.
TEST(Controller, WaitWithoutTimeAnswersEmptyAtOnce) {
  PoolSetup s(ChunkType_BC, 20, 1);
  s.take(20);
  void* p = nullptr;
  EXPECT_EQ(Status_Empty, s.ctrl.malloc(20, p, MemMngt_Option_Wait | quiet, 0, nullptr));
  EXPECT_EQ(nullptr, p);
}

// After setNoFree(1) the release answers OK, but the chunk stays allocated: its size is readable
// and the one-chunk pool has nothing to hand out.
TEST(Controller, NoFreeKeepsTheChunk) {
  PoolSetup s(ChunkType_BC, 20, 1);
  void* p = s.take(20);
  s.ctrl.setNoFree(1);
  EXPECT_EQ(Status_OK, s.ctrl.free(p, 0, nullptr));
  std::size_t size = 0;
  EXPECT_EQ(Status_OK, s.ctrl.getSize(p, size, 0));
  void* q = nullptr;
  EXPECT_EQ(Status_Empty, s.ctrl.malloc(20, q, quiet, 0, nullptr));
}

// Over a single allocator only index 0 exists; over a multiple one the index picks the member, and
// an index past the last member gives null.
TEST(Controller, GetAllocatorByIndex) {
  PoolSetup s(ChunkType_BC);
  EXPECT_EQ(s.pool, s.ctrl.getAllocator(0));
  EXPECT_EQ(nullptr, s.ctrl.getAllocator(1));

  HostParent parent;
  Allocator* members[3];
  for (auto& m : members) m = Factory::createPool(parent, ChunkType_BC, 20, 2, 0, 0, nullptr);
  AllocatorMultiple multiple(members, 3);
  AllocatorCtrl ctrl(&multiple, LockType_None);
  EXPECT_EQ(members[1], ctrl.getAllocator(1));
  EXPECT_EQ(nullptr, ctrl.getAllocator(3));
}

// Each request counts in bucket request / step, capped at maxSize, by the size asked rather than
// rounded: 0 in bucket 0, 79 / 8 = 9 in bucket 9, and 5000 in bucket 10.
TEST(Controller, SizeHistogramCountsRequestsAsAsked) {
  PoolSetup s(ChunkType_Raw, 8000, 3);
  std::vector<unsigned char> mem(AllocatorCtrl::SizeInfo::bytesFor(10), 0);
  auto* info = reinterpret_cast<AllocatorCtrl::SizeInfo*>(mem.data());
  info->maxSize = 10;
  info->step = 8;
  s.ctrl.setSizeInfo(info);
  for (std::size_t size : {0, 79, 5000}) s.take(size);
  std::vector<std::uint32_t> counts(info->count(), info->count() + 11);
  EXPECT_EQ((std::vector<std::uint32_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}), counts);
}

class CountingLock : public Lock {
 public:
  void lock(unsigned long&) override { ++locks; }
  void unlock(unsigned long&) override { ++unlocks; }
  LockType getType() override { return LockType_None; }
  int locks = 0;
  int unlocks = 0;
};

// Only the first lock reaches the lock, and an unlock that leaves depth 1 releases nothing; the
// handle's end releases once, though depth is 2 there.
TEST(Controller, LockHandleNestsAndReleasesOnceAtTheEnd) {
  CountingLock lock;
  {
    LockHandle h(&lock, 0);
    h.lock();
    h.lock();
    h.unlock();
    EXPECT_EQ(1, lock.locks);
    EXPECT_EQ(0, lock.unlocks);
    EXPECT_EQ(1, h.depth());
    h.lock();
  }
  EXPECT_EQ(1, lock.unlocks);
}

// BC chunks support no sync: the call answers NotSupported, sets update to 0 and, with quiet,
// reports nothing.
TEST(Controller, SyncOnBcChunksIsNotSupported) {
  PoolSetup s(ChunkType_BC);
  ReportLog log;
  void* p = s.take(20);
  int update = 1;
  EXPECT_EQ(Status_NotSupported, s.ctrl.sync(p, 20, update, quiet));
  EXPECT_EQ(0, update);
  EXPECT_TRUE(log.reports.empty());
}

// Quiet does not help here: malloc on a controller without a storage allocator ends the tool with
// record 0x52003.
TEST(ControllerDeathTest, NoStorageAllocatorIsFatal) {
  EXPECT_EXIT(
      {
        ReportLog log;
        AllocatorCtrl ctrl(nullptr, LockType_None);
        void* p = nullptr;
        ctrl.malloc(8, p, quiet, 0, nullptr);
      },
      testing::ExitedWithCode(3), recordPattern(0x52003, "MALC", "src/MEMMNGT/sources/memmngt", 175));
}

TEST(Controller, CountsUsageByRequestUpAndByChunkDown) {
  PoolSetup s(ChunkType_BC);
  // The usage counter is global, so it is zeroed to make both expectations absolute.
  TraceDebug::systemMemoryUsage = 0;
  void* p = s.take(20, quiet | MemMngt_Option_CountUsage);
  EXPECT_EQ(20u, TraceDebug::systemMemoryUsage);
  s.ctrl.free(p, MemMngt_Option_CountUsage, nullptr);
  EXPECT_EQ(0u, TraceDebug::systemMemoryUsage);  // 48 released, floored at 0
}

// ---- BC heads ---------------------------------------------------------------

TEST(ChunkBC, TrailerByUsedSize) {
  // The 48-byte chunk has 32 usable bytes. A request of 32 fills it, leaving no trailer and user
  // data in the last word; 20 gets a guard at 16 + 20 = 36 and the size 36 in the last word; 28
  // ends at 44, where guard and size share the word.
  const struct {
    std::size_t request;
    bool trailer;
    std::size_t guardAt;  // 0: no separate guard
    std::uint32_t lastWord;
  } cases[] = {
      {32, false, 0, 0xFFFFFFFFu},  // S = G = 48
      {20, true, 36, 36},
      {28, true, 0, 44},  // guard and size share the last word
  };
  for (const auto& c : cases) {
    PoolSetup s(ChunkType_BC);
    EXPECT_EQ(48u, s.pool->getChunkSize(&s.ctrl));
    unsigned char* chunk = chunkOf(s.take(c.request));
    std::uint32_t head = word(chunk, 0);
    EXPECT_EQ(bcGuard | bcAllocated, head & ~bcTrailer) << c.request;
    EXPECT_EQ(c.trailer, (head & bcTrailer) != 0) << c.request;
    if (c.guardAt != 0) {
      EXPECT_EQ(bcGuard, word(chunk, c.guardAt)) << c.request;
    }
    EXPECT_EQ(c.lastWord, word(chunk, 44)) << c.request;
  }
}

TEST(ChunkBC, OverwrittenGuardFailsTheRelease) {
  PoolSetup s(ChunkType_BC);
  auto* p = static_cast<unsigned char*>(s.take(20));
  // User offset 20 is chunk offset 36, the guard word for a 20-byte request.
  store32(p, 20, 0);
  EXPECT_EQ(Status_Failed_Check, s.ctrl.free(p, quiet, nullptr));
}

TEST(ChunkBC, ResizeGrantsTheWholeChunkOnTheSizeQuery) {
  PoolSetup s(ChunkType_BC);
  void* p = s.take(20, quiet | MemMngt_Option_Resize);
  std::size_t size = 0;
  EXPECT_EQ(Status_OK, s.ctrl.getSize(p, size, 0));
  EXPECT_EQ(32u, size);
  // After the size query the head holds neither bcResize nor bcTrailer: the chunk counts as used
  // to its end, and the second query answers 32 again.
  EXPECT_EQ(0u, word(chunkOf(p), 0) & (bcResize | bcTrailer));
  EXPECT_EQ(Status_OK, s.ctrl.getSize(p, size, 0));
  EXPECT_EQ(32u, size);
}

TEST(ChunkBC, HeadWithoutGuardFailsReleaseAndSize) {
  PoolSetup s(ChunkType_BC);
  void* p = s.take(20);
  // The whole head word is replaced by a value without bcGuard.
  store32(chunkOf(p), 0x00800000);
  std::size_t size = 0;
  EXPECT_EQ(Status_Failed_Check, s.ctrl.free(p, quiet, nullptr));
  EXPECT_EQ(Status_Failed_Check, s.ctrl.getSize(p, size, quiet));
}

// A BC pool names the second release Chunk_NotInUse, where Raw pools answer ReleasedTwice.
TEST(ChunkBC, SecondReleaseInAPoolIsNotInUse) {
  PoolSetup s(ChunkType_BC);
  void* p = s.take(20);
  EXPECT_EQ(Status_OK, s.ctrl.free(p, 0, nullptr));
  EXPECT_EQ(Status_Chunk_NotInUse, s.ctrl.free(p, quiet, nullptr));
}

TEST(ChunkBC, OverrunIntoTheNextHeadIsFound) {
  PoolSetup s(ChunkType_BC);
  // The 32 usable bytes end at chunk offset 48, where the next chunk begins.
  auto* p = static_cast<unsigned char*>(s.take(32));
  store32(p, 32, 0);  // the next chunk's head word
  EXPECT_EQ(Status_Failed_Check, s.ctrl.free(p, quiet, nullptr));
}

TEST(ChunkCRC16, SyncOfTheWholeChunkAndOwnerClearedOnAllocation) {
  PoolSetup s(ChunkType_CRC16);
  void* p = s.take(20);
  unsigned char* chunk = chunkOf(p);
  // Sets owner bits 5 << 16 in the head, which the next allocation of this chunk must clear.
  store32(chunk, word(chunk, 0) | (5u << 16));
  s.ctrl.free(p, 0, nullptr);
  for (int i = 0; i < 9; ++i) s.take(20);  // the FIFO hands the chunk out again last
  void* again = s.take(20);
  // Freeing p put it behind the nine never-used chunks, so the tenth take returns it.
  ASSERT_EQ(p, again);
  EXPECT_EQ(0u, word(chunk, 0) & crcOwnerMask);
  // Update 1 stores the checksum of the whole chunk; update 0 then checks it, answers OK and
  // leaves update at 0.
  int update = 1;
  EXPECT_EQ(Status_OK, s.ctrl.sync(p, 0, update, 0));
  update = 0;
  EXPECT_EQ(Status_OK, s.ctrl.sync(p, 0, update, 0));
  EXPECT_EQ(0, update);  // the stored value is the whole chunk's
}

// ---- pool -------------------------------------------------------------------

TEST(PoolAlloc, GeometryOfABcPool) {
  PoolSetup s(ChunkType_BC, 20, 10);
  ASSERT_EQ(1u, s.parent.sizesAsked.size());
  // Ten 48-byte chunks make 480 bytes; with 32 bytes of block overhead the parent is asked for the
  // pool object plus 512.
  EXPECT_EQ(512u, s.parent.sizesAsked[0] - Factory::sizeofPool());
  auto st = s.stats();
  EXPECT_EQ(48u, st.chunkSize);
  EXPECT_EQ(10u, st.totalChunks);
  EXPECT_EQ(10u, st.freeChunks);
}

TEST(PoolAlloc, ExtendsFromTheParentWhenDry) {
  PoolSetup s(ChunkType_BC, 20, 10, 5, 2);
  // The eleventh take finds the block dry and asks the parent for 5 * 48 + 32 = 272 bytes, leaving
  // 15 chunks with 4 free.
  for (int i = 0; i < 11; ++i) s.take(20);
  ASSERT_EQ(2u, s.parent.sizesAsked.size());
  EXPECT_EQ(272u, s.parent.sizesAsked[1]);
  auto st = s.stats();
  EXPECT_EQ(15u, st.totalChunks);
  EXPECT_EQ(4u, st.freeChunks);
  EXPECT_EQ(4u, st.lowestFree);
  EXPECT_EQ(1u, st.nrOfIncr);
}

TEST(PoolAlloc, WithoutExtensionsTheEleventhIsEmpty) {
  PoolSetup s(ChunkType_BC, 20, 10);
  for (int i = 0; i < 10; ++i) s.take(20);
  void* p = nullptr;
  // Without increments the pool never grows, and lowestFree ends at 0.
  EXPECT_EQ(Status_Empty, s.ctrl.malloc(20, p, quiet, 0, nullptr));
  EXPECT_EQ(0u, s.stats().lowestFree);
}

TEST(PoolAlloc, RequestAboveTheChunkIsTooBig) {
  PoolSetup s(ChunkType_BC, 20, 10);
  void* p = nullptr;
  EXPECT_EQ(Status_TooBig, s.ctrl.malloc(33, p, quiet, 0, nullptr));
  EXPECT_EQ(Status_OK, s.ctrl.malloc(32, p, quiet, 0, nullptr));
}

TEST(PoolAlloc, RawSecondReleaseIsSeenForEveryElementSize) {
  // Sizes below a pointer's size are included; the second release of a must be caught without
  // harming the free list, which then gives a and b back in release order.
  for (unsigned long elementSize : {0ul, 4ul, 8ul, 12ul, 16ul, 20ul, 64ul}) {
    PoolSetup s(ChunkType_Raw, elementSize, 2);
    void* a = s.take(elementSize);
    void* b = s.take(elementSize);
    EXPECT_EQ(Status_OK, s.ctrl.free(a, 0, nullptr));
    EXPECT_EQ(Status_ReleasedTwice, s.ctrl.free(a, quiet, nullptr)) << elementSize;
    EXPECT_EQ(Status_OK, s.ctrl.free(b, 0, nullptr));
    EXPECT_EQ(2u, s.stats().freeChunks) << elementSize;  // the list did not loop
    EXPECT_EQ(a, s.take(elementSize));
    EXPECT_EQ(b, s.take(elementSize));
  }
}

// Without trailer the chunk's last word is the user's: data that happens to
// end in the release pattern (a string moved out of released memory) must
// not pass for a second release.
TEST(PoolAlloc, BcChunkWhoseDataEndsInTheReleasePatternIsReleased) {
  // checkReleasedWrites is global: each case sets it, and the old value is restored at the end.
  const int before = TraceDebug::checkReleasedWrites;
  for (int fill : {0, 1}) {
    TraceDebug::checkReleasedWrites = fill;
    PoolSetup s(ChunkType_BC, 20, 2);
    auto* p = static_cast<unsigned char*>(s.take(32));  // the whole chunk: no trailer
    // The whole user area, last word included, now reads the release pattern.
    memmngt_fillMemory(p, patternFree, 32 / 4);
    EXPECT_EQ(Status_OK, s.ctrl.free(p, quiet, nullptr)) << fill;
    EXPECT_EQ(Status_Chunk_NotInUse, s.ctrl.free(p, quiet, nullptr)) << fill;
    // Two free chunks show that the second release changed nothing.
    EXPECT_EQ(2u, s.stats().freeChunks) << fill;
  }
  TraceDebug::checkReleasedWrites = before;
}

TEST(PoolAlloc, ReleasedChunksComeBackFirstInFirstOut) {
  PoolSetup s(ChunkType_BC, 20, 2);
  void* a = s.take(20);
  void* b = s.take(20);
  s.ctrl.free(a, 0, nullptr);
  s.ctrl.free(b, 0, nullptr);
  EXPECT_EQ(a, s.take(20));
  EXPECT_EQ(b, s.take(20));
}

TEST(PoolAlloc, IndexRoundTrip) {
  PoolSetup s(ChunkType_BC, 20, 4, 3, 1);
  // Four chunks plus an increment of 3: the fifth take adds a second block, so indexes 0 to 6 span
  // both blocks and index 7 is NotAllowed.
  for (int i = 0; i < 5; ++i) s.take(20);  // a second block
  Pool view = Pool::narrow(&s.ctrl, 0);
  unsigned long total = view.getTotalChunks();
  ASSERT_EQ(7u, total);
  for (unsigned long i = 0; i < total; ++i) {
    void* p = nullptr;
    unsigned long back = 99;
    ASSERT_EQ(Status_OK, view.convertToPointer(i, p));
    // Each index maps to a pointer aligned to alignUnit and back to the same index.
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(p) % alignUnit);
    ASSERT_EQ(Status_OK, view.convertToIndex(p, back));
    EXPECT_EQ(i, back);
  }
  void* p = nullptr;
  EXPECT_EQ(Status_NotAllowed, view.convertToPointer(total, p));
}

TEST(PoolAlloc, FillsMarkHandedOutAndReleasedChunks) {
  PoolSetup s(ChunkType_Raw, 20, 2);
  auto* p = static_cast<unsigned char*>(s.take(20));
  // Raw chunks of element 20 have 32 usable bytes, all set to patternUsed when handed out.
  for (std::size_t off = 0; off < 32; off += 4) EXPECT_EQ(patternUsed, word(p, off)) << off;
  s.ctrl.free(p, 0, nullptr);
  // After release the first pointerWord bytes are skipped, and the rest read the free pattern.
  for (std::size_t off = pointerWord; off < 32; off += 4) EXPECT_EQ(patternFree, word(p, off)) << off;
  int free = 0;
  EXPECT_EQ(Status_OK, Pool::narrow(&s.ctrl, 0).isChunkFree(p, free));
  EXPECT_EQ(1, free);

  // p went behind the other chunk, so q is the never-used one; with NoFill it keeps the free
  // pattern except its last word, which reads 0.
  auto* q = static_cast<unsigned char*>(s.take(20, quiet | MemMngt_Option_NoFill));
  EXPECT_EQ(patternFree, word(q, 16));  // untouched
  EXPECT_EQ(0u, word(q, 28));           // the last word only
}

TEST(PoolAlloc, NarrowOnAMultiAllocatorIsEmpty) {
  // Narrowing gives an empty pointer for a multi allocator and for null, and through a controller
  // over a pool it gives that pool.
  AllocatorMulti_Templ<2> multi;
  EXPECT_EQ(nullptr, static_cast<void*>(Pool::narrow(&multi, 0)));
  EXPECT_EQ(nullptr, static_cast<void*>(Pool::narrow(nullptr, 0)));
  PoolSetup s(ChunkType_BC);
  SmartPointer<Pool> smart = Pool::narrow(&s.ctrl, 0);
  EXPECT_EQ(s.pool, static_cast<void*>(smart));
  EXPECT_EQ(10u, smart->getTotalChunks());
}

// Every chunk's free flag; a walk carves what a lazy pool has not.
struct FreeFlags : ChunkCb {
  void execute(std::uint8_t*, std::uint32_t, int used) override { flags.push_back(used); }
  std::vector<int> flags;
};

// The block's bytes word by word, a link as its offset in the block.
std::vector<std::uint64_t> blockImage(AllocatorPool* pool, ChunkType type, unsigned long elementSize,
                                      unsigned long count) {
  // The first block follows the pool object; its MemoryBlock header is skipped.
  const unsigned char* block = reinterpret_cast<unsigned char*>(pool) + AllocatorPool::objectBytes();
  const std::size_t size = AllocatorPool::blockBytes(type, elementSize, count);
  const std::size_t eSize = AllocatorPool::elementBytes(elementSize) + ChunkManager::headSize(type);
  const std::size_t first = sizeof(AllocatorPool::MemoryBlock);
  std::vector<std::uint64_t> image;
  for (std::size_t off = first; off + 4 <= size;) {
    // A link is the pointer at headSize(type) into each of the count chunks: with BC and element
    // 20, eSize is 32 + 16 = 48, so links sit at first + 16, first + 64 and so on.
    const bool link = off < first + count * eSize && (off - first) % eSize == ChunkManager::headSize(type);
    if (link) {
      auto* to = static_cast<const unsigned char*>(loadPtr(block + off));
      const bool inBlock = to >= block && to < block + size;
      // A link is kept as an offset when it points into the block and as the address otherwise, so
      // pools at different addresses compare equal.
      image.push_back(inBlock ? static_cast<std::uint64_t>(to - block) : reinterpret_cast<std::uintptr_t>(to));
      off += sizeof(void*);
    } else {
      image.push_back(word(block, off));
      off += 4;
    }
  }
  return image;
}

// A lazy pool carves its chunks as they are needed; whatever is done to it,
// it hands out the same chunks and reads the same as the pool laid at once.
TEST(PoolAlloc, LazyPoolReadsAsTheEagerOne) {
  for (ChunkType type : {ChunkType_BC, ChunkType_Raw}) {
    // The same takes and releases run on an eager and a lazy pool of 6 chunks; offsets from the
    // pool object, free flags, the walk and the block image must all match.
    PoolSetup eager(type, 20, 6);
    PoolSetup lazy(type, 20, 6, 0, 0, true);
    auto offset = [](PoolSetup& s, void* p) {
      return static_cast<unsigned char*>(p) - reinterpret_cast<unsigned char*>(s.pool);
    };
    std::vector<void*> e, l;
    const Options opts[] = {quiet, quiet | MemMngt_Option_NoFill, quiet};
    for (Options o : opts) {
      e.push_back(eager.take(20, o));
      l.push_back(lazy.take(20, o));
      EXPECT_EQ(offset(eager, e.back()), offset(lazy, l.back()));
    }
    // The chunk before the never-carved ones, then one in the middle.
    EXPECT_EQ(Status_OK, eager.ctrl.free(e[2], 0, nullptr));
    EXPECT_EQ(Status_OK, lazy.ctrl.free(l[2], 0, nullptr));
    EXPECT_EQ(Status_OK, eager.ctrl.free(e[0], 0, nullptr));
    EXPECT_EQ(Status_OK, lazy.ctrl.free(l[0], 0, nullptr));
    // The never-used chunk taken without fill reads the free pattern.
    EXPECT_EQ(patternFree, word(l[1], 8));
    // Three taken and two released leave five free; four more takes leave one, carving further
    // chunks in the lazy pool.
    for (int i = 0; i < 4; ++i) {
      void* a = eager.take(20);
      void* b = lazy.take(20);
      EXPECT_EQ(offset(eager, a), offset(lazy, b)) << i;
    }
    int freeE = 0, freeL = 0;
    EXPECT_EQ(Status_OK, Pool::narrow(&eager.ctrl, 0).isChunkFree(e[0], freeE));
    EXPECT_EQ(Status_OK, Pool::narrow(&lazy.ctrl, 0).isChunkFree(l[0], freeL));
    EXPECT_EQ(freeE, freeL);
    EXPECT_EQ(eager.stats().freeChunks, lazy.stats().freeChunks);
    FreeFlags fe, fl;
    eager.pool->exec_on_chunks(fe);
    lazy.pool->exec_on_chunks(fl);
    EXPECT_EQ(fe.flags, fl.flags);
    EXPECT_EQ(blockImage(eager.pool, type, 20, 6), blockImage(lazy.pool, type, 20, 6)) << type;
  }
}

TEST(PoolAlloc, InitialCountZeroLaysNothingAndExtendsOnFirstUse) {
  // Count 0 with increment 3: the parent first gives only the pool object and 32 bytes of block
  // overhead, and the first take adds 3 * 48 + 32 bytes.
  PoolSetup s(ChunkType_BC, 20, 0, 3, 1);
  ASSERT_EQ(1u, s.parent.sizesAsked.size());
  EXPECT_EQ(Factory::sizeofPool() + 16 + 16, s.parent.sizesAsked[0]);
  EXPECT_EQ(0u, s.stats().totalChunks);
  s.take(20);
  ASSERT_EQ(2u, s.parent.sizesAsked.size());
  EXPECT_EQ(3u * 48 + 16 + 16, s.parent.sizesAsked[1]);
  EXPECT_EQ(3u, s.stats().totalChunks);
}

}  // namespace
