// What needs the node: XAPI memory (the caller's C_StringList) for the
// writer's explicit list and the "utar" commands, and the executive's
// semaphores for the class-level allocators, whose lock is a semaphore.
// Runs inside the node with XAPI started; error reports are captured.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "memory/memmngt/allocatorpool.h"
#include "memory/memmngt/factory.h"
#include "memory/memmngt/lock.h"
#include "memory/memmngt/memmngt_block.h"
#include "migrator/MigrOutput.h"
#include "migrator/tarCmd.h"
#include "migrator/tarCtxt.h"
#include "migrator/tarUntarCtxt.h"
#include "platform/common/dbg_link.h"
#include "platform/common/dbg_output.h"
#include "platform/common/err_service.h"
#include "platform/nodecls/string_list.h"
#include "platform/trace/dbg_dispatch.h"
#include "unit/migrator/tar_test_support.h"
#include "unit/platform/xapi/xapi_test_support.h"

namespace {

using tt::makeDirs;
using tt::writeFile;

// Lists the entry names of a tar image by walking its 512-byte headers. A name is taken as the
// first 100 bytes up to a NUL, and the 12-byte octal size sits at offset 124. A type flag of '5'
// at offset 156 marks a directory, which has no data blocks. For a 3-byte file, (3 + 511) / 512 *
// 512 = 512, so the next header is 1024 bytes on. The walk stops when a zero byte at offset 100
// shows an end record, or when fewer than 512 bytes remain.
std::vector<std::string> names(const std::string& archive) {
  std::vector<std::string> out;
  for (std::size_t pos = 0; pos + 512 <= archive.size() && archive[pos + 100] != '\0';) {
    const char* h = archive.data() + pos;
    out.emplace_back(h, strnlen(h, 100));
    long size = std::strtol(std::string(h + 124, 12).c_str(), nullptr, 8);
    pos += 512 + (h[156] == '5' ? 0 : (size + 511) / 512 * 512);
  }
  return out;
}

std::string printed;
// Stands in for the debug printer and appends every formatted message to printed. A message longer
// than 511 characters is cut short in text, but the untruncated length from vsnprintf is still
// returned.
int capture(const char* format, va_list args) {
  char text[512];
  int n = std::vsnprintf(text, sizeof text, format, args);
  printed += text;
  return n;
}

class TarNode : public tt::TarTest {
 protected:
  void SetUp() override {
    tt::TarTest::SetUp();
    // Every file's content is its own path, so a later test can tell where an extracted file came
    // from, for example X/b/z reading "T/b/z".
    for (const char* d : {"T/a/c", "T/b"}) makeDirs(d);
    for (const char* f : {"T/f", "T/g", "T/a/x", "T/a/c/y", "T/b/z"}) writeFile(f, f);
  }
};

TEST_F(TarNode, ExplicitListArchivesListedEntriesOnly) {
  C_StringList list;
  for (const char* e : {"g", "./a/", "nothing", "f"}) list.add(e);
  {
    C_tarCtxt ctxt("T", list);
    ASSERT_EQ(0, ctxt.tarDirect("l.tar"));
  }
  // The listed directory comes out with its whole subtree before the listed files, and the files
  // keep their list order. The missing entry is only warned about.
  std::vector<std::string> expected = {"a/", "a/x", "a/c/", "a/c/y", "g", "f"};
  EXPECT_EQ(expected, names(tt::readFile("l.tar")));
  EXPECT_NE(std::string::npos, trace().find("WARNING - C_tarCtxt::processList : File T/nothing does not exist"));
  // tarDirect walks the caller's list, so this checks that the walk left it positioned at its
  // first entry again.
  EXPECT_STREQ("g", list.getNext()) << "the caller's list is rewound";
}

TEST_F(TarNode, ExplicitListOfFilesOnly) {
  C_StringList list;
  list.add("b/z");
  list.add("f");
  C_tarCtxt ctxt("T", list);
  ASSERT_EQ(0, ctxt.tarDirect("l.tar"));
  std::vector<std::string> expected = {"b/z", "f"};
  EXPECT_EQ(expected, names(tt::readFile("l.tar")));
}

TEST_F(TarNode, ExplicitListWithNothingThatExistsTakesTheWholeBase) {
  C_StringList list;
  list.add("nothing");
  C_tarCtxt ctxt("T", list);
  ASSERT_EQ(0, ctxt.tarDirect("l.tar"));
  // If no listed entry exists, the result matches a full archive of the base T.
  EXPECT_EQ(names(archiveOf("T")), names(tt::readFile("l.tar")));
}

TEST_F(TarNode, UtarCommandsPackAndUnpack) {
  // tarUntarCmd reports its outcome through the debug printer, so the printer is swapped for
  // capture until every command has run.
  dbg_vprintf_type old = dbg_set_vprintf(capture);
  printed.clear();
  // The command lines are writable arrays because tarUntarCmd takes a non-const char*. The index 2
  // is passed along with each line.
  char tarLine[] = "utar tar c.tar T b f";
  int index = 2;
  EXPECT_NE(0u, tarUntarCmd(tarLine, &index, const_cast<char*>("tar")));
  char untarLine[] = "utar untar c.tar X";
  index = 2;
  EXPECT_NE(0u, tarUntarCmd(untarLine, &index, const_cast<char*>("untar")));
  char other[] = "utar list";
  index = 2;
  // An unknown subcommand returns 0, while tar and untar return a nonzero value.
  EXPECT_EQ(0u, tarUntarCmd(other, &index, const_cast<char*>("list")));
  dbg_set_vprintf(old);

  EXPECT_EQ("T/b/z", tt::readFile("X/b/z"));
  EXPECT_EQ("T/f", tt::readFile("X/f"));
  // Only b and f were named in the tar command, so nothing under a is extracted.
  EXPECT_FALSE(tt::exists("X/a"));
  EXPECT_NE(std::string::npos, printed.find("Result of tar operation = 0"));
  EXPECT_NE(std::string::npos, printed.find("Result of untar operation = 0"));
}

// Lists the three class-level allocator setters, so TearDown can reset them all. The
// descriptor-table case indexes this array in step with its pools array.
void (*const setAllocators[])(MemMngt::Allocator*) = {&C_tarCtxt::setAllocator, &C_untarCtxt::setAllocator,
                                                      &TarUntarCtxtHdlr::setAllocator};

// What the tool's start-up makes before anything could call tarUntarInit:
// the semaphore spares the classes' lock draws on, and the debug hook table.
void startServicesOnce() {
  // spareStore is static because the semaphore spares drawn from it must outlive this call. The
  // flag keeps the initialisation to one run per process, and initFull is skipped when a semaphore
  // factory already exists.
  static MemMngt::BlockAllocator spareStore(4096, 64);
  static bool started = false;
  if (started) return;
  started = true;
  if (MemMngt::SemaphoreFactory::_protect == 0) {
    ASSERT_EQ(MemMngt::Status_OK, MemMngt::Init::initFull(spareStore, 8));
  }
  ASSERT_EQ(0u, dbg_init(10, print_std_out));
}

// Storage for the class-level allocators: pools over one host block, taken
// away again after each case.
class TarNodeAlloc : public tt::TarTest {
 protected:
  void SetUp() override {
    tt::TarTest::SetUp();
    startServicesOnce();
    // Any reports raised while the services started are dropped, so each case sees only its own.
    xt::clearReports();
  }
  void TearDown() override {
    // The setters are reset before their pools are destroyed, so no class is left holding a pool
    // that no longer exists.
    for (auto set : setAllocators) set(nullptr);
    for (MemMngt::AllocatorPool* p : pools_) MemMngt::Factory::destroyAllocator(parent_, p, nullptr);
    tt::TarTest::TearDown();
  }
  // A pool of count chunks of size bytes that never grows.
  MemMngt::AllocatorPool* pool(std::size_t size, unsigned long count) {
    MemMngt::AllocatorPool* p = MemMngt::Factory::createPool(parent_, MemMngt::ChunkType_BC, size, count, 0, 0, nullptr);
    EXPECT_NE(nullptr, p);
    pools_.push_back(p);
    return p;
  }
  static void expectReport(std::uint32_t number, std::uint32_t cls, const char* info) {
    // onlyReport expects exactly one captured report. Clearing it afterwards lets the next
    // reports().empty() check start from nothing.
    xt::Report report = xt::onlyReport();
    EXPECT_EQ(number, report.number);
    EXPECT_EQ(cls, report.cls);
    EXPECT_EQ(info, report.info);
    xt::clearReports();
  }

  // Every pool is carved from this block, which is why contains() can show that a context lives in
  // installed storage.
  MemMngt::BlockAllocator parent_{256 * 1024, 64};
  std::vector<MemMngt::AllocatorPool*> pools_;
};

constexpr std::uint32_t POOL_EMPTY = 0x52000 + MemMngt::Status_Empty;
constexpr std::uint32_t TAR_ERROR = 0x10007;

TEST_F(TarNodeAlloc, ContextsComeFromTheirClassAllocator) {
  // Each pool holds one chunk, so one live context of each kind uses up its pool.
  MemMngt::AllocatorPool* tarPool = pool(sizeof(C_tarCtxt), 1);
  MemMngt::AllocatorPool* untarPool = pool(sizeof(C_untarCtxt), 1);
  // With no allocator installed, new yields null without raising a report, as the empty check
  // below confirms.
  EXPECT_EQ(nullptr, new C_tarCtxt("T")) << "no storage installed yet";
  C_tarCtxt::setAllocator(tarPool);
  C_untarCtxt::setAllocator(untarPool);
  C_tarCtxt* tarCtxt = new C_tarCtxt("T");
  C_untarCtxt* untarCtxt = new C_untarCtxt("B");
  ASSERT_NE(nullptr, tarCtxt);
  ASSERT_NE(nullptr, untarCtxt);
  EXPECT_TRUE(parent_.contains(tarCtxt) && parent_.contains(untarCtxt));
  EXPECT_EQ(0u, tarPool->getFreeChunks(nullptr));
  EXPECT_EQ(0u, untarPool->getFreeChunks(nullptr));
  EXPECT_TRUE(xt::reports().empty());

  // Exhausted storage gives null and a notice; the run goes on.
  EXPECT_EQ(nullptr, new C_tarCtxt("T"));
  expectReport(POOL_EMPTY, ERR_CLASS_NOTIFY_ONLY, "");

  delete tarCtxt;
  // finishUntar is called before delete; tar_ops shows that destroying an unfinished reader aborts
  // the process.
  untarCtxt->finishUntar();
  delete untarCtxt;
  EXPECT_EQ(1u, tarPool->getFreeChunks(nullptr));
  EXPECT_EQ(1u, untarPool->getFreeChunks(nullptr));
  EXPECT_TRUE(xt::reports().empty());
}

TEST_F(TarNodeAlloc, DescriptorTableHoldsTenContexts) {
  // There are five tar chunks, five untar chunks and one chunk for the table itself.
  MemMngt::AllocatorPool* pools[] = {pool(sizeof(C_tarCtxt), 5), pool(sizeof(C_untarCtxt), 5),
                                     pool(sizeof(TarUntarCtxtHdlr), 1)};
  for (int i = 0; i < 3; ++i) setAllocators[i](pools[i]);
  TarUntarCtxtHdlr* table = new TarUntarCtxtHdlr;
  ASSERT_NE(nullptr, table);
  void* ctxt = nullptr;
  // Kind i % 2 alternates tar (0) and untar (1). The returned slot index, 0 to 9, serves as the
  // virtual descriptor.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(i, table->getFreeCtxt(i % 2, ctxt));
  EXPECT_EQ(-1, table->getFreeCtxt(0, ctxt)) << "no slot left";
  EXPECT_EQ(nullptr, ctxt);
  // Kind 2 is rejected even before the table is full.
  EXPECT_EQ(-1, table->getFreeCtxt(2, ctxt));

  // The return value is the context kind: descriptor 4 was taken with kind 0 and descriptor 5 with
  // kind 1.
  EXPECT_EQ(0, table->virtFdToCtxt(4, ctxt));
  EXPECT_TRUE(parent_.contains(ctxt));
  EXPECT_EQ(1, table->virtFdToCtxt(5, ctxt));
  for (int fd : {-1, 10}) EXPECT_EQ(-1, table->virtFdToCtxt(fd, ctxt)) << fd;

  EXPECT_EQ(0, table->releaseCtxt(5));
  EXPECT_EQ(-1, table->virtFdToCtxt(5, ctxt));
  EXPECT_EQ(-1, table->releaseCtxt(5));
  EXPECT_TRUE(xt::reports().empty());
  // Descriptors 0, 2, 4, 6 and 8 still hold all five tar chunks. Releasing descriptor 5 freed only
  // an untar chunk, so slot 5 is free but no tar context can be made.
  EXPECT_EQ(-1, table->getFreeCtxt(0, ctxt)) << "a free slot, but the tar pool is exhausted";
  EXPECT_EQ(nullptr, ctxt);
  expectReport(POOL_EMPTY, ERR_CLASS_NOTIFY_ONLY, "");
  // The freed slot 5 is reused for an untar context, which the one returned untar chunk can back.
  EXPECT_EQ(5, table->getFreeCtxt(1, ctxt));
  EXPECT_EQ(1, table->virtFdToCtxt(5, ctxt));
  // Releasing all ten descriptors gives every chunk back to its pool, five per kind.
  for (int fd = 0; fd < 10; ++fd) EXPECT_EQ(0, table->releaseCtxt(fd));
  EXPECT_EQ(5u, pools[0]->getFreeChunks(nullptr));
  EXPECT_EQ(5u, pools[1]->getFreeChunks(nullptr));

  // Reported as a non-recoverable error; here the report is only captured.
  delete table;
  expectReport(TAR_ERROR, ERR_CLASS_NON_RECOV, "Deleted an instance of TarUntarCtxtHdlr!!!");
  EXPECT_EQ(1u, pools[2]->getFreeChunks(nullptr));
}

TEST_F(TarNodeAlloc, InitLinksUtarAndCreatesTheTable) {
  // With no allocator for the table, tarUntarInit leaves the handler null and raises a
  // non-recoverable report, which is only captured here.
  tarUntarInit();
  EXPECT_EQ(nullptr, tarUntarCtxtHdlr());
  expectReport(TAR_ERROR, ERR_CLASS_NON_RECOV, "Cannot create an instance of TarUntarCtxtHdlr!!");

  // Once a table chunk exists, init creates the table and links the "utar" debug command to
  // tarUntarCmd.
  TarUntarCtxtHdlr::setAllocator(pool(sizeof(TarUntarCtxtHdlr), 1));
  tarUntarInit();
  ASSERT_NE(nullptr, tarUntarCtxtHdlr());
  EXPECT_TRUE(xt::reports().empty());
  const s_cmd* link = dbg_find_link("utar");
  ASSERT_NE(nullptr, link);
  EXPECT_EQ(&tarUntarCmd, link->cmd_proc);
  void* ctxt = nullptr;
  // TearDown of the earlier cases reset the context allocators, so the request fails without a
  // report.
  EXPECT_EQ(-1, tarUntarCtxtHdlr()->getFreeCtxt(0, ctxt)) << "no storage for the contexts";
  EXPECT_TRUE(xt::reports().empty());

  // After the table is deleted, the accessor returns null. The deletion report is cleared without
  // being checked.
  delete tarUntarCtxtHdlr();
  EXPECT_EQ(nullptr, tarUntarCtxtHdlr());
  xt::clearReports();
}

}  // namespace
