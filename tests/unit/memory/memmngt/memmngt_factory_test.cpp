// The factory and recovery, name servers, naming and the allocator handler.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "memmngt_test_support.h"
#include "memory/memmngt/allocatorctrl.h"
#include "memory/memmngt/allocatordynamic.h"
#include "memory/memmngt/allocatorpool.h"
#include "memory/memmngt/factory.h"
#include "memory/memmngt/memmngt_layout.h"
#include "memory/memmngt/nameserver.h"
#include "platform/common/crc.h"

namespace {

using namespace MemMngt;
using memmngt_test::HostParent;
using memmngt_test::recordPattern;
using memmngt_test::ReportLog;

// The factory puts a 4-byte type word just before the object. The object is aligned to alignUnit,
// and the parent's block starts one unit earlier, so the type word fills the last 4 bytes of that
// leading unit. For a BC pool it reads 2, 2, 0, 0.
TEST(FactoryBuild, TypeWordBeforeTheObject) {
  HostParent parent;
  AllocatorPool* pool = Factory::createPool(parent, ChunkType_BC, 20, 10, 0, 0, nullptr);
  auto* type = reinterpret_cast<unsigned char*>(getTypeInfoPtr(pool));
  EXPECT_EQ(reinterpret_cast<unsigned char*>(pool) - 4, type);
  EXPECT_EQ((std::vector<int>{2, 2, 0, 0}), (std::vector<int>{type[0], type[1], type[2], type[3]}));
  EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(pool) % alignUnit);
  EXPECT_EQ(parent.blocks.begin()->first, reinterpret_cast<unsigned char*>(pool) - alignUnit);
}

// Element size 0 still gives a working pool: a zero request succeeds, and getSize reports one
// whole alignUnit.
TEST(FactoryBuild, ElementSizeZeroGivesUnitChunks) {
  HostParent parent;
  AllocatorPool* pool = Factory::createPool(parent, ChunkType_Raw, 0, 2, 0, 0, nullptr);
  AllocatorCtrl ctrl(pool, LockType_None);
  void* p = nullptr;
  ASSERT_EQ(Status_OK, ctrl.malloc(0, p, 0, 0, nullptr));
  std::size_t size = 0;
  EXPECT_EQ(Status_OK, ctrl.getSize(p, size, 0));
  EXPECT_EQ(alignUnit, size);
}

// A 10-byte request is raised: the parent is asked for sizeofDynamic() plus 48. The heap's first
// block then records 32 in its front flag.
TEST(FactoryBuild, SmallDynamicAreaIsRaisedToTheMinimum) {
  HostParent parent;
  AllocatorDynamic* heap = Factory::createDynamic(parent, ChunkType_BC, 10, nullptr);
  EXPECT_EQ(Factory::sizeofDynamic() + 48, parent.sizesAsked[0]);
  const Heap_Control& h = heap->heap();
  EXPECT_EQ(32u, memmngt_test::wideWord(&h.start->front_flag));
}

// Three chunks are taken through a controller that is then dropped. The allocator recovered from
// the same address must free those chunks through a new controller, then serve a 900-byte request.
// The recover address is the object itself.
TEST(FactoryBuild, RecoveredHeapServesAndReleasesEarlierChunks) {
  HostParent parent;
  AllocatorDynamic* heap = Factory::createDynamic(parent, ChunkType_BC, 1000, nullptr);
  void* held[3] = {};
  {
    AllocatorCtrl ctrl(heap, LockType_None);
    for (auto& p : held) ASSERT_EQ(Status_OK, ctrl.malloc(40, p, 0, 0, nullptr));
  }
  Allocator* again = Factory::recoverAllocator(heap, &parent, nullptr);
  ASSERT_EQ(static_cast<Allocator*>(heap), again);
  AllocatorCtrl ctrl(again, LockType_None);
  EXPECT_EQ(heap, ctrl.getRecoverAddress());
  for (void* p : held) EXPECT_EQ(Status_OK, ctrl.free(p, 0, nullptr));
  void* p = nullptr;
  EXPECT_EQ(Status_OK, ctrl.malloc(900, p, 0, 0, nullptr));
}

// Recovery reads the type word. A name server is refused as an allocator and a pool as a name
// server, while each is accepted as its own kind.
TEST(FactoryBuild, RecoveryChecksTheTypeWord) {
  HostParent parent;
  NameServer* ns = Factory::createNameServer(parent, LockType_None, 2, nullptr);
  AllocatorPool* pool = Factory::createPool(parent, ChunkType_BC, 20, 1, 0, 0, nullptr);
  EXPECT_EQ(nullptr, Factory::recoverAllocator(ns, nullptr, nullptr));
  EXPECT_EQ(nullptr, Factory::recoverNameServer(pool, nullptr, nullptr));
  EXPECT_EQ(ns, Factory::recoverNameServer(ns, nullptr, nullptr));
  EXPECT_EQ(static_cast<Allocator*>(pool), Factory::recoverAllocator(pool, nullptr, nullptr));
}

// A one-element pool takes a second block from the parent for its second chunk. destroyAllocator
// must give both blocks back, leaving the parent with none.
TEST(FactoryBuild, DestroyGivesTheChunksBack) {
  HostParent parent;
  AllocatorPool* pool = Factory::createPool(parent, ChunkType_BC, 20, 1, 1, 1, nullptr);
  {
    AllocatorCtrl ctrl(pool, LockType_None);
    void* p = nullptr;
    ctrl.malloc(20, p, 0, 0, nullptr);
    ctrl.malloc(20, p, 0, 0, nullptr);  // an extension block
  }
  EXPECT_EQ(2u, parent.blocks.size());
  EXPECT_EQ(Status_OK, Factory::destroyAllocator(parent, pool, nullptr));
  EXPECT_TRUE(parent.blocks.empty());
}

// ---- name server ------------------------------------------------------------

struct NsSetup {
  // Fills the CRC table the name server's record checks use, before the server is created.
  explicit NsSetup(unsigned long n) : ns(nullptr) {
    mk_crc32_table(0x04C11DB7, crc32_hw);  // as the board's start-up does
    ns = Factory::createNameServer(parent, LockType_None, n, nullptr);
  }
  HostParent parent;
  NameServer* ns;
  // Four distinct addresses to bind under names.
  int a = 0, b = 0, c = 0, d = 0;
};

// A 3-entry table refuses a fourth name with Empty. Unbinding b frees index 1, and a second unbind
// is an Error. d then lands in the freed index 1, and index 3 is past the table, so getEntry gives
// TooBig.
TEST(Naming, FullTableAndTheFreedMiddleEntry) {
  NsSetup s(3);
  EXPECT_EQ(Status_OK, s.ns->bind("a", &s.a, 0));
  EXPECT_EQ(Status_OK, s.ns->bind("b", &s.b, 0));
  EXPECT_EQ(Status_OK, s.ns->bind("c", &s.c, 0));
  EXPECT_EQ(Status_Empty, s.ns->bind("d", &s.d, 0));
  EXPECT_EQ(Status_OK, s.ns->unbind("b"));
  EXPECT_EQ(Status_Error, s.ns->unbind("b"));
  EXPECT_EQ(Status_OK, s.ns->bind("d", &s.d, 0));
  char name[64];
  void* ptr = nullptr;
  EXPECT_EQ(Status_OK, s.ns->getEntry(1, name, ptr));
  EXPECT_STREQ("d", name);
  EXPECT_EQ(&s.d, ptr);
  EXPECT_EQ(Status_TooBig, s.ns->getEntry(3, name, ptr));
}

// With flag 0 a name already bound is refused; flag 1 lets the same name be bound again. Lookup by
// name returns the first binding (&a), while lookup by &c still yields "a". tryBind on a bound
// name fails but hands back the pointer already bound.
TEST(Naming, DuplicatesOnlyWhenAsked) {
  NsSetup s(3);
  s.ns->bind("a", &s.a, 0);
  EXPECT_EQ(Status_Error, s.ns->bind("a", &s.b, 0));
  EXPECT_EQ(Status_OK, s.ns->bind("a", &s.c, 1));
  void* ptr = nullptr;
  EXPECT_EQ(Status_OK, s.ns->find("a", ptr));
  EXPECT_EQ(&s.a, ptr);
  char name[64];
  EXPECT_EQ(Status_OK, s.ns->find(&s.c, name));
  EXPECT_STREQ("a", name);
  EXPECT_EQ(Status_Error, s.ns->find(&s.d));
  void* bound = nullptr;
  EXPECT_EQ(Status_Error, s.ns->tryBind("a", bound));
  EXPECT_EQ(&s.a, bound);
}

// Only the first 63 of the 70 characters are kept, so the full name is not found but its
// 63-character prefix is.
TEST(Naming, LongNamesAreCutTo63Characters) {
  NsSetup s(2);
  std::string longName(70, 'x');
  s.ns->bind(longName.c_str(), &s.a, 0);
  EXPECT_EQ(Status_Error, s.ns->find(longName.c_str()));
  EXPECT_EQ(Status_OK, s.ns->find(longName.substr(0, 63).c_str()));
}

// Each byte of a 3-entry record except bytes 8 to 11 has a bit flipped in turn. recordSound must
// reject the record, and the byte is then restored, so the last check sees the record intact.
TEST(Naming, CrcCoversEveryByteButItsOwnWord) {
  NsSetup s(3);
  s.ns->bind("a", &s.a, 0);
  s.ns->bind("c", &s.c, 0);
  s.ns->bind("b", &s.b, 0);  // the last entry's pointer is set
  auto* record = reinterpret_cast<unsigned char*>(s.ns);
  ASSERT_TRUE(s.ns->checkCRC());
  for (std::size_t i = 0; i < NameServer::recordBytes(3); ++i) {
    if (i >= 8 && i < 12) continue;  // the CRC word
    // A larger count would make the check read past this small record.
    unsigned char flip = i == NameServer::countOffset ? 0x01 : 0x40;
    record[i] ^= flip;
    EXPECT_FALSE(NameServer::recordSound(record)) << i;  // the dispatch word too: read as bytes
    record[i] ^= flip;
  }
  EXPECT_TRUE(s.ns->checkCRC());
}

// Writing 10000 into the count word at offset 20 makes the check fail. It still fails after the
// CRC is recomputed over the new count, so the check must test the count itself and not only the
// CRC. Recovery refuses the record too.
TEST(Naming, CountAboveTheLimitFailsTheCheck) {
  NsSetup s(3);
  auto* record = reinterpret_cast<unsigned char*>(s.ns);
  store32(record, 20, 10000);
  ASSERT_EQ(10000u, s.ns->getSize());
  EXPECT_FALSE(s.ns->checkCRC());
  s.ns->_updateCRC();
  EXPECT_FALSE(s.ns->checkCRC());
  EXPECT_EQ(nullptr, Factory::recoverNameServer(s.ns, nullptr, nullptr));
}

// Flipping one bit at byte 30 without updating the CRC makes recovery refuse the record. Flipping
// it back makes recovery accept it again.
TEST(Naming, RecoveryRefusesARecordChangedBehindItsBack) {
  NsSetup s(2);
  s.ns->bind("a", &s.a, 0);
  auto* record = reinterpret_cast<unsigned char*>(s.ns);
  record[30] ^= 1;
  EXPECT_EQ(nullptr, Factory::recoverNameServer(s.ns, nullptr, nullptr));
  record[30] ^= 1;
  EXPECT_EQ(s.ns, Factory::recoverNameServer(s.ns, nullptr, nullptr));
}

// A second init is refused with NotAllowed. A bound allocator is found again under the same name,
// and destroy then tears the naming down.
TEST(Naming, AllocatorNamingIsSetUpOnce) {
  HostParent parent;
  EXPECT_EQ(Status_OK, AllocatorNaming::init(parent, LockType_None, 4));
  EXPECT_EQ(Status_NotAllowed, AllocatorNaming::init(parent, LockType_None, 4));
  Allocator_ifc* found = nullptr;
  EXPECT_EQ(Status_OK, AllocatorNaming::getInstance()->bind("sysHeap", &parent, 0));
  EXPECT_EQ(Status_OK, AllocatorNaming::getInstance()->find("sysHeap", found));
  EXPECT_EQ(&parent, found);
  EXPECT_EQ(Status_OK, AllocatorNaming::destroy(parent));
}

// The first registration gets id 0x00010000, and the handle converts to the registered allocator.
// After deregistering, a second deregister is refused, and the stale handle converts to nullptr.
TEST(HandlerDeathTest, StaleHandlesAreFatalAndGenerationsGrow) {
  HostParent parent;
  ASSERT_EQ(Status_OK, AllocatorHandler::init(parent, LockType_None, 4));
  unsigned long id = 0;
  ASSERT_EQ(Status_OK, AllocatorHandler::registerAlloc(parent, id));
  EXPECT_EQ(0x00010000u, id);
  EXPECT_EQ(&parent, static_cast<Allocator_ifc*>(AllocatorHandler(id)));
  EXPECT_EQ(Status_OK, AllocatorHandler::deregisterAlloc(id));
  EXPECT_EQ(Status_NotAllowed, AllocatorHandler::deregisterAlloc(id));
  EXPECT_EQ(nullptr, static_cast<Allocator_ifc*>(AllocatorHandler(id)));
  // Using the stale handle runs in a child process, which must exit with code 3 and log an HDLR
  // report matching this number.
  EXPECT_EXIT(
      {
        ReportLog log;
        AllocatorHandler stale(id);
        stale->getDefaultOptions();
      },
      testing::ExitedWithCode(3), recordPattern(0x52001, "HDLR", "src/MEMMNGT/sources/memmngt", 175));
  unsigned long next = 0;
  ASSERT_EQ(Status_OK, AllocatorHandler::registerAlloc(parent, next));
  // The new id differs from the stale 0x00010000, so a handle kept from the old registration does
  // not reach the new one.
  EXPECT_EQ(0x00030000u, next);
  EXPECT_EQ(Status_OK, AllocatorHandler::destroy(parent));
}

}  // namespace
