// Every user pointer is aligned to the host's strictest alignment, whatever
// the request, through controllers over every storage kind and the wrapper.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "memmngt_test_support.h"
#include "memory/memmngt/allocatorctrl.h"
#include "memory/memmngt/allocatordynamic.h"
#include "memory/memmngt/allocatorpool.h"
#include "memory/memmngt/allocatorsemi.h"
#include "memory/memmngt/factory.h"
#include "memory/memmngt/memmngt_layout.h"

namespace {

using namespace MemMngt;
using memmngt_test::AlignedArea;
using memmngt_test::HostParent;

constexpr std::size_t largest = 4096;

bool aligned(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % alignUnit == 0; }

// Takes every size from 1 to 4096 and writes it whole; releases when the storage takes memory back.
void sweep(Allocator_ifc& alloc, bool release) {
  for (std::size_t size = 1; size <= largest; ++size) {
    void* p = nullptr;
    ASSERT_EQ(Status_OK, alloc.malloc(size, p, 0, 0, nullptr)) << size;
    ASSERT_TRUE(aligned(p)) << size;
    std::memset(p, 0x5A, size);
    if (release) {
      ASSERT_EQ(Status_OK, alloc.free(p, 0, nullptr)) << size;
    }
  }
}

TEST(Alignment, EveryStorageKindHandsOutAlignedPointers) {
  for (ChunkType type : {ChunkType_Raw, ChunkType_BC, ChunkType_CRC16}) {
    HostParent parent;
    AllocatorCtrl pool(Factory::createPool(parent, type, largest, 2, 0, 0, nullptr), LockType_Intr);
    sweep(pool, true);
    AllocatorCtrl heap(Factory::createDynamic(parent, type, 3 * largest, nullptr), LockType_Intr);
    sweep(heap, true);
    AllocatorCtrl semi(Factory::createSemiStatic(parent, type, (largest + 64) * (largest + 64) / 2, nullptr),
                       LockType_Intr);
    sweep(semi, false);
  }
  AlignedArea area((largest + 16) * (largest + 16) / 2);
  AllocatorWrapper wrapper(area.data + 4, static_cast<unsigned int>(area.size - 4));
  sweep(wrapper, false);
}

}  // namespace
