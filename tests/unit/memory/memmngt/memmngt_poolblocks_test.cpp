// Pools find their chunks by address: every block, a group of pools, a pool
// taken over as found, a pool laid where another was abandoned; and the fill
// of the patterns, word for word.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "memmngt_test_support.h"
#include "memory/memmngt/allocatorctrl.h"
#include "memory/memmngt/allocatormulti.h"
#include "memory/memmngt/allocatorpool.h"
#include "memory/memmngt/chunk.h"
#include "memory/memmngt/factory.h"
#include "memory/memmngt/lock.h"
#include "memory/memmngt/memmngt_layout.h"

namespace {

using namespace MemMngt;
using memmngt_test::AlignedArea;
using memmngt_test::HostParent;
using memmngt_test::word;

constexpr Options quiet = 0x00060000;

// Hands out its area from the front, again from the start after rewind.
class AreaParent : public HostParent {
 public:
  explicit AreaParent(std::size_t size) : area_m(size) {}
  Status malloc(std::size_t size, void*& buffer, Options, Time, ProtectionContext*) override {
    std::size_t at = roundUpA(used_m);
    if (at + size > area_m.size) return Status_Empty;
    buffer = area_m.data + at;
    used_m = at + size;
    // As the memory manager's allocators do: a pool laid here before marked it.
    HEAP_MARK_USABLE(buffer, size);
    return Status_OK;
  }
  Status free(void*, Options, ProtectionContext*) override { return Status_OK; }
  void rewind(std::size_t to) { used_m = to; }

 private:
  AlignedArea area_m;
  std::size_t used_m = 0;
};

// Every chunk start of a pool, block by block, through its index conversion.
std::vector<unsigned char*> chunkStarts(AllocatorCtrl& ctrl) {
  Pool view = Pool::narrow(&ctrl, 0);
  std::vector<unsigned char*> starts;
  for (unsigned long i = 0; i < view.getTotalChunks(); ++i) {
    void* p = nullptr;
    EXPECT_EQ(Status_OK, view.convertToPointer(i, p));
    starts.push_back(static_cast<unsigned char*>(p) - ctrl.getChunkStrategy()->getHeadSize());
  }
  return starts;
}

bool isElement(Allocator* allocator, AllocatorCtrl& ctrl, void* chunk) {
  LockHandle lock = ctrl.getLockHandle();
  std::size_t size = 0;
  return allocator->isElement(lock, *ctrl.getChunkStrategy(), chunk, size) != 0;
}

// Chunk starts are elements; a byte inside a chunk, the spare head after a
// block and the block's links are not.
void expectExactlyTheChunks(Allocator* pool, AllocatorCtrl& ctrl, std::size_t eSize) {
  std::vector<unsigned char*> starts = chunkStarts(ctrl);
  ASSERT_FALSE(starts.empty());
  for (unsigned char* c : starts) {
    EXPECT_TRUE(isElement(pool, ctrl, c));
    EXPECT_FALSE(isElement(pool, ctrl, c + 4));
    EXPECT_FALSE(isElement(pool, ctrl, c - poolBlockLinks));
  }
  EXPECT_FALSE(isElement(pool, ctrl, starts.back() + eSize));
}

TEST(PoolBlocks, EveryBlockKnowsItsChunksAndNothingBetween) {
  for (ChunkType type : {ChunkType_BC, ChunkType_Raw}) {
    HostParent parent;
    AllocatorPool* pool = Factory::createPool(parent, type, 20, 3, 2, 4, nullptr);
    AllocatorCtrl ctrl(pool, LockType_None);
    std::vector<void*> held(9);
    for (void*& p : held) ASSERT_EQ(Status_OK, ctrl.malloc(20, p, quiet, 0, nullptr));  // four blocks
    ASSERT_EQ(4u, parent.sizesAsked.size());
    expectExactlyTheChunks(pool, ctrl, Pool::narrow(&ctrl, 0).getChunkSize());
    for (void* p : held) EXPECT_EQ(Status_OK, ctrl.free(p, quiet, nullptr));
    EXPECT_EQ(9u, Pool::narrow(&ctrl, 0).getFreeChunks());
  }
}

// A group over pools of three sizes, each over several blocks: every chunk
// goes back to its own pool; a second release and a foreign pointer are refused.
TEST(PoolBlocks, GroupReleasesEveryChunkToItsPool) {
  HostParent parent;
  Allocator* slots[3] = {};
  AllocatorGroup group(slots, 3, ChunkType_BC, MemoryType_Normal);
  const unsigned long sizes[3] = {16, 32, 64};
  AllocatorPool* pools[3] = {};
  for (int i = 0; i < 3; ++i) {
    pools[i] = Factory::createPool(parent, ChunkType_BC, sizes[i], 2, 2, 5, nullptr);
    group.setIndex(i, pools[i]);
  }
  AllocatorCtrl ctrl(group, LockType_None);
  std::vector<void*> held;
  for (int round = 0; round < 6; ++round) {
    for (unsigned long size : {12ul, 30ul, 60ul}) {
      void* p = nullptr;
      ASSERT_EQ(Status_OK, ctrl.malloc(size, p, quiet, 0, nullptr));
      held.push_back(p);
    }
  }
  for (auto it = held.rbegin(); it != held.rend(); ++it) EXPECT_EQ(Status_OK, ctrl.free(*it, quiet, nullptr));
  for (AllocatorPool* pool : pools) EXPECT_EQ(pool->getTotalChunks(nullptr), pool->getFreeChunks(nullptr));
  EXPECT_EQ(Status_Chunk_NotInUse, ctrl.free(held.back(), quiet, nullptr));
  std::vector<unsigned char> foreign(64, 0);
  EXPECT_EQ(Status_NotAllowed, ctrl.free(foreign.data() + chunkHeadSize, quiet, nullptr));
}

TEST(PoolBlocks, PoolTakenOverAsFoundWalksItsBlocks) {
  HostParent parent;
  AllocatorPool* pool = Factory::createPool(parent, ChunkType_BC, 20, 2, 2, 2, nullptr);
  std::vector<void*> held(5);
  {
    AllocatorCtrl ctrl(pool, LockType_None);
    for (void*& p : held) ASSERT_EQ(Status_OK, ctrl.malloc(20, p, quiet, 0, nullptr));
  }
  Allocator* again = Factory::recoverAllocator(pool, nullptr, nullptr);
  ASSERT_EQ(static_cast<Allocator*>(pool), again);
  AllocatorCtrl ctrl(again, LockType_None);
  expectExactlyTheChunks(again, ctrl, Pool::narrow(&ctrl, 0).getChunkSize());
  for (void* p : held) EXPECT_EQ(Status_OK, ctrl.free(p, quiet, nullptr));
  EXPECT_EQ(Status_Chunk_NotInUse, ctrl.free(held[0], quiet, nullptr));
}

// A pool that was never destroyed leaves its blocks behind; a pool laid over
// the same memory, at the same address or another, knows its own chunks only.
TEST(PoolBlocks, PoolLaidWhereAnotherWasAbandoned) {
  for (std::size_t shift : {std::size_t{0}, std::size_t{48}}) {
    AreaParent parent(8192);
    AllocatorPool* old = Factory::createPool(parent, ChunkType_BC, 20, 10, 0, 0, nullptr);
    std::vector<unsigned char*> oldStarts;
    {
      AllocatorCtrl ctrl(old, LockType_None);
      oldStarts = chunkStarts(ctrl);
    }
    parent.rewind(shift);
    AllocatorPool* pool = Factory::createPool(parent, ChunkType_BC, 36, 6, 0, 0, nullptr);
    AllocatorCtrl ctrl(pool, LockType_None);
    std::vector<unsigned char*> starts = chunkStarts(ctrl);
    expectExactlyTheChunks(pool, ctrl, Pool::narrow(&ctrl, 0).getChunkSize());
    for (unsigned char* c : oldStarts) {
      const bool own = std::find(starts.begin(), starts.end(), c) != starts.end();
      EXPECT_EQ(own, isElement(pool, ctrl, c)) << shift << " " << (c - oldStarts[0]);
    }
    void* p = nullptr;
    ASSERT_EQ(Status_OK, ctrl.malloc(36, p, quiet, 0, nullptr));
    EXPECT_EQ(Status_OK, ctrl.free(p, quiet, nullptr));
  }
}

// Requests start at the first pool that may be large enough; the pools
// before it answer as they would (too big), and a change of the slots is seen.
TEST(PoolBlocks, GroupOffersARequestFromTheFirstPoolLargeEnough) {
  HostParent parent;
  Allocator* slots[4] = {};
  AllocatorGroup group(slots, 3, ChunkType_Raw, MemoryType_Normal);
  const unsigned long sizes[4] = {16, 48, 112, 400};
  AllocatorPool* pools[4] = {};
  for (int i = 0; i < 4; ++i) pools[i] = Factory::createPool(parent, ChunkType_Raw, sizes[i], 4, 0, 0, nullptr);
  for (int i = 0; i < 3; ++i) group.setIndex(i, pools[i]);
  AllocatorCtrl ctrl(group, LockType_None);
  const struct {
    std::size_t size;
    int pool;  // -1: none
  } cases[] = {{1, 0}, {16, 0}, {17, 1}, {48, 1}, {49, 2}, {112, 2}, {113, -1}, {1300, -1}, {0, 0}};
  for (const auto& c : cases) {
    std::uint32_t before[3];
    for (int i = 0; i < 3; ++i) before[i] = pools[i]->getFreeChunks(nullptr);
    void* p = nullptr;
    const Status status = ctrl.malloc(c.size, p, quiet, 0, nullptr);
    EXPECT_EQ(c.pool < 0 ? Status_TooBig : Status_OK, status) << c.size;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(before[i] - (i == c.pool ? 1 : 0), pools[i]->getFreeChunks(nullptr)) << c.size;
    if (p != nullptr) {
      EXPECT_EQ(Status_OK, ctrl.free(p, quiet, nullptr));
    }
  }
  group.setIndex(0, pools[3]);  // now 400, 48, 112: the first serves all
  void* p = nullptr;
  ASSERT_EQ(Status_OK, ctrl.malloc(60, p, quiet, 0, nullptr));
  EXPECT_EQ(3u, pools[3]->getFreeChunks(nullptr));
  EXPECT_EQ(Status_OK, ctrl.free(p, quiet, nullptr));
  group.setIndex(0, nullptr);
  group.setSize(2);  // 48 alone below an empty slot
  EXPECT_EQ(Status_TooBig, ctrl.malloc(60, p, quiet, 0, nullptr));
  ASSERT_EQ(Status_OK, ctrl.malloc(40, p, quiet, 0, nullptr));
  EXPECT_EQ(3u, pools[1]->getFreeChunks(nullptr));
}

// Exactly the words asked, from any start, and nothing around them.
TEST(FillMemory, WritesExactlyTheWordsAskedFromAnyStart) {
  const std::uint32_t values[] = {patternFree, patternUsed, 0x12345678u};
  const unsigned long counts[] = {0, 1, 2, 3, 7, 8, 9, 16, 17, 63, 64, 65, 257, 300};
  for (std::uint32_t value : values) {
    for (std::size_t start : {0, 2, 4, 8, 12}) {
      for (unsigned long n : counts) {
        std::vector<unsigned char> buffer(1400, 0x11);
        unsigned char* base = alignUpA(buffer.data());
        memmngt_fillMemory(base + 16 + start, value, n);
        const std::size_t from = 16 + start, to = from + 4 * n;
        for (std::size_t off = 0; off < 1280; ++off) {
          const bool inside = off >= from && off < to;
          const unsigned char want =
              inside ? static_cast<unsigned char>(value >> (8 * ((off - from) % 4))) : 0x11;
          ASSERT_EQ(want, base[off]) << std::hex << value << std::dec << " start " << start << " n " << n
                                     << " off " << off;
        }
      }
    }
  }
}

}  // namespace
