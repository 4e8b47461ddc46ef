// The database's allocator on the memory manager: the pools behind the
// attribute and table objects, their group bound as "DMMP", and what the
// first engine open fixes for the rest of the process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datamngt/core/Allocator.h"
#include "datamngt/core/Attribute.h"
#include "datamngt/core/FileTable.h"
#include "db_test_support.h"
#include "memory/memmngt/allocatorctrl.h"
#include "memory/memmngt/allocatorpool.h"
#include "memory/memmngt/nameserver.h"
#include "memory/memmngt/tracedebug.h"
#include "platform/trace/OstreamSinks.h"
#include "platform/trace/dbg_dispatch.h"

namespace {

using MemMngt::AllocatorCtrl;

class DatabaseAllocator : public ::testing::Test {
 protected:
  // The memory commands are linked only once the memory manager's debug
  // centre is initialised, which a run never does.
  static void SetUpTestSuite() { MemMngt::TraceDebug::init(0); }
  void SetUp() override { dbt::captureReports(); }
  void TearDown() override { dbt::stopCapture(); }
  static CAllocator& allocator() { return *CAllocator::getInstance(); }
  static MemMngt::AllocatorPool* poolOf(AllocatorCtrl* ctrl) { return ctrl->getAllocator(0)->narrowPool(); }
  // The command's text on the caller's stream (a string stream made
  // current), then what the console printed.
  static std::string console(std::string line) {
    std::vector<char> buffer(1 << 16);
    StringStream caught(buffer.data(), buffer.size());
    Ostream* before = Ostream::getStream(0);
    Ostream::setStream(&caught, 0);
    dbt::clearConsole();
    dbg_input(&line[0], nullptr);
    if (Ostream::getStream(0) == &caught) Ostream::setStream(before, 0);
    return std::string(caught.text()) + dbt::console();
  }
  dbt::TempDir dir;
  dbt::Engine engine{dir.path()};
};

TEST_F(DatabaseAllocator, GroupOfBothPoolsIsBoundAsDmmp) {
  MemMngt::Allocator_ifc* named = nullptr;
  ASSERT_EQ(MemMngt::Status_OK, MemMngt::AllocatorNaming::getInstance()->find("DMMP", named));
  ASSERT_NE(named, nullptr);
  AllocatorCtrl* group = named->getController();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->getLockType(), MemMngt::LockType_Sem);
  EXPECT_EQ(group->getAllocator(0), poolOf(allocator().getAttributePool()));
  EXPECT_EQ(group->getAllocator(1), poolOf(allocator().getFileTablePool()));
  EXPECT_EQ(group->getAllocator(2), nullptr);
  EXPECT_EQ(allocator().getAttributePool()->getLockType(), MemMngt::LockType_None);
  EXPECT_EQ(allocator().getFileTablePool()->getLockType(), MemMngt::LockType_None);
  EXPECT_EQ(allocator().getTableIndexPool(), nullptr);
}

struct PoolCase {
  const char* name;
  AllocatorCtrl* (CAllocator::*control)() const;
  std::uint32_t blocks;
  std::size_t objectSize;
};

void PrintTo(const PoolCase& c, std::ostream* os) { *os << c.name; }

class PoolOfObjects : public DatabaseAllocator, public ::testing::WithParamInterface<PoolCase> {};

// Every free block, then one more request, which fails without a report of
// the memory manager; a block given back serves the next request.
TEST_P(PoolOfObjects, GivesItsBlocksThenRefuses) {
  const PoolCase& c = GetParam();
  AllocatorCtrl* ctrl = (allocator().*c.control)();
  MemMngt::AllocatorPool* pool = poolOf(ctrl);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->getTotalChunks(ctrl), c.blocks);
  const std::uint32_t inUse = c.blocks - pool->getFreeChunks(ctrl);
  std::vector<void*> taken;
  void* block = nullptr;
  while (ctrl->malloc(c.objectSize, block, 0, 0, nullptr) == MemMngt::Status_OK) taken.push_back(block);
  EXPECT_EQ(taken.size() + inUse, c.blocks);
  EXPECT_EQ(ctrl->malloc(c.objectSize, block, 0, 0, nullptr), MemMngt::Status_Empty);
  EXPECT_EQ(block, nullptr);
  EXPECT_TRUE(dbt::reports().empty());
  void* const returned = taken[taken.size() / 2];
  EXPECT_EQ(ctrl->free(returned, 0, nullptr), MemMngt::Status_OK);
  EXPECT_EQ(ctrl->malloc(c.objectSize, block, 0, 0, nullptr), MemMngt::Status_OK);
  EXPECT_EQ(block, returned);
  for (void* b : taken) EXPECT_EQ(ctrl->free(b, 0, nullptr), MemMngt::Status_OK);
  EXPECT_EQ(pool->getFreeChunks(ctrl) + inUse, c.blocks);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, PoolOfObjects,
    ::testing::Values(PoolCase{"Attributes", &CAllocator::getAttributePool, 6000, sizeof(CAttribute)},
                      PoolCase{"Tables", &CAllocator::getFileTablePool, 800, sizeof(CFileTable)}),
    [](const ::testing::TestParamInfo<PoolCase>& info) { return std::string(info.param.name); });

TEST_F(DatabaseAllocator, LaterInitChangesNothing) {
  AllocatorCtrl* attributes = allocator().getAttributePool();
  AllocatorCtrl* tables = allocator().getFileTablePool();
  T_InitValues values = dbt::engineValues(dir.path());
  values.MaxNbrFields = 10;
  values.MaxNbrTables = 20;
  allocator().init(values);
  dbt::Engine second(dir.path());
  EXPECT_EQ(allocator().getAttributePool(), attributes);
  EXPECT_EQ(allocator().getFileTablePool(), tables);
  EXPECT_EQ(poolOf(attributes)->getTotalChunks(attributes), 6000u);
  EXPECT_EQ(poolOf(tables)->getTotalChunks(tables), 800u);
}

// The memory command's dump of "DMMP": the group control, the group and
// both pools with their free counts, which follow what is in use.
TEST_F(DatabaseAllocator, MemoryCommandShowsTheGroupAndBothPools) {
  AllocatorCtrl* tables = allocator().getFileTablePool();
  const std::uint32_t freeBefore = poolOf(tables)->getFreeChunks(tables);
  std::vector<CFileTable*> taken;
  for (int i = 0; i < 3; ++i) taken.push_back(new CFileTable(&engine.controller(), true));
  const std::string text = console("memm difc DMMP");
  for (CFileTable* t : taken) delete t;
  EXPECT_EQ(text.find("AllocatorCtrl 0x"), 0u) << text;
  EXPECT_NE(text.find("LockType   = LockType_Sem"), std::string::npos) << text;
  const std::size_t first = text.find("AllocatorPool 0x");
  ASSERT_NE(first, std::string::npos) << text;
  const std::size_t second = text.find("AllocatorPool 0x", first + 1);
  ASSERT_NE(second, std::string::npos) << text;
  EXPECT_NE(text.find("#max        6000", first), std::string::npos) << text;
  EXPECT_NE(text.find("#max        800", second), std::string::npos) << text;
  EXPECT_NE(text.find("#elem       " + std::to_string(freeBefore - 3), second), std::string::npos) << text;
}

}  // namespace
