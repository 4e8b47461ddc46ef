// The copy-out of the memory manager's reset-safe data. The tool never
// builds the ordinary reset-safe memory ("MMM1" and on); the cases that need
// it build it in a child, so the set-up's names stay as the start-up left them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "memory/memmngt/allocatorctrl.h"
#include "memory/memmngt/allocatorpool.h"
#include "memory/memmngt/factory.h"
#include "memory/memmngt/memmngt_layout.h"
#include "memory/prozone/prozone.h"
#include "memory/prozone/prozone_manager.h"
#include "memory/prozone/prozone_tempdata.h"
#include "memory/setup/memory_setup.h"
#include "memory/setup/prozone_copyout.h"

namespace {

using namespace MemMngt;

// The set-up's names as the start-up left them: other tests of the process
// build set-up steps of their own, so this is seen in a process of its own
// (the threadsafe style runs the program again for the statement), whose
// status says whether every check held.
void nothingWithoutTheResetSafeAreas() {
  std::uint32_t size = 0;
  void* area = nullptr;
  ASSERT_NE(0u, prozone_get_info(prozone_make_id("MMM1"), &size, &area));
  ProzoneCopyOut copy("DHCPrelayRefArea", 8, 16);
  EXPECT_EQ(0, copy.extractDataFromMemmngt());
  EXPECT_EQ(nullptr, copy.getDataAddress());
  EXPECT_EQ(0, ProzoneManager().copyOutDHCPandVMACdataFromResetSafeMemory());
  EXPECT_EQ(0u, TempProzoneDataListHandler().count());
  std::exit(::testing::Test::HasFailure() ? 1 : 0);
}

TEST(CopyOut, WithoutTheResetSafeAreasThereIsNothing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(nothingWithoutTheResetSafeAreas(), ::testing::ExitedWithCode(0), "");
}

// In the child: a failed check ends it with status 1 and the check's text.
#define CHILD_CHECK(condition)                                 \
  do {                                                         \
    if (!(condition)) {                                        \
      std::fprintf(stderr, "failed: %s\n", #condition);        \
      std::exit(1);                                            \
    }                                                          \
  } while (0)

constexpr std::size_t W = sizeof(kword);

void* take(std::size_t size) {
  void* p = nullptr;
  CHILD_CHECK(sysRS->malloc(size, p, 0, 0, nullptr) == Status_OK);
  return p;
}

// A named buffer of h bytes whose words 1 and 2 hold an allocator object and a data block.
unsigned char* namedBuffer(NameServer* ns, const char* name, const void* allocator, const void* data) {
  auto* buffer = static_cast<unsigned char*>(take(3 * W));
  std::memset(buffer, 0x42, 3 * W);
  std::memcpy(buffer + W, &allocator, W);
  std::memcpy(buffer + 2 * W, &data, W);
  CHILD_CHECK(ns->bind(name, buffer, 0) == Status_OK);
  return buffer;
}

void copyOutOfTheResetSafeMemory() {
  initMemoryMngtRS(1);
  NameServer* ns = ProzoneCopyOutMemMngtProxy::getRSMemoryManagementNameServer(rsMemory);
  CHILD_CHECK(ns != nullptr);
  void* first = nullptr;
  CHILD_CHECK(ns->find("_rsAlloc", first) == Status_OK);
  void* heapObject = getObjectPtr(alignUpA(first));

  // A buffer and a data block of the area's heap.
  auto* data = static_cast<unsigned char*>(take(40));
  for (int i = 0; i < 40; ++i) data[i] = static_cast<unsigned char>(i);
  unsigned char* buffer = namedBuffer(ns, "DHCPrelayRefArea", heapObject, data);
  std::size_t h = 0;
  std::size_t d = 0;
  CHILD_CHECK(sysRS->getSize(buffer, h, 0) == Status_OK && h >= 3 * W);
  CHILD_CHECK(sysRS->getSize(data, d, 0) == Status_OK && d >= 40);

  // A pool of 8-byte chunks, and an allocator word outside the zone.
  AllocatorPool* pool = Factory::createPool(*sysRS, ChunkType_BC, 8, 4, 0, 0, nullptr);
  CHILD_CHECK(pool != nullptr);
  AllocatorCtrl poolCtrl(pool, LockType_None);
  void* chunk = nullptr;
  CHILD_CHECK(poolCtrl.malloc(8, chunk, 0, 0, nullptr) == Status_OK);
  namedBuffer(ns, "vMACRefArea", pool, chunk);
  std::vector<unsigned char> host(64);
  namedBuffer(ns, "DhcpIwlAlgRefArea", host.data(), data);

  ProzoneCopyOutMemMngtProxy small("vMACRefArea", W, 2 * W);
  std::uint32_t length = 99;
  CHILD_CHECK(small.isValid() && small.getDataLength(length) == 1 && length == 0);
  ProzoneCopyOutMemMngtProxy outside("DhcpIwlAlgRefArea", W, 2 * W);
  CHILD_CHECK(outside.isValid() && outside.getDataLength(length) == 0);
  CHILD_CHECK(ProzoneCopyOut("DhcpIwlAlgRefArea", W, 2 * W).extractDataFromMemmngt() == 0);

  CHILD_CHECK(ProzoneManager().copyOutDHCPandVMACdataFromResetSafeMemory() == 1);
  TempProzoneDataListHandler list;
  CHILD_CHECK(list.count() == 1);
  TempProzoneDataListElement* e = list.findClientInList(prozone_make_id("DHCS"));
  CHILD_CHECK(e != nullptr);
  const auto* copy = static_cast<const unsigned char*>(e->getTempDataPtr()->getMemPtr());
  CHILD_CHECK(e->getTempDataPtr()->getSize() == 4 + h + d);
  std::uint32_t header = 0;
  std::memcpy(&header, copy, 4);
  CHILD_CHECK(header == h);
  CHILD_CHECK(std::memcmp(copy + 4, buffer, h) == 0);
  CHILD_CHECK(std::memcmp(copy + 4 + h, data, d) == 0);
  list.cleanUp();
  std::exit(0);
}

TEST(CopyOut, NamedBufferAndItsDataBlockAreQueuedForTheirClient) {
  EXPECT_EXIT(copyOutOfTheResetSafeMemory(), testing::ExitedWithCode(0), "");
}

}  // namespace
