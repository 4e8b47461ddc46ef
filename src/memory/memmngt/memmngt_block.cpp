/*
 * Serves chunks from one aligned host block. Each request is rounded to whole chunk-size units and
 * taken first from a free list kept per unit count, otherwise cut from the never-used tail at
 * fresh_m. A two-word head precedes every caller part. Its tag word marks the chunk as handed out
 * and, once the chunk is released, links it into a free list. Release and size queries check that
 * tag. Nothing goes back to the host before destruction, and options, timeouts and protection
 * contexts are ignored.
 */
#include "memory/memmngt/memmngt_block.h"

#include <cstdlib>

namespace MemMngt {

// Every chunk starts with its head; the caller's part follows, 16-aligned.
struct BlockAllocator::Head {
  std::size_t units;  // chunk size in chunkSize_m units
  std::uintptr_t tag;  // inUseTag ^ own address while handed out, else the free-list link
};

namespace {

constexpr std::uintptr_t inUseTag = 0x5A5AA5A5C3C33C3Cull;
constexpr std::size_t alignment = 16;
static_assert(sizeof(void*) * 2 == alignment, "head keeps the caller's part 16-aligned");

std::size_t roundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

}  // namespace

// The length is rounded to the alignment because aligned_alloc wants a multiple of it. If the host
// gives nothing, length 0 makes every malloc return Status_Empty. A zero chunk size becomes 1 so
// the unit division cannot divide by zero.
BlockAllocator::BlockAllocator(std::size_t length, std::size_t chunkSize)
    : start_m(static_cast<unsigned char*>(std::aligned_alloc(alignment, roundUp(length, alignment)))),
      length_m(start_m ? roundUp(length, alignment) : 0),
      chunkSize_m(chunkSize ? chunkSize : 1),
      fresh_m(start_m) {}

BlockAllocator::~BlockAllocator() { std::free(start_m); }

bool BlockAllocator::contains(const void* p) const {
  auto a = static_cast<const unsigned char*>(p);
  return a >= start_m && a < start_m + length_m;
}

BlockAllocator::Head* BlockAllocator::takeFree(std::size_t units) {
  if (units <= sizeClasses) {
    Head* h = free_m[units - 1];
    if (h != nullptr) free_m[units - 1] = reinterpret_cast<Head*>(h->tag);
    return h;
  }
  // Above 64 units the search is first fit, unlinking through the previous link word. A 70-unit
  // request meeting chunks of 65 and then 80 units takes the 80-unit chunk, which keeps its 80
  // units.
  for (Head** link = &free_m[sizeClasses]; *link != nullptr; link = reinterpret_cast<Head**>(&(*link)->tag)) {
    Head* h = *link;
    if (h->units >= units) {
      *link = reinterpret_cast<Head*>(h->tag);
      return h;
    }
  }
  return nullptr;
}

BlockAllocator::Head* BlockAllocator::takeFresh(std::size_t units) {
  // For example, chunk size 24 and 3 units give 16 + 72 = 88 bytes, rounded to 96.
  std::size_t need = roundUp(sizeof(Head) + units * chunkSize_m, alignment);
  if (need > static_cast<std::size_t>(start_m + length_m - fresh_m)) return nullptr;
  Head* h = reinterpret_cast<Head*>(fresh_m);
  fresh_m += need;
  h->units = units;
  return h;
}

Status BlockAllocator::malloc(std::size_t size, void*& buffer, Options, Time, ProtectionContext*) {
  buffer = nullptr;
  // Size 0 still takes one unit; size 100 with chunk size 24 gives 5 units, reported back by
  // getSize as 120 bytes.
  std::size_t units = size == 0 ? 1 : (size + chunkSize_m - 1) / chunkSize_m;
  Head* h = takeFree(units);
  if (h == nullptr) h = takeFresh(units);
  if (h == nullptr) return Status_Empty;
  h->tag = inUseTag ^ reinterpret_cast<std::uintptr_t>(h);
  ++inUse_m;
  buffer = h + 1;
  return Status_OK;
}

BlockAllocator::Head* BlockAllocator::headOf(void* buffer) const {
  auto a = static_cast<unsigned char*>(buffer);
  if (a < start_m + sizeof(Head) || a >= fresh_m) return nullptr;
  return static_cast<Head*>(buffer) - 1;
}

Status BlockAllocator::free(void* buffer, Options, ProtectionContext*) {
  Head* h = headOf(buffer);
  if (h == nullptr) return Status_NotAllowed;
  // A released chunk's tag holds a list link instead, so a second release is caught here.
  if (h->tag != (inUseTag ^ reinterpret_cast<std::uintptr_t>(h))) return Status_Chunk_NotInUse;
  std::size_t list = h->units <= sizeClasses ? h->units - 1 : sizeClasses;
  h->tag = reinterpret_cast<std::uintptr_t>(free_m[list]);
  free_m[list] = h;
  --inUse_m;
  return Status_OK;
}

Status BlockAllocator::sync(void*, std::size_t, int& update, Options) {
  update = 0;
  return Status_NotSupported;
}

Status BlockAllocator::getSize(void* buffer, std::size_t& size, Options) {
  size = 0;
  Head* h = headOf(buffer);
  if (h == nullptr) return Status_NotAllowed;
  if (h->tag != (inUseTag ^ reinterpret_cast<std::uintptr_t>(h))) return Status_Chunk_NotInUse;
  size = h->units * chunkSize_m;
  return Status_OK;
}

void BlockAllocator::setDefaultOptions(Options options) {
  // Only the 16 setting bits are kept. For example, defaults 0x000E combined with No_ErrorPrint
  // (0x40000) store 0x000A, and getDefaultOptions then returns 0xFFFF000A.
  defOptions_m = static_cast<std::uint16_t>(combineOptions(defOptions_m, options));
}

Options BlockAllocator::getDefaultOptions() { return 0xFFFF0000u | defOptions_m; }

void* BlockAllocator::getRecoverAddress() { return start_m; }

void BlockAllocator::print(Ostream&) const {}

}  // namespace MemMngt
