/*
 * Implements the chunk strategies that an allocator consults for the bytes at the front of each
 * chunk, and the manager that hands them out by ChunkType. The raw strategy passes requests
 * straight to the allocator's tryMalloc, tryFree and isElement. BC keeps a head word with guard
 * bits, state flags and an owner number, plus a trailer when the allocator grants more than was
 * asked. CRC16 keeps an owner and a 16-bit checksum in its head. Each strategy adds its head size
 * before calling the allocator and hands the caller the address just past the head.
 */
#include "memory/memmngt/chunk.h"

#include <new>

#include "memory/memmngt/memmngt_layout.h"
#include "memory/memmngt/trace_tool_port.h"
#include "memory/memmngt/tracedebug.h"
#include "platform/common/crc.h"
#include "platform/common/err_service.h"

namespace MemMngt {

// Does nothing here; BC still records the advice flag so that free can undo it.
void memmngt_adviseMemory(void*, std::size_t, int) {}

namespace {

// All bits of bcGuard must be set; other head bits may vary.
bool guarded(std::uint32_t word) { return (word & bcGuard) == bcGuard; }

// A context id starts as "none": a trace tool that gives none leaves it so,
// and the owner field then reads 0.
std::uint32_t ownerNumber(void* head, unsigned long size) {
  // With module counting on, the owner is the module number the trace tool gives for this size;
  // otherwise it is a call-stack context tied to the head address.
  if (TraceDebug::moduleCount != 0) return traceToolPort().getOwner(2, 1, static_cast<std::uint32_t>(size));
  std::uint32_t id = 0xFFFFFFFFu;
  traceToolPort().allocContext(reinterpret_cast<kword>(head), 2, &id);
  return id;
}

// Releases what the owner record holds: the module's counters or the call-stack context.
void releaseOwner(void* head, std::uint32_t owner, std::size_t dataSize) {
  if (TraceDebug::moduleCount != 0) {
    // Owner fields store number + 1, so owner - 1 recovers what ownerNumber gave; the module
    // counter drops by the user bytes.
    traceToolPort().updateCounter(owner - 1, -1, static_cast<std::uint32_t>(dataSize));
  } else {
    traceToolPort().freeContext(reinterpret_cast<kword>(head), owner - 1);
  }
}

unsigned char* headOf(void* chunk) { return bytes(chunk) - chunkHeadSize; }

// Offset of the chunk's last whole 32-bit word, where BC keeps the used size: granted 30 gives 28
// - 4 = 24.
std::size_t lastWordOffset(std::size_t granted) { return roundDown(granted, 4) - 4; }

// A head of zeroes, written a word at a time as the allocator's own words are.
void clearHead(void* chunk) {
  for (std::size_t at = 0; at < chunkHeadSize; at += pointerWord) storePtr(bytes(chunk) + at, nullptr);
}

// The running checksum of bytes the allocator reads as its own: copied out
// piece by piece through the unchecked access.
std::uint16_t heldCrc16(const void* data, std::size_t length) {
  unsigned char piece[64];
  std::uint16_t crc = 0xFFFF;
  // A length of 150 is read as pieces of 64, 64 and 22, each fed into the running checksum.
  for (std::size_t at = 0; at < length; at += sizeof piece) {
    const std::size_t n = length - at < sizeof piece ? length - at : sizeof piece;
    heap_copy(piece, bytes(data) + at, n);
    crc = buf_crc16(piece, n, crc);
  }
  return crc;
}

}  // namespace

// ---- raw ------------------------------------------------------------------

Status ChunkStrategy::allocate(Allocator& allocator, Options options, LockHandle& lock, std::size_t& size,
                               void*& chunk) {
  return allocator.tryMalloc(lock, options, *this, size, chunk);
}

Status ChunkStrategy::free(Allocator& allocator, LockHandle& lock, void* chunk, Options options,
                           std::size_t& size) {
  return allocator.tryFree(lock, options, *this, chunk, size);
}

Status ChunkStrategy::sync(Allocator&, LockHandle&, void*, std::size_t, int& update) {
  update = 0;
  return Status_NotSupported;
}

Status ChunkStrategy::getSize(Allocator& allocator, LockHandle& lock, void* chunk, std::size_t& size) {
  // The allocator sees chunks from their head; its size is cut down to the user bytes by the
  // strategy's head and tail sizes.
  if (!allocator.isElement(lock, *this, bytes(chunk) - getHeadSize(), size)) return Status_NotAllowed;
  size -= getHeadSize() + getTailSize();
  return Status_OK;
}

// ---- BC -------------------------------------------------------------------

unsigned long ChunkStrategy_BC::getHeadSize() const { return chunkHeadSize; }

void ChunkStrategy_BC::initialize(void* chunk, std::size_t) {
  clearHead(chunk);
  store32(chunk, bcGuard);
}

Status ChunkStrategy_BC::allocate(Allocator& allocator, Options options, LockHandle& lock, std::size_t& size,
                                  void*& chunk) {
  // used counts head and user bytes; the allocator may raise size to what it actually grants.
  std::size_t used = size + chunkHeadSize;
  size = used;
  void* start = nullptr;
  Status status = allocator.tryMalloc(lock, options, *this, size, start);
  if (status != Status_OK) {
    chunk = nullptr;
    return status;
  }
  std::size_t granted = size;
  // Only the bits in bcKeptOnAllocate survive from the head the allocator laid; guard and
  // allocated are then set.
  std::uint32_t head = (load32(start) & bcKeptOnAllocate) | bcGuard | bcAllocated;
  // Extra granted bytes get a trailer: a guard word right after the used bytes and the used size
  // in the last word. With granted 32 and used 20, the guard sits at 20 and the size at 28. With
  // used 28, both land at 28 and the size wins, which checkInUse accepts as used == granted - 4.
  if (used < granted) {
    head |= bcTrailer;
    if (isOptionOn(options, MemMngt_Option_Resize)) head |= bcResize;
    // On a shared word the used size overwrites the guard.
    store32(start, roundDown(used, 4), bcGuard);
    store32(start, lastWordOffset(granted), static_cast<std::uint32_t>(used));
  }
  if (isOptionOn(options, MemMngt_Option_Advise)) {
    memmngt_adviseMemory(start, granted, 1);
    head |= bcAdvice;
  }
  store32(start, head);
  chunk = bytes(start) + chunkHeadSize;
  return Status_OK;
}

Status ChunkStrategy_BC::checkInUse(Allocator& allocator, LockHandle& lock, void* chunk, std::uint32_t minUsed,
                                    unsigned char*& head, std::size_t& granted, std::size_t& used) {
  // Hands back the head, the allocator's granted size and the used size for free and getSize.
  // minUsed is the least used size a trailer may hold.
  head = headOf(chunk);
  if (!allocator.isElement(lock, *this, head, granted)) return Status_NotAllowed;
  std::uint32_t word = load32(head);
  if (!guarded(word)) return Status_Failed_Check;
  // A cleared allocated bit under an intact guard is how a second free is told apart from a
  // damaged head.
  if ((word & bcAllocated) == 0) return Status_Chunk_NotInUse;
  if ((word & bcTrailer) != 0) {
    used = load32(head, lastWordOffset(granted));
    if (used < minUsed) return Status_Failed_Check;
    // If there is room for a separate guard word, that word must be intact; otherwise the used
    // size must fill the last word exactly.
    if (used + 4 < granted) {
      if (!guarded(load32(head, roundDown(used, 4)))) return Status_Failed_Check;
    } else if (used != granted - 4) {
      return Status_Failed_Check;
    }
    return Status_OK;
  }
  used = granted;
  // A write past the end shows in the next chunk's head.
  void* next = head;
  Status status = allocator.nextElement(lock, *this, next);
  // With no next element, as with one chunk per OS segment, there is nothing to check, and the
  // allocator's status is returned.
  if (next == nullptr) return status;
  return guarded(load32(next)) ? Status_OK : Status_Failed_Check;
}

Status ChunkStrategy_BC::free(Allocator& allocator, LockHandle& lock, void* chunk, Options options,
                              std::size_t& size) {
  unsigned char* head = nullptr;
  std::size_t granted = 0;
  std::size_t used = 0;
  Status status = checkInUse(allocator, lock, chunk, chunkHeadSize, head, granted, used);
  if (status != Status_OK) return status;
  std::uint32_t word = load32(head);
  // The owner field sits above the four low flag bits; 0 means no owner.
  std::uint32_t owner = (word & bcOwnerMask) >> 4;
  if (owner != 0) releaseOwner(head, owner, used - chunkHeadSize);
  // The advised length leaves out the trailer's last word when there is one.
  if ((word & bcAdvice) != 0) memmngt_adviseMemory(head, (word & bcTrailer) ? granted - 4 : granted, 0);
  // Only mark, trailer and allocated are cleared, so a later free finds the guard without the
  // allocated bit and returns Status_Chunk_NotInUse.
  store32(head, word & ~(bcMark | bcTrailer | bcAllocated));
  return allocator.tryFree(lock, options, *this, head, size);
}

Status ChunkStrategy_BC::getSize(Allocator& allocator, LockHandle& lock, void* chunk, std::size_t& size) {
  unsigned char* head = nullptr;
  std::size_t granted = 0;
  std::size_t used = 0;
  // A used size below head plus one word fails the check here; only Status_NotAllowed zeroes size.
  Status status = checkInUse(allocator, lock, chunk, chunkHeadSize + 4, head, granted, used);
  if (status == Status_NotAllowed) size = 0;
  if (status != Status_OK) return status;
  std::uint32_t word = load32(head);
  // Without a trailer, or with resize asked for, the caller gets every granted byte after the
  // head; otherwise it gets only what was asked.
  if ((word & bcTrailer) == 0 || (word & bcResize) != 0) {
    size = granted - chunkHeadSize;
  } else {
    size = used - chunkHeadSize;
  }
  if ((word & bcTrailer) != 0 && (word & bcResize) != 0) {
    // The caller takes the whole chunk: the trailer is no longer kept.
    store32(head, word & ~(bcResize | bcTrailer));
    std::uint32_t owner = (word & bcOwnerMask) >> 4;
    // Module counters move from the used to the granted user bytes, matching what free later
    // subtracts once checkInUse reads used as granted.
    if (owner != 0 && TraceDebug::moduleCount != 0) {
      traceToolPort().updateCounter(owner - 1, -1, static_cast<std::uint32_t>(used - chunkHeadSize));
      traceToolPort().updateCounter(owner - 1, 1, static_cast<std::uint32_t>(granted - chunkHeadSize));
    }
  }
  return Status_OK;
}

void ChunkStrategy_BC::setOwner(void* chunk, unsigned long size) {
  unsigned char* head = headOf(chunk);
  std::uint32_t number = ownerNumber(head, size);
  // BC keeps the low 16 bits of number + 1 above the four low bits.
  std::uint32_t owner = ((number + 1) & 0xFFFFu) << 4;
  store32(head, (load32(head) & ~bcOwnerMask) | owner);
}

unsigned long ChunkStrategy_BC::getOwner(void* chunk) { return (load32(headOf(chunk)) & bcOwnerMask) >> 4; }
void ChunkStrategy_BC::mark(void* chunk) { store32(headOf(chunk), load32(headOf(chunk)) | bcMark); }
void ChunkStrategy_BC::unmark(void* chunk) { store32(headOf(chunk), load32(headOf(chunk)) & ~bcMark); }
int ChunkStrategy_BC::isMarked(void* chunk) { return (load32(headOf(chunk)) & bcMark) != 0; }

// ---- CRC16 ----------------------------------------------------------------

unsigned long ChunkStrategy_CRC16::getHeadSize() const { return chunkHeadSize; }

void ChunkStrategy_CRC16::initialize(void* chunk, std::size_t) { clearHead(chunk); }

Status ChunkStrategy_CRC16::allocate(Allocator& allocator, Options options, LockHandle& lock, std::size_t& size,
                                     void*& chunk) {
  size += chunkHeadSize;
  void* start = nullptr;
  Status status = allocator.tryMalloc(lock, options, *this, size, start);
  if (status != Status_OK) {
    chunk = nullptr;
    return status;
  }
  // A new owner is recorded afresh, as BC does; the checksum stays.
  store32(start, load32(start) & crcValueMask);
  chunk = bytes(start) + chunkHeadSize;
  return Status_OK;
}

Status ChunkStrategy_CRC16::free(Allocator& allocator, LockHandle& lock, void* chunk, Options options,
                                 std::size_t& size) {
  unsigned char* head = headOf(chunk);
  // The CRC16 owner field starts at bit 16, above the 16-bit checksum.
  std::uint32_t owner = (load32(head) & crcOwnerMask) >> 16;
  if (owner != 0) {
    std::size_t granted = 0;
    // Releasing a context needs no size. Module counters need the granted size, so a head the
    // allocator does not know leaves the owner unreleased.
    if (TraceDebug::moduleCount == 0) {
      releaseOwner(head, owner, 0);
    } else if (allocator.isElement(lock, *this, head, granted)) {
      releaseOwner(head, owner, granted - chunkHeadSize);
    }
  }
  store32(head, load32(head) & ~crcMark);
  return allocator.tryFree(lock, options, *this, head, size);
}

Status ChunkStrategy_CRC16::sync(Allocator& allocator, LockHandle& lock, void* chunk, std::size_t size,
                                 int& update) {
  unsigned char* head = headOf(chunk);
  std::size_t granted = 0;
  if (!allocator.isElement(lock, *this, head, granted)) return Status_NotAllowed;
  // Size 0: the whole user data of the chunk, read as the allocator's own, so
  // that what lies past the size asked stays unusable to the caller. A size
  // given is read as the caller's.
  std::uint16_t crc = size != 0 ? buf_crc16(chunk, size, 0xFFFF) : heldCrc16(chunk, granted - chunkHeadSize);
  std::uint32_t word = load32(head);
  bool differs = crc != (word & crcValueMask);
  // update is both input and output: nonzero on entry stores the new checksum, and on return it
  // tells whether the stored one differed.
  if (update != 0) store32(head, (word & ~crcValueMask) | crc);
  update = differs ? 1 : 0;
  return Status_OK;
}

void ChunkStrategy_CRC16::setOwner(void* chunk, unsigned long size) {
  unsigned char* head = headOf(chunk);
  std::uint32_t number = ownerNumber(head, size);
  std::uint32_t owner = ((number + 1) & 0x7FFFu) << 16;
  store32(head, (load32(head) & ~crcOwnerMask) | owner);
}

unsigned long ChunkStrategy_CRC16::getOwner(void* chunk) { return (load32(headOf(chunk)) & crcOwnerMask) >> 16; }
void ChunkStrategy_CRC16::mark(void* chunk) { store32(headOf(chunk), load32(headOf(chunk)) | crcMark); }
void ChunkStrategy_CRC16::unmark(void* chunk) { store32(headOf(chunk), load32(headOf(chunk)) & ~crcMark); }
int ChunkStrategy_CRC16::isMarked(void* chunk) { return (load32(headOf(chunk)) & crcMark) != 0; }

// ---- manager --------------------------------------------------------------

namespace {

alignas(ChunkStrategy) unsigned char rawStore[sizeof(ChunkStrategy)];
alignas(ChunkStrategy_BC) unsigned char bcStore[sizeof(ChunkStrategy_BC)];
alignas(ChunkStrategy_CRC16) unsigned char crcStore[sizeof(ChunkStrategy_CRC16)];
// Indexed by ChunkType; the byte stores give the strategies static lifetime without any heap use.
ChunkStrategy* strategies_g[ChunkType_CRC16 + 1] = {};

void buildStrategies() {
  strategies_g[ChunkType_Raw] = new (rawStore) ChunkStrategy;
  strategies_g[ChunkType_BC] = new (bcStore) ChunkStrategy_BC;
  strategies_g[ChunkType_CRC16] = new (crcStore) ChunkStrategy_CRC16;
}

struct StrategiesAtStart {
  // Builds the strategies at static start-up; getStrategy also builds them on demand if it is
  // called before this runs.
  StrategiesAtStart() { buildStrategies(); }
} strategiesAtStart_g;

}  // namespace

void ChunkManager::init() { buildStrategies(); }

ChunkStrategy* ChunkManager::getStrategy(ChunkType type) {
  if (strategies_g[ChunkType_Raw] == nullptr) buildStrategies();
  // An out-of-range type is reported as recoverable and served by the raw strategy.
  if (type < ChunkType_Raw || type > ChunkType_CRC16) {
    err_report(0x10003, ERR_CLASS_RECOV, "MEMM", "src/MEMMNGT/sources/chunk", 684, "Inv ChunkType", 13);
    return strategies_g[ChunkType_Raw];
  }
  return strategies_g[type];
}

unsigned long ChunkManager::headSize(ChunkType type) {
  // Raw and any other type carry no head.
  return type == ChunkType_BC || type == ChunkType_CRC16 ? chunkHeadSize : 0;
}

}  // namespace MemMngt
