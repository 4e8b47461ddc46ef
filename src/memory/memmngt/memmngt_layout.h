// The memory manager's layout on a 64-bit host. The node's formats assume
// 32-bit pointers; here every pointer handed out and every object placed is
// aligned to the host's strictest alignment, data words stay 32 bits wide and
// address-bearing words are one pointer wide. Every size the allocators count
// with comes from this header, so a chunk sized by one formula always holds
// what another lays into it.
#ifndef KELDO_MEMORY_MEMMNGT_MEMMNGT_LAYOUT_H
#define KELDO_MEMORY_MEMMNGT_MEMMNGT_LAYOUT_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/common/heap_marks.h"

namespace MemMngt {

// A: the alignment of every user pointer, object and area start.
constexpr std::size_t alignUnit = alignof(std::max_align_t);
static_assert(alignUnit == 16, "the layout below is worked out for a 16-byte unit");

// Data words (heads, guards, size words, patterns) keep the node's width.
constexpr std::size_t dataWord = sizeof(std::uint32_t);
constexpr std::size_t pointerWord = sizeof(std::uintptr_t);
static_assert(pointerWord == 8, "LP64 host");

constexpr std::size_t roundUp(std::size_t n, std::size_t unit) { return (n + unit - 1) / unit * unit; }
constexpr std::size_t roundDown(std::size_t n, std::size_t unit) { return n / unit * unit; }
constexpr std::size_t roundUpA(std::size_t n) { return roundUp(n, alignUnit); }
constexpr std::size_t roundDownA(std::size_t n) { return roundDown(n, alignUnit); }
inline unsigned char* alignUpA(void* p) {
  auto a = reinterpret_cast<std::uintptr_t>(p);
  return reinterpret_cast<unsigned char*>(roundUpA(a));
}

// BC and CRC16 chunk heads: the 32-bit head word first, the rest zero, so
// the user data behind the head stays A-aligned.
constexpr std::size_t chunkHeadSize = alignUnit;
static_assert(chunkHeadSize >= dataWord, "the head word fits the head");

// Pool block: {next, last} in front of the chunks.
constexpr std::size_t poolBlockLinks = 2 * pointerWord;
static_assert(poolBlockLinks % alignUnit == 0, "the first chunk of a block stays aligned");

// Dynamic heap: pointer-wide back/front flags; the free-list links sit in the
// user area of a free block.
constexpr std::size_t heapBlockHeader = 2 * pointerWord;
constexpr std::size_t heapPageSize = alignUnit;
constexpr std::size_t heapMinBlock = heapBlockHeader + 2 * pointerWord;
constexpr std::size_t heapFinalBlock = heapBlockHeader;
constexpr std::size_t heapMinArea = heapMinBlock + heapFinalBlock;
static_assert(heapMinBlock == 32 && heapFinalBlock == 16 && heapMinArea == 48, "heap geometry");
static_assert(heapBlockHeader % alignUnit == 0, "the user area of a block stays aligned");

// Semi-static: a slot of A bytes before each chunk, its length word in the
// slot's last 4 bytes.
constexpr std::size_t semiSlot = alignUnit;
// OS heap: region id at chunk - 8, size at chunk - 4, a size word after the chunk.
constexpr std::size_t osHeapHeader = alignUnit;
constexpr std::size_t osHeapTrailer = dataWord;
// Factory: an A-byte prefix before each object; the type word is its last 4 bytes.
constexpr std::size_t objectPrefix = alignUnit;

// Unaligned-safe word access into chunk memory (the words are not objects of
// their own: the same bytes are user data at other times). The allocator's
// own access, unchecked where the memory is marked unusable
// (platform/common/heap_marks.h).
inline std::uint32_t load32(const void* p) {
  std::uint32_t v;
  heap_copy(&v, p, sizeof v);
  return v;
}
inline void store32(void* p, std::uint32_t v) { heap_copy(p, &v, sizeof v); }
inline std::uint32_t load32(const void* base, std::size_t offset) {
  return load32(static_cast<const unsigned char*>(base) + offset);
}
inline void store32(void* base, std::size_t offset, std::uint32_t v) {
  store32(static_cast<unsigned char*>(base) + offset, v);
}
inline void* loadPtr(const void* p) {
  void* v;
  heap_copy(&v, p, sizeof v);
  return v;
}
inline void storePtr(void* p, const void* v) { heap_copy(p, &v, sizeof v); }

inline unsigned char* bytes(void* p) { return static_cast<unsigned char*>(p); }
inline const unsigned char* bytes(const void* p) { return static_cast<const unsigned char*>(p); }

}  // namespace MemMngt

#endif
