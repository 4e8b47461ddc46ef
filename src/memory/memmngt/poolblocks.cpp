#include "memory/memmngt/poolblocks.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/board/board_intr.h"

namespace MemMngt::PoolBlocks {

namespace {

// Blocks sorted by their first chunk, never overlapping; the pools indexed,
// an open-addressed set of their addresses. Both are small: a pool lays its
// first block and at most its extensions.
constexpr std::size_t maxBlocks = 4096;
constexpr std::size_t poolSlots = 1024;  // a power of two
constexpr std::size_t maxPools = poolSlots / 2;
const Allocator* const gone = reinterpret_cast<const Allocator*>(alignof(std::max_align_t) - 1);
Block blocks_g[maxBlocks];
std::size_t blockCount_g = 0;
const Allocator* pools_g[poolSlots];
std::size_t poolsUsed_g = 0;  // slots ever taken, gone ones included
// Odd while the tables change. Pools may be served from interrupt handlers,
// which may come between any two instructions of a task: the tables change
// with interrupts closed, and a reader that an interrupt changed them under
// reads again.
std::atomic<std::uint32_t> version_g{0};
// The block found last and the address found in none, each one word with the
// version it holds for: a release asks for the same chunk several times.
std::atomic<std::uint64_t> lastFound_g{1};
std::atomic<std::uint64_t> lastMissed_g{1};

std::uintptr_t at(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

class Changing {
 public:
  Changing() {
    board_disable_intrs();
    version_g.fetch_add(1);
  }
  ~Changing() {
    // The memos carry the version (the miss memo only its low bits): cleared
    // as well, no change ever makes an old one read as new.
    lastFound_g.store(1, std::memory_order_relaxed);
    lastMissed_g.store(1, std::memory_order_relaxed);
    version_g.fetch_add(1);
    board_enable_intrs();
  }
  Changing(const Changing&) = delete;
  Changing& operator=(const Changing&) = delete;
};

// Runs read (given the version) until no change came in between, so that it
// saw consistent tables.
template <class Read>
auto readStable(Read read) {
  for (;;) {
    const std::uint32_t before = version_g.load();
    if ((before & 1) != 0) continue;
    auto result = read(before);
    if (version_g.load() == before) return result;
  }
}

std::uint64_t foundMemo(std::uint32_t version, std::size_t index) {
  return (std::uint64_t{version} << 32) | static_cast<std::uint32_t>(index);
}
// User addresses of the host take 48 bits.
std::uint64_t missedMemo(std::uint32_t version, std::uintptr_t address) {
  return (std::uint64_t{version & 0xFFFFu} << 48) | (address & 0xFFFFFFFFFFFFu);
}

// The index of the first block whose first chunk lies above address.
std::size_t blocksAbove(std::uintptr_t address) {
  std::size_t low = 0, high = blockCount_g;
  while (low < high) {
    std::size_t mid = (low + high) / 2;
    if (at(blocks_g[mid].first) <= address) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

bool holds(const Block& b, std::uintptr_t address) { return at(b.first) <= address && address <= at(b.last); }

std::size_t slotOf(const Allocator* pool) { return (at(pool) >> 4) & (poolSlots - 1); }

// The pool's slot, or the free slot where it would go (poolSlots when the set is full).
std::size_t poolSlot(const Allocator* pool) {
  for (std::size_t i = slotOf(pool), n = 0; n < poolSlots; i = (i + 1) & (poolSlots - 1), ++n) {
    if (pools_g[i] == pool || pools_g[i] == nullptr) return i;
  }
  return poolSlots;
}

bool isIndexed(const Allocator* pool) {
  std::size_t i = poolSlot(pool);
  return i < poolSlots && pools_g[i] == pool;
}

// A slot once taken stays taken (gone), so the probes of the others still reach them.
void dropIndexed(const Allocator* pool) {
  std::size_t i = poolSlot(pool);
  if (i < poolSlots && pools_g[i] == pool) pools_g[i] = gone;
}

// Removes the blocks for which drop answers true.
template <class Drop>
void dropBlocks(Drop drop) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < blockCount_g; ++i) {
    if (!drop(blocks_g[i])) blocks_g[kept++] = blocks_g[i];
  }
  blockCount_g = kept;
}

void forgetChanging(const Allocator* pool) {
  dropIndexed(pool);
  dropBlocks([pool](const Block& b) { return b.pool == pool; });
}

}  // namespace

void startPool(const Allocator* pool) {
  Changing changing;
  forgetChanging(pool);
  std::size_t i = slotOf(pool);
  while (pools_g[i] != nullptr && pools_g[i] != gone) i = (i + 1) & (poolSlots - 1);
  if (pools_g[i] == nullptr) {
    // More than half the slots taken: the probes would grow long.
    if (poolsUsed_g == maxPools) return;
    ++poolsUsed_g;
  }
  pools_g[i] = pool;
}

void forgetPool(const Allocator* pool) {
  Changing changing;
  forgetChanging(pool);
}

void addBlock(const Allocator* pool, const unsigned char* first, const unsigned char* last, std::size_t step) {
  Changing changing;
  if (!isIndexed(pool)) return;
  // A block registered over the same memory belonged to a pool that is gone
  // without its destructor: that pool no longer answers from the index.
  dropBlocks([first, last](const Block& b) {
    bool stale = at(b.first) <= at(last) && at(first) <= at(b.last);
    if (stale) dropIndexed(b.pool);
    return stale;
  });
  if (blockCount_g == maxBlocks) {
    forgetChanging(pool);
    return;
  }
  std::size_t i = blocksAbove(at(first));
  std::memmove(blocks_g + i + 1, blocks_g + i, (blockCount_g - i) * sizeof blocks_g[0]);
  blocks_g[i] = Block{pool, first, last, step};
  ++blockCount_g;
}

bool indexed(const Allocator* pool) {
  return readStable([pool](std::uint32_t) { return isIndexed(pool); });
}

bool find(const void* address, Block& block) {
  const std::uintptr_t a = at(address);
  for (;;) {
    const std::uint32_t version = version_g.load(std::memory_order_acquire);
    bool found = false;
    const std::uint64_t memo = lastFound_g.load(std::memory_order_relaxed);
    std::size_t i = static_cast<std::uint32_t>(memo);
    if ((memo >> 32) == version && i < blockCount_g && holds(blocks_g[i], a)) {
      found = true;
    } else if (lastMissed_g.load(std::memory_order_relaxed) != missedMemo(version, a)) {
      i = blocksAbove(a);
      found = i != 0 && holds(blocks_g[i - 1], a);
      if (found) {
        lastFound_g.store(foundMemo(version, --i), std::memory_order_relaxed);
      } else {
        lastMissed_g.store(missedMemo(version, a), std::memory_order_relaxed);
      }
    }
    if (found) block = blocks_g[i];
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if ((version & 1) == 0 && version_g.load(std::memory_order_relaxed) == version) return found;
  }
}

}  // namespace MemMngt::PoolBlocks
