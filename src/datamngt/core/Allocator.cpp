#include "datamngt/core/Allocator.h"

#include <cstdlib>
#include <new>

#include "datamngt/core/Attribute.h"
#include "datamngt/core/FileTable.h"
#include "platform/trace/Ostream.h"

namespace {

constexpr std::size_t blockAlign = alignof(std::max_align_t);

}  // namespace

CDmBlockPool::CDmBlockPool(std::size_t blockSize, std::uint32_t count)
    : blockSize_m((blockSize + blockAlign - 1) / blockAlign * blockAlign),
      count_m(count),
      blocks_m(static_cast<unsigned char*>(std::calloc(count, blockSize_m))),
      freeList_m(new (std::nothrow) std::uint32_t[count]),
      freeCount_m(0),
      used_m(new (std::nothrow) bool[count]()) {
  if (blocks_m == nullptr || freeList_m == nullptr || used_m == nullptr) return;
  // Lowest addresses first.
  for (std::uint32_t i = count; i > 0; --i) freeList_m[freeCount_m++] = i - 1;
}

CDmBlockPool::~CDmBlockPool() {
  std::free(blocks_m);
  delete[] freeList_m;
  delete[] used_m;
}

std::uint32_t CDmBlockPool::indexOf(const void* buffer) const {
  const unsigned char* p = static_cast<const unsigned char*>(buffer);
  if (blocks_m == nullptr || p < blocks_m || p >= blocks_m + count_m * blockSize_m) return count_m;
  const std::size_t offset = static_cast<std::size_t>(p - blocks_m);
  return offset % blockSize_m == 0 ? static_cast<std::uint32_t>(offset / blockSize_m) : count_m;
}

MemMngt::Status CDmBlockPool::malloc(std::size_t size, void*& buffer, MemMngt::Options, MemMngt::Time,
                                     MemMngt::ProtectionContext*) {
  buffer = nullptr;
  if (size > blockSize_m) return MemMngt::Status_TooBig;
  if (freeCount_m == 0) return MemMngt::Status_Empty;
  const std::uint32_t index = freeList_m[--freeCount_m];
  used_m[index] = true;
  ++inUse_m;
  buffer = blocks_m + index * blockSize_m;
  return MemMngt::Status_OK;
}

MemMngt::Status CDmBlockPool::free(void* buffer, MemMngt::Options, MemMngt::ProtectionContext*) {
  const std::uint32_t index = indexOf(buffer);
  if (index == count_m) return MemMngt::Status_NotAllowed;
  if (!used_m[index]) return MemMngt::Status_ReleasedTwice;
  used_m[index] = false;
  --inUse_m;
  freeList_m[freeCount_m++] = index;
  return MemMngt::Status_OK;
}

MemMngt::Status CDmBlockPool::getSize(void* buffer, std::size_t& size, MemMngt::Options) {
  if (indexOf(buffer) == count_m) return MemMngt::Status_NotAllowed;
  size = blockSize_m;
  return MemMngt::Status_OK;
}

void CDmBlockPool::print(Ostream& stream) const {
  stream << "pool of " << static_cast<unsigned long>(count_m) << " blocks of "
         << static_cast<unsigned long>(blockSize_m) << " bytes, " << static_cast<unsigned long>(inUse_m) << " in use"
         << endl;
}

CAllocator* CAllocator::getInstance() {
  static CAllocator instance;
  return &instance;
}

void CAllocator::init(const T_InitValues& values) {
  if (initDone_m) return;
  initDone_m = true;
  // The file table is the largest table object.
  allocators_m[attributeSlot] = new (std::nothrow) CDmBlockPool(sizeof(CAttribute), values.MaxNbrFields);
  allocators_m[fileTableSlot] = new (std::nothrow) CDmBlockPool(sizeof(CFileTable), values.MaxNbrTables);
}

Ostream& operator<<(Ostream& stream, const CAllocator& allocator) {
  for (MemMngt::Allocator_ifc* pool : allocator.allocators_m) {
    if (pool != nullptr) pool->print(stream);
  }
  return stream;
}
