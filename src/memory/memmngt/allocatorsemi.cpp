/*
 * Implements three simpler allocators and the views that reach two of them through a controller.
 * The semi-static allocator carves chunks front to back from one area. The OS-heap allocator takes
 * one executive segment per chunk. The wrapper bumps a pointer through a raw block. A chunk
 * strategy drives the first two through tryMalloc, tryFree, isElement and nextElement; it passes
 * sizes that already include its head and lays that head at the returned chunk. The semi-static
 * lock is held only while the position moves, and length words and fills are written after it is
 * released.
 */
#include "memory/memmngt/allocatorsemi.h"

#include "memory/memmngt/allocatorctrl.h"
#include "memory/memmngt/chunk.h"
#include "memory/memmngt/memmngt_layout.h"
#include "memory/memmngt/memmngt_port.h"
#include "memory/memmngt/protection.h"
#include "memory/memmngt/tracedebug.h"
#include "platform/common/heap_marks.h"

namespace MemMngt {

namespace {

// The length word of the chunk at p: the last 4 bytes of the slot before it.
unsigned char* lengthWord(unsigned char* chunk) { return chunk - dataWord; }

}  // namespace

// ---- semi-static ----------------------------------------------------------

AllocatorSemi::AllocatorSemi(ChunkType chunkType, void* memory, unsigned long totalSize)
    : StorageAllocator(chunkType) {
  // The area is trimmed to A alignment at both ends. A totalSize no larger than the bytes skipped
  // gives an empty area rather than a wrapped size.
  _begin = alignUpA(memory);
  std::size_t skipped = static_cast<std::size_t>(_begin - bytes(memory));
  std::size_t size = totalSize > skipped ? roundDownA(totalSize - skipped) : 0;
  // The first chunk starts one slot in, so its length word lies inside the area.
  _currentPos = _begin + semiSlot;
  ChunkStrategy* cstrat = ChunkManager::getStrategy(chunkType);
  // _end keeps room for the spare head that always sits at _currentPos, so even a full area still
  // has one.
  _end = _begin + size - cstrat->getHeadSize();
  // An area too small for a slot and a head gets no free space, and no spare head is laid.
  if (_end < _currentPos) _end = _currentPos;
  else cstrat->initialize(_currentPos, 0);
  // Only what a controller hands out becomes usable.
  HEAP_MARK_UNUSABLE(_begin, size);
}

Status AllocatorSemi::tryMalloc(LockHandle& lock, Options options, ChunkStrategy& cstrat, std::size_t& size,
                                void*& chunk) {
  // The chunk takes its size rounded to A, plus the slot that will hold the next chunk's length
  // word. Taking A as 8, a request of 10 becomes 16 + 8 = 24: the length word reads 24 and the
  // caller is told 16.
  size = roundUpA(size) + semiSlot;
  lock.lock();
  std::size_t gap = 0;
  std::size_t page = ProtectionContext::getPageSize();
  if (isOptionOn(options, MemMngt_Option_AlignChunk) && page != 0) {
    gap = roundUp(reinterpret_cast<std::uintptr_t>(_currentPos), page) - reinterpret_cast<std::uintptr_t>(_currentPos);
    // A gap too narrow for a filler's head and slot is widened by a whole page, so the filler can
    // still be walked.
    if (gap != 0 && gap < cstrat.getHeadSize() + semiSlot) gap += page;
    // The total also rounds the chunk to whole pages and adds the slot after it.
    size = gap + roundUp(size, page) + semiSlot;
  }
  // The check runs before anything is written, so a failed request leaves the area and its spare
  // head as they were.
  if (static_cast<std::size_t>(_end - _currentPos) < size) {
    lock.unlock();
    chunk = nullptr;
    return Status_Empty;
  }
  if (gap != 0) {
    // A filler chunk takes the gap, so the real chunk starts on a page.
    store32(lengthWord(_currentPos), static_cast<std::uint32_t>(gap));
    // The filler's length word sits in the slot before the old position. The real chunk's head is
    // laid at the page boundary, and the gap is taken off so size covers only the real chunk.
    _currentPos += gap;
    cstrat.initialize(_currentPos, 0);
    size -= gap;
  }
  // The spare head at _currentPos becomes this chunk's head, and a new spare head is laid just
  // past the chunk.
  chunk = _currentPos;
  _currentPos += size;
  cstrat.initialize(_currentPos, 0);
  lock.unlock();
  // Written after unlocking; _currentPos has already moved past these bytes, so no other caller
  // can take them.
  store32(lengthWord(bytes(chunk)), static_cast<std::uint32_t>(size));
  // The size reported back leaves out the slot but still includes the strategy's head, which the
  // fill skips. The fill goes in whole 32-bit words.
  size -= semiSlot;
  if (fillsOn(options)) {
    std::size_t head = cstrat.getHeadSize();
    memmngt_fillMemory(bytes(chunk) + head, patternUsed, (size - head) / 4);
  }
  return Status_OK;
}

Status AllocatorSemi::tryFree(LockHandle&, Options, ChunkStrategy&, void*, std::size_t& size) {
  size = 0;
  return Status_NotAllowed;
}

int AllocatorSemi::isElement(LockHandle&, ChunkStrategy&, void* chunk, std::size_t& size) {
  auto* c = bytes(chunk);
  // Only the range is tested: any address from the first chunk up to and including the spare head
  // at _currentPos counts.
  if (c < _begin + semiSlot || c > _currentPos) return 0;
  size = load32(lengthWord(c)) - semiSlot;
  return 1;
}

Status AllocatorSemi::nextElement(LockHandle&, ChunkStrategy&, void*& chunk) {
  // Steps over the whole length rounded down to A, since the next slot is part of it.
  chunk = bytes(chunk) + roundDownA(load32(lengthWord(bytes(chunk))));
  return Status_OK;
}

void AllocatorSemi::exec_on_chunks(ChunkCb& cb) const {
  unsigned char* p = _begin;
  while (p < _currentPos - semiSlot) {
    std::uint32_t length = load32(lengthWord(p + semiSlot));
    cb.execute(p + semiSlot, length, 1);
    // A length shorter than a slot plus a word would not move p forward, so the walk ends there.
    if (length < semiSlot + dataWord) return;
    p += roundDownA(length);
    if (p < _begin || p > _end) return;
  }
  // The rest, from the spare head to _end, is reported last with 0 where handed-out chunks get 1.
  cb.execute(p + semiSlot, static_cast<std::uint32_t>(_end - _currentPos), 0);
}

void AllocatorSemi::exec_on_blocks(BlockCb& cb) const { cb.execute(const_cast<std::uint8_t*>(bytes(this)) - 4); }

void AllocatorSemi::print(Ostream& stream) const {
  Ostream* s = &stream;
  auto addr = [](const void* p) { return reinterpret_cast<unsigned long>(p); };
  streamPrintf(s, "AllocatorSemi 0x%08lx\n", addr(this));
  streamIndent(s, 2);
  streamPrintf(s, "begin    0x%08lx\n", addr(_begin));
  streamPrintf(s, "current  0x%08lx(%ld)\n", addr(_currentPos), static_cast<long>(_currentPos - _begin));
  streamPrintf(s, "end      0x%08lx(%ld)\n", addr(_end), static_cast<long>(_end - _currentPos));
  streamIndent(s, -2);
}

// ---- OS heap --------------------------------------------------------------

Status AllocatorOSHeap::tryMalloc(LockHandle& lock, Options, ChunkStrategy&, std::size_t& size, void*& chunk) {
  void* segment = nullptr;
  lock.lock();
  // The segment holds the header, the chunk and the trailer word.
  std::uint32_t rc = osPort().getSeg(_osID, static_cast<std::uint32_t>(size + osHeapHeader + osHeapTrailer), 1, 0,
                                     &segment);
  lock.unlock();
  if (rc != 0 || segment == nullptr) {
    chunk = nullptr;
    return Status_Empty;
  }
  chunk = bytes(segment) + osHeapHeader;
  // The region id and size go before the chunk, and the size again at its end rounded down to 4;
  // isElement compares the two.
  store32(bytes(chunk) - 8, _osID);
  store32(bytes(chunk) - 4, static_cast<std::uint32_t>(size));
  store32(bytes(chunk) + roundDown(size, 4), static_cast<std::uint32_t>(size));
  return Status_OK;
}

int AllocatorOSHeap::isElement(LockHandle&, ChunkStrategy&, void* chunk, std::size_t& size) {
  // Both the region id before the chunk and the size repeated after it must match.
  if (load32(bytes(chunk) - 8) != _osID) return 0;
  std::uint32_t n = load32(bytes(chunk) - 4);
  if (load32(bytes(chunk) + roundDown(n, 4)) != n) return 0;
  size = n;
  return 1;
}

Status AllocatorOSHeap::nextElement(LockHandle& lock, ChunkStrategy& cstrat, void*& chunk) {
  std::size_t size = 0;
  if (!isElement(lock, cstrat, chunk, size)) return Status_Error;
  // Each segment holds one chunk, so there is no next. A null chunk makes
  // ChunkStrategy_BC::checkInUse stop with this status.
  chunk = nullptr;
  return Status_OK;
}

// Segments of the executive's regions: nothing of them to walk.
void AllocatorOSHeap::exec_on_chunks(ChunkCb&) const {}
void AllocatorOSHeap::exec_on_blocks(BlockCb&) const {}

Status AllocatorOSHeap::tryFree(LockHandle& lock, Options, ChunkStrategy& cstrat, void* chunk, std::size_t& size) {
  // Sets size for the caller; its result does not decide whether the segment is returned.
  isElement(lock, cstrat, chunk, size);
  lock.lock();
  std::uint32_t rc = osPort().retSeg(_osID, bytes(chunk) - osHeapHeader);
  lock.unlock();
  return rc != 0 ? Status_NotAllowed : Status_OK;
}

void AllocatorOSHeap::print(Ostream& stream) const {
  streamPrintf(&stream, "AllocatorOSHeap information\n");
  streamIndent(&stream, 2);
  streamPrintf(&stream, "OSID : 0x%x\n", _osID);
  streamIndent(&stream, -2);
}

// ---- wrapper --------------------------------------------------------------

AllocatorWrapper::AllocatorWrapper(void* memory, unsigned int size)
    : _begin(bytes(memory)), _end(bytes(memory) + size), _currentPos(alignUpA(memory)), _options(0x000E) {
  // Aligning up may pass the end of a tiny block; the clamp then leaves no free space.
  if (_currentPos > _end) _currentPos = _end;
}

Status AllocatorWrapper::malloc(std::size_t size, void*& buffer, Options options, Time timeout,
                                ProtectionContext* protCtxt) {
  std::size_t taken = roundUpA(size);
  Status status = Status_Empty;
  // Bump allocation only: nothing taken is ever returned, and on failure buffer is left untouched.
  if (static_cast<std::size_t>(_end - _currentPos) >= taken) {
    buffer = _currentPos;
    _currentPos += taken;
    // The block may have been laid out before, marks and all.
    HEAP_MARK_USABLE(buffer, size);
    if (protCtxt != nullptr) protCtxt->addRegion(buffer, size, ProtectionContext::Mode_ReadWrite);
    status = Status_OK;
  }
  Options opt = combineOptions(_options, options);
  if (isOptionOn(opt, MemMngt_Option_Trace)) {
    Ostream* s = streamPort().callerStream();
    streamPrintf(s, "%d=(0x%lx)->malloc(%lu,0x%lx,0x%x,%u)\n", static_cast<int>(status),
                 reinterpret_cast<unsigned long>(this), static_cast<unsigned long>(size),
                 reinterpret_cast<unsigned long>(buffer), opt, timeout);
  }
  if (status != Status_OK) Main::handleError("WRAP", status, _options, options);
  return status;
}

Status AllocatorWrapper::refuse() {
  // Every operation but malloc reports an error and returns Status_Error.
  Main::handleError("WRAP", Status_Error, 0x00020002, 0x00020002);
  return Status_Error;
}

Status AllocatorWrapper::free(void*, Options, ProtectionContext*) { return refuse(); }
Status AllocatorWrapper::sync(void*, std::size_t, int&, Options) { return refuse(); }
Status AllocatorWrapper::getSize(void*, std::size_t&, Options) { return refuse(); }
void* AllocatorWrapper::getRecoverAddress() {
  refuse();
  return nullptr;
}

// ---- views ----------------------------------------------------------------

SemiStatic SemiStatic::narrow(Allocator_ifc* alloc, unsigned long index) {
  return narrowView<SemiStatic, AllocatorSemi>(alloc, index, &Allocator::narrowSemi);
}

unsigned long SemiStatic::getTotalSize() {
  // A view that narrow left empty has no allocator, so each getter asserts before use.
  if (_alloc == nullptr) viewAssertFailed("_alloc");
  return _alloc->getTotalSize();
}

unsigned long SemiStatic::getFreeSpace() {
  if (_alloc == nullptr) viewAssertFailed("_alloc");
  return _alloc->getFreeSpace();
}

OSHeap OSHeap::narrow(Allocator_ifc* alloc, unsigned long index) {
  return narrowView<OSHeap, AllocatorOSHeap>(alloc, index, &Allocator::narrowOSHeap);
}

unsigned long OSHeap::getOSID() {
  if (_alloc == nullptr) viewAssertFailed("_alloc");
  return _alloc->getOSID();
}

}  // namespace MemMngt
