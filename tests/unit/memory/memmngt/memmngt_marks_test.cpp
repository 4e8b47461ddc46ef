// The sanitizer build's marks on the allocators' memory: a chunk handed out
// is usable up to the size asked; its head, the rest of its chunk, the heap's
// tags, the free chunks and the area not yet handed out are not, nor is a
// released chunk, nor the rest of a chunk its checksum read. Built in the
// sanitizer build alone, where the cases run.
#include <gtest/gtest.h>
#include <sanitizer/asan_interface.h>

#include <new>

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

constexpr Options quiet = 0x00060000;
constexpr std::size_t areaBytes = 4096;

bool usable(const void* p, std::size_t n) { return __asan_region_is_poisoned(const_cast<void*>(p), n) == nullptr; }
bool unusable(const void* p) { return __asan_address_is_poisoned(p) != 0; }

volatile unsigned char* at(unsigned char* p) { return p; }

// A storage allocator of each kind with chunks of the type given, its object
// in room and its memory in area (the pool's in the parent).
struct Kind {
  const char* name;
  Allocator* (*make)(HostParent& parent, void* room, AlignedArea& area, ChunkType type);
  bool frees;
};

const Kind kinds[] = {
    {"pool",
     [](HostParent& parent, void*, AlignedArea&, ChunkType type) -> Allocator* {
       return Factory::createPool(parent, type, 48, 8, 0, 0, nullptr, false);
     },
     true},
    {"heap",
     [](HostParent&, void* room, AlignedArea& area, ChunkType type) -> Allocator* {
       return new (room) AllocatorDynamic(type, area.data, area.size);
     },
     true},
    {"semi-static",
     [](HostParent&, void* room, AlignedArea& area, ChunkType type) -> Allocator* {
       return new (room) AllocatorSemi(type, area.data, area.size);
     },
     false},
};

struct Marked {
  explicit Marked(const Kind& kind, ChunkType type = ChunkType_BC)
      : area(areaBytes), room(256), ctrl(kind.make(parent, room.data, area, type), LockType_None) {}
  unsigned char* take(std::size_t size, Options options = quiet) {
    void* p = nullptr;
    EXPECT_EQ(Status_OK, ctrl.malloc(size, p, options, 0, nullptr)) << size;
    return static_cast<unsigned char*>(p);
  }
  HostParent parent;
  AlignedArea area;
  AlignedArea room;
  AllocatorCtrl ctrl;
};

TEST(HeapMarks, AChunkIsUsableUpToTheSizeAskedAndNothingAroundIt) {
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    Marked s(kind);
    unsigned char* first = s.take(13);
    unsigned char* second = s.take(13);
    for (unsigned char* p : {first, second}) {
      EXPECT_TRUE(usable(p, 13));
      EXPECT_TRUE(unusable(p + 13));  // the rounding, then the trailer
      EXPECT_TRUE(unusable(p - 1));   // the head
      EXPECT_TRUE(unusable(p - chunkHeadSize));
    }
    // Between the two chunks and behind the higher one (the heap's tags, the
    // free chunks, the rest of the area) nothing is usable.
    unsigned char* low = first < second ? first : second;
    unsigned char* high = first < second ? second : first;
    for (unsigned char* q = low + 13; q < high; ++q) EXPECT_TRUE(unusable(q)) << q - low;
    for (unsigned char* q = high + 13; q < high + 32; ++q) EXPECT_TRUE(unusable(q)) << q - high;
  }
}

TEST(HeapMarks, AReleasedChunkIsUnusableAndTheSizeAnsweredIsUsable) {
  for (const Kind& kind : kinds) {
    if (!kind.frees) continue;
    SCOPED_TRACE(kind.name);
    Marked s(kind);
    unsigned char* p = s.take(20);
    ASSERT_EQ(Status_OK, s.ctrl.free(p, quiet, nullptr));
    for (std::size_t at = 0; at < 20; ++at) EXPECT_TRUE(unusable(p + at)) << at;
    // A caller told the chunk's whole size may use all of it.
    p = s.take(5, quiet | MemMngt_Option_Resize);
    EXPECT_TRUE(unusable(p + 5));
    std::size_t size = 0;
    ASSERT_EQ(Status_OK, s.ctrl.getSize(p, size, quiet));
    EXPECT_LE(16u, size);
    EXPECT_TRUE(usable(p, size));
  }
}

// The checksum of a whole chunk reads its rounding as the allocator's own: a
// write there afterwards is an overrun still.
TEST(HeapMarks, AWriteIntoAChunksRoundingAfterItsChecksumIsReported) {
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    Marked s(kind, ChunkType_CRC16);
    unsigned char* p = s.take(13);
    int update = 1;
    ASSERT_EQ(Status_OK, s.ctrl.sync(p, 0, update, quiet));
    EXPECT_TRUE(usable(p, 13));
    EXPECT_DEATH(*at(p + 13) = 1, "AddressSanitizer: use-after-poison.*WRITE of size 1");
  }
}

}  // namespace
