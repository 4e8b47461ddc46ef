#include "memory/memmngt/allocatorpool.h"

#include "memory/memmngt/allocatorctrl.h"
#include "memory/memmngt/chunk.h"
#include "memory/memmngt/memmngt_layout.h"
#include "memory/memmngt/memmngt_port.h"
#include "memory/memmngt/poolblocks.h"
#include "memory/memmngt/tracedebug.h"
#include "platform/common/heap_marks.h"
#include "platform/cpu/host_pages.h"

namespace MemMngt {

namespace {

void fillWords(void* from, void* to, std::uint32_t pattern) {
  memmngt_fillMemory(from, pattern, static_cast<unsigned long>((bytes(to) - bytes(from)) / 4));
}

}  // namespace

// The never-carved chunks of the pools laid out lazily: from next to the
// first block's last chunk. A pool's entry is written when it is built and
// then only under its own lock; the table is never shrunk, so a look-up
// needs no lock of its own.
struct PoolFreshRun {
  const AllocatorPool* pool;
  unsigned char* next;  // null once every chunk is carved
};

namespace {

constexpr std::size_t freshRunSlots = 128;
PoolFreshRun freshRuns_g[freshRunSlots];

std::size_t freshSlotOf(const AllocatorPool* pool) {
  return (reinterpret_cast<std::uintptr_t>(pool) >> 4) % freshRunSlots;
}

// The pool's entry, null when it has none.
PoolFreshRun* poolFreshRunOf(const AllocatorPool* pool) {
  for (std::size_t i = freshSlotOf(pool), n = 0; n < freshRunSlots; i = (i + 1) % freshRunSlots, ++n) {
    if (freshRuns_g[i].pool == pool) return &freshRuns_g[i];
    if (freshRuns_g[i].pool == nullptr) return nullptr;
  }
  return nullptr;
}

// A new entry, null when the table is full (more than half full: probes stay short).
PoolFreshRun* newPoolFreshRun(const AllocatorPool* pool) {
  static std::size_t used = 0;
  if (used >= freshRunSlots / 2) return nullptr;
  for (std::size_t i = freshSlotOf(pool);; i = (i + 1) % freshRunSlots) {
    if (freshRuns_g[i].pool != nullptr && freshRuns_g[i].pool != pool) continue;
    if (freshRuns_g[i].pool == nullptr) ++used;
    freshRuns_g[i].pool = pool;
    return &freshRuns_g[i];
  }
}

}  // namespace

std::size_t AllocatorPool::elementBytes(unsigned long elementSize) {
  return elementSize == 0 ? alignUnit : roundUpA(elementSize);
}

std::size_t AllocatorPool::blockBytes(ChunkType chunkType, unsigned long elementSize, unsigned long count) {
  std::size_t head = ChunkManager::headSize(chunkType);
  return (elementBytes(elementSize) + head) * count + head + poolBlockLinks;
}

std::size_t AllocatorPool::objectBytes() { return roundUpA(sizeof(AllocatorPool)); }

AllocatorPool::AllocatorPool(ChunkType chunkType, Allocator_ifc& alloc, unsigned long elementSize,
                             unsigned long initialNrElem, unsigned short incNrElem, unsigned short incCount,
                             bool lazy)
    : StorageAllocator(chunkType),
      _eSize(static_cast<std::uint32_t>(elementBytes(elementSize) + ChunkManager::headSize(chunkType))),
      _currElem(0),
      _lowestCnt(0),
      _poolSize(0),
      _incSize(incNrElem),
      _incCnt(incCount),
      _head(nullptr),
      _tail(nullptr),
      _blocks(nullptr),
      _alloc(&alloc) {
  PoolBlocks::startPool(this);
  // The factory sized no chunks behind the object for a count of 0.
  if (initialNrElem != 0) {
    extend(*ChunkManager::getStrategy(chunkType), bytes(this) + objectBytes(), initialNrElem, nullptr, lazy);
  }
}

// Its blocks were laid by an earlier life: it finds its chunks by walking them.
AllocatorPool::AllocatorPool(ReconstructObject, const AllocatorPool& found) : AllocatorPool(found) {
  PoolBlocks::forgetPool(this);
}

AllocatorPool::~AllocatorPool() {
  PoolBlocks::forgetPool(this);
  if (PoolFreshRun* run = poolFreshRunOf(this)) run->next = nullptr;
  void* own = bytes(this) + objectBytes();
  for (MemoryBlock* b = _blocks; b != nullptr;) {
    MemoryBlock* next = b->next;
    if (b != own) _alloc->free(b, 0, nullptr);
    b = next;
  }
}

unsigned char* AllocatorPool::firstChunk(const MemoryBlock* block) const {
  return bytes(const_cast<MemoryBlock*>(block)) + poolBlockLinks;
}

unsigned long AllocatorPool::chunksIn(const MemoryBlock* block) const {
  return static_cast<unsigned long>((block->last - firstChunk(block)) / _eSize + 1);
}

unsigned char* AllocatorPool::lastWord(void* chunk) const { return bytes(chunk) + _eSize - 4; }

void AllocatorPool::extend(ChunkStrategy& cstrat, void* buffer, unsigned long initialNrElem, LockHandle* lock,
                           bool lazy) {
  unsigned long count = initialNrElem;
  bool fromIncrement = false;
  if (count == 0 && _incCnt != 0) {
    --_incCnt;
    count = _incSize;
    fromIncrement = true;
  }
  if (count == 0) return;
  std::size_t head = cstrat.getHeadSize();
  std::size_t size = std::size_t{_eSize} * count + head + poolBlockLinks;
  if (buffer == nullptr) {
    if (lock != nullptr) lock->unlock();
    Status status = _alloc->malloc(size, buffer, 0, 0, nullptr);
    if (lock != nullptr) lock->lock();
    if (status != Status_OK || buffer == nullptr) {
      if (fromIncrement) ++_incCnt;
      return;
    }
  }
  auto* block = static_cast<MemoryBlock*>(buffer);
  unsigned char* first = firstChunk(block);
  unsigned char* last = first + std::size_t{_eSize} * (count - 1);
  PoolFreshRun* run = lazy && TraceDebug::checkReleasedWrites != 0 ? newPoolFreshRun(this) : nullptr;
  if (run != nullptr) {
    // The chunks get their fill and links when first carved (carveFresh);
    // only the links around them and the last chunk's end of list are laid now.
    fillWords(buffer, first, patternFree);
    fillWords(last + _eSize, bytes(buffer) + size / 4 * 4, patternFree);
    storePtr(last + head, nullptr);
    run->next = first;
  } else if (TraceDebug::checkReleasedWrites != 0) {
    memmngt_fillMemory(buffer, patternFree, size / 4);
  }
  block->next = nullptr;
  block->last = last;
  for (unsigned char* chunk = first; run == nullptr && chunk <= last; chunk += _eSize) {
    store32(lastWord(chunk), patternFree);
    storePtr(chunk + head, chunk < last ? chunk + _eSize + head : nullptr);
    cstrat.initialize(chunk, _eSize);
  }
  cstrat.initialize(last + _eSize, 0);
  if (_tail != nullptr) {
    storePtr(_tail, first + head);
  } else {
    _head = first + head;
  }
  _tail = last + head;
  MemoryBlock** end = &_blocks;
  while (*end != nullptr) end = &(*end)->next;
  *end = block;
  PoolBlocks::addBlock(this, first, last, _eSize);
  // The links in front stay usable: the walks read them as the block's own.
  HEAP_MARK_UNUSABLE(first, size - poolBlockLinks);
  _poolSize += static_cast<std::uint32_t>(count);
  _currElem += static_cast<std::uint32_t>(count);
  _lowestCnt += static_cast<std::uint32_t>(count);
}

// The next never-carved chunk as the eager layout has it: the free fill, the
// free mark, the link to the next chunk (the last one keeps the link it got,
// to the first released chunk or none) and the strategy's head.
void AllocatorPool::carveFresh(PoolFreshRun& run) const {
  unsigned char* chunk = run.next;
  if (chunk == nullptr) return;  // a walk carved the rest meanwhile
  ChunkStrategy& cstrat = *ChunkManager::getStrategy(_chunkType);
  unsigned char* link = chunk + cstrat.getHeadSize();
  const bool isLast = chunk == _blocks->last;
  void* next = isLast ? loadPtr(link) : chunk + _eSize + cstrat.getHeadSize();
  // Carving writes the block's never-touched chunks bottom up.
  host_pages_populate_stretches(chunk - 1, chunk, chunk + _eSize, chunk, _blocks->last + _eSize);
  fillWords(chunk, chunk + _eSize, patternFree);
  store32(lastWord(chunk), patternFree);
  storePtr(link, next);
  cstrat.initialize(chunk, _eSize);
  run.next = isLast ? nullptr : chunk + _eSize;
}

// The head of a never-carved chunk as the eager layout has it, for a reader
// of that head alone (carving writes it again, the same).
void AllocatorPool::layFreshHead(ChunkStrategy& cstrat, unsigned char* chunk) const {
  PoolFreshRun* run = poolFreshRunOf(this);
  if (run == nullptr || run->next == nullptr || chunk < run->next || chunk > _blocks->last) return;
  fillWords(chunk, chunk + cstrat.getHeadSize(), patternFree);
  cstrat.initialize(chunk, _eSize);
}

// Every never-carved chunk carved, for readers of free chunks.
void AllocatorPool::carveAllFresh() const {
  PoolFreshRun* run = poolFreshRunOf(this);
  while (run != nullptr && run->next != nullptr) carveFresh(*run);
}

// A group offers a request to its pools in turn, and most refuse it as too
// big: that answer costs no more than the test.
Status AllocatorPool::tryMalloc(LockHandle& lock, Options options, ChunkStrategy& cstrat, std::size_t& size,
                                void*& chunk) {
  chunk = nullptr;
  if (size > _eSize) return Status_TooBig;
  return takeChunk(lock, options, cstrat, size, chunk);
}

Status AllocatorPool::takeChunk(LockHandle& lock, Options options, ChunkStrategy& cstrat, std::size_t& size,
                                void*& chunk) {
  lock.lock();
  if (_head == nullptr) extend(cstrat, nullptr, 0, &lock);
  if (_head == nullptr) {
    lock.unlock();
    return Status_Empty;
  }
  if (--_currElem < _lowestCnt) _lowestCnt = _currElem;
  unsigned char* link = _head;
  // Never-carved chunks come first in the list, before released ones.
  PoolFreshRun* run = poolFreshRunOf(this);
  if (run != nullptr && run->next != nullptr && link == run->next + cstrat.getHeadSize()) carveFresh(*run);
  _head = static_cast<unsigned char*>(loadPtr(link));
  if (_head == nullptr) _tail = nullptr;
  lock.unlock();
  chunk = link - cstrat.getHeadSize();
  size = _eSize;
  if (fillsOn(options)) {
    fillWords(link, bytes(chunk) + _eSize, patternUsed);
  } else {
    store32(lastWord(chunk), 0);
  }
  return Status_OK;
}

Status AllocatorPool::tryFree(LockHandle& lock, Options options, ChunkStrategy& cstrat, void* chunk,
                              std::size_t& size) {
  if (!isElement(lock, cstrat, chunk, size)) return Status_NotAllowed;
  // A chunk handed out without trailer gives its last word to the user, who
  // may well have left the release pattern there.
  if (!cstrat.checksRelease() && load32(lastWord(chunk)) == patternFree) return Status_ReleasedTwice;
  unsigned char* link = bytes(chunk) + cstrat.getHeadSize();
  if (fillsOn(options)) fillWords(link, bytes(chunk) + _eSize, patternFree);
  store32(lastWord(chunk), patternFree);
  storePtr(link, nullptr);
  HEAP_MARK_UNUSABLE(chunk, _eSize);
  lock.lock();
  if (_tail != nullptr) {
    storePtr(_tail, link);
  } else {
    _head = link;
  }
  _tail = link;
  ++_currElem;
  lock.unlock();
  return Status_OK;
}

int AllocatorPool::isElement(LockHandle&, ChunkStrategy&, void* chunk, std::size_t& size) {
  size = _eSize;
  const unsigned char* c = bytes(chunk);
  PoolBlocks::Block block{};
  if (PoolBlocks::find(c, block) && block.pool == this) return block.startsChunk(c);
  return PoolBlocks::indexed(this) ? 0 : walkForElement(c);
}

int AllocatorPool::walkForElement(const unsigned char* c) const {
  for (const MemoryBlock* b = _blocks; b != nullptr; b = b->next) {
    if (c >= firstChunk(b) && c <= b->last && (b->last - c) % _eSize == 0) return 1;
  }
  return 0;
}

Status AllocatorPool::nextElement(LockHandle&, ChunkStrategy& cstrat, void*& chunk) {
  // A block's last chunk is followed by the spare head.
  chunk = bytes(chunk) + _eSize;
  layFreshHead(cstrat, bytes(chunk));
  return Status_OK;
}

void AllocatorPool::exec_on_chunks(ChunkCb& cb) const {
  if (TraceDebug::disablePoolChunkIteration != 0) return;
  carveAllFresh();
  for (const MemoryBlock* b = _blocks; b != nullptr; b = b->next) {
    for (unsigned char* c = firstChunk(b); c <= b->last; c += _eSize) {
      cb.execute(c, _eSize, load32(lastWord(c)) != patternFree);
    }
  }
}

void AllocatorPool::exec_on_blocks(BlockCb& cb) const {
  cb.execute(const_cast<unsigned char*>(bytes(this)) - 4);
  const void* own = bytes(this) + objectBytes();
  for (const MemoryBlock* b = _blocks; b != nullptr; b = b->next) {
    if (b != own) cb.execute(bytes(const_cast<MemoryBlock*>(b)));
  }
}

void AllocatorPool::getStatistics(AllocatorCtrl* ctrl, Statistics& stats) {
  LockHandle lock = ctrl->getLockHandle();
  lock.lock();
  stats = Statistics{_eSize, _poolSize, _lowestCnt, _currElem, _incCnt, _incSize};
  lock.unlock();
}

unsigned long AllocatorPool::headSizeOf(AllocatorCtrl* ctrl) {
  return ctrl != nullptr && ctrl->getChunkStrategy() != nullptr ? ctrl->getChunkStrategy()->getHeadSize() : 0;
}

Status AllocatorPool::convertToIndex(AllocatorCtrl* ctrl, void* ptr, unsigned long& index) {
  unsigned char* chunk = bytes(ptr) - headSizeOf(ctrl);
  unsigned long total = 0;
  for (const MemoryBlock* b = _blocks; b != nullptr; b = b->next) {
    if (bytes(const_cast<MemoryBlock*>(b)) < bytes(ptr) && b->last >= chunk && chunk >= firstChunk(b)) {
      if ((b->last - chunk) % _eSize != 0) return Status_NotAllowed;
      index = total + static_cast<unsigned long>((chunk - firstChunk(b)) / _eSize);
      return Status_OK;
    }
    total += chunksIn(b);
  }
  return Status_NotAllowed;
}

Status AllocatorPool::convertToPointer(AllocatorCtrl* ctrl, unsigned long index, void*& ptr) {
  unsigned long total = 0;
  for (const MemoryBlock* b = _blocks; b != nullptr; b = b->next) {
    total += chunksIn(b);
    if (index < total) {
      ptr = b->last + headSizeOf(ctrl) - (total - index - 1) * std::size_t{_eSize};
      return Status_OK;
    }
  }
  return Status_NotAllowed;
}

Status AllocatorPool::isChunkFree(AllocatorCtrl* ctrl, void* ptr, int& free) {
  unsigned long head = headSizeOf(ctrl);
  if (_eSize - head <= 4) return Status_NotAllowed;
  unsigned long index = 0;
  if (convertToIndex(ctrl, ptr, index) != Status_OK) return Status_NotAllowed;
  carveAllFresh();
  free = load32(lastWord(bytes(ptr) - head)) == patternFree ? 1 : 0;
  return Status_OK;
}

void AllocatorPool::print(Ostream& stream) const {
  Ostream* s = &stream;
  long count = 0;
  osPort().enterCritical();
  carveAllFresh();
  for (unsigned char* link = _head; link != nullptr && count <= long{_poolSize};
       link = static_cast<unsigned char*>(loadPtr(link))) {
    ++count;
  }
  osPort().exitCritical();
  if (count > long{_poolSize}) count = -1;
  streamPrintf(s, "AllocatorPool 0x%08lx\n", reinterpret_cast<unsigned long>(this));
  streamIndent(s, 2);
  streamPrintf(s, "%-12s0x%lx\n", "alloc_ifc", reinterpret_cast<unsigned long>(_alloc));
  const struct {
    const char* label;
    unsigned long value;
  } figures[] = {
      {"el size", _eSize},
      {"#max", _poolSize},
      {"#elem", _currElem},
      {"#low", _lowestCnt},
      {"#inc", _incCnt},
      {"#bufc/incr", _incSize},
      {"mem usage", static_cast<unsigned long>(_eSize) * _poolSize + sizeof(AllocatorPool)},
  };
  for (const auto& f : figures) streamPrintf(s, "%-12s%lu\n", f.label, f.value);
  streamPrintf(s, "%-12s%ld\n", "#RealFree ", count);
  streamPrintf(s, "%-12s0x%lx\n", "_head ", reinterpret_cast<unsigned long>(_head));
  streamPrintf(s, "%-12s0x%lx\n", "_tail ", reinterpret_cast<unsigned long>(_tail));
  streamIndent(s, -2);
}

// ---- view -----------------------------------------------------------------

Pool Pool::narrow(Allocator_ifc* alloc, unsigned long index) {
  return narrowView<Pool, AllocatorPool>(alloc, index, &Allocator::narrowPool);
}

AllocatorPool* Pool::pool() {
  if (_alloc == nullptr) viewAssertFailed("_alloc != 0");
  if (_ctrl == nullptr) viewAssertFailed("_ctrl != 0");
  return _alloc;
}

std::uint32_t Pool::getChunkSize() { return pool()->getChunkSize(_ctrl); }
std::uint32_t Pool::getTotalChunks() { return pool()->getTotalChunks(_ctrl); }
std::uint32_t Pool::getLowestFree() { return pool()->getLowestFree(_ctrl); }
std::uint32_t Pool::getFreeChunks() { return pool()->getFreeChunks(_ctrl); }
void Pool::getStatistics(AllocatorPool::Statistics& stats) { pool()->getStatistics(_ctrl, stats); }
Status Pool::convertToIndex(void* ptr, unsigned long& index) { return pool()->convertToIndex(_ctrl, ptr, index); }
Status Pool::convertToPointer(unsigned long index, void*& ptr) { return pool()->convertToPointer(_ctrl, index, ptr); }
Status Pool::isChunkFree(void* ptr, int& free) { return pool()->isChunkFree(_ctrl, ptr, free); }

}  // namespace MemMngt
