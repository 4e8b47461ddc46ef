// The "memm" debug commands on the node as the tool starts it, after the
// memory manager's debug centre is initialised: their text is caught by a
// string stream made the caller's current stream (and the debug console for
// the lines printed there).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "memory/memmngt/allocatorctrl.h"
#include "memory/memmngt/allocatordynamic.h"
#include "memory/memmngt/allocatormulti.h"
#include "memory/memmngt/allocatorpool.h"
#include "memory/memmngt/factory.h"
#include "memory/memmngt/memmngt_layout.h"
#include "memory/memmngt/nameserver.h"
#include "memory/memmngt/tracedebug.h"
#include "memory/setup/memory_setup.h"
#include "platform/trace/OstreamSinks.h"
#include "platform/xapi/xapi_memory.h"
#include "platform/xapi/xapi_task.h"
#include "platform/trace/dbg_dispatch.h"
#include "unit/memory/setup/setup_test_support.h"

namespace {

using MemMngt::TraceDebug;

// The console line's text on the caller's stream (a string stream made
// current), then what the console printed.
std::string run(const std::string& line) {
  // The caught text gets 128 KiB, enough for long listings such as free_mem.
  std::vector<char> buffer(1 << 17);
  StringStream caught(buffer.data(), buffer.size());
  Ostream* before = Ostream::getStream(0);
  Ostream::setStream(&caught, 0);
  // The console is cleared first, so only this command's console lines are appended to the result.
  setup_test::clearConsole();
  std::vector<char> text(line.begin(), line.end());
  // dbg_input takes a writable, NUL-terminated line, hence the copy.
  text.push_back('\0');
  dbg_input(text.data(), nullptr);
  // The previous stream is put back only while the caught stream is still current. If the command
  // changed the current stream, its choice stands.
  if (Ostream::getStream(0) == &caught) Ostream::setStream(before, 0);
  return std::string(caught.text()) + setup_test::console();
}

// A faulty user's words where nothing was handed out: written as the
// allocator writes, past the sanitizer's marks, for the node's own check to find.
void lateWrite(void* at, std::uint32_t value, std::size_t words = 1) {
  // Writes one 32-bit word every 4 bytes through store32. For example, words=3 covers 12 bytes.
  for (std::size_t i = 0; i < words; ++i) MemMngt::store32(static_cast<unsigned char*>(at) + 4 * i, value);
}

unsigned long hexAfter(const std::string& text, const std::string& mark, std::size_t from = 0) {
  const std::size_t at = text.find(mark, from);
  // Parses the hex digits after the first occurrence of mark at or after from, stopping at the
  // first non-hex character, and gives 0 when mark is absent. For example, "x : 0x1f\n" with mark
  // "0x" gives 31.
  return at == std::string::npos ? 0 : std::stoul(text.substr(at + mark.size()), nullptr, 16);
}

std::string hexOf(const void* p) {
  char text[32];
  // Formats the address as 0x plus lowercase hex, the form in which the tool's commands take
  // addresses.
  std::snprintf(text, sizeof text, "0x%lx", reinterpret_cast<unsigned long>(p));
  return text;
}

class Memm : public testing::Test {
 protected:
  // The root task becomes known to XAPI and so gets a stream of its own.
  static void SetUpTestSuite() {
    T_logical_task_id task = {0, 0};
    xt_ident_logical(nullptr, 0, &task);
    // The debug centre is initialised once for the whole suite, after the task is identified.
    TraceDebug::init(0);
  }
  void TearDown() override {
    // Every query slot is reset after each test, so a query defined in one test never reaches the
    // next.
    for (MemMngt::MemoryQuery& q : TraceDebug::query) q = MemMngt::MemoryQuery{};
  }
};

TEST_F(Memm, DisplayModesToggleSetAndList) {
  // disp_mode with a mode and no on/off toggles the flag, 0 to 1 and back. "on" sets it outright.
  // All of these print nothing.
  TraceDebug::usedChunks = 0;
  EXPECT_EQ("", run("memm disp_mode used"));
  EXPECT_EQ(1, TraceDebug::usedChunks);
  EXPECT_EQ("", run("memm disp_mode used"));
  EXPECT_EQ(0, TraceDebug::usedChunks);
  EXPECT_EQ("", run("memm disp_mode used on"));
  EXPECT_EQ(1, TraceDebug::usedChunks);
  const std::string list = run("memm disp_mode");
  for (const char* label : {"show brief    (brief)  : 1", "show detail   (detail) : 0", "memory Blocks (blocks) : 0",
                            "used Chunks   (used)   : 1", "free Chunks   (free)   : 0", "chunk Owner   (owner)  : 0",
                            "owner Count   (count)  : 0", "marking used  (mark)   : 0"}) {
    EXPECT_NE(std::string::npos, list.find(label)) << label;
  }
  // An unknown mode is refused. A bad on/off word prints the usage, and the flag stays 1.
  EXPECT_EQ("invalid argument.\n\r", run("memm disp_mode xyz"));
  EXPECT_EQ("memm disp_mode <mod> [on|off]\n\r", run("memm disp_mode used maybe"));
  EXPECT_EQ(1, TraceDebug::usedChunks);
  TraceDebug::usedChunks = 0;
}

TEST_F(Memm, ValueQueriesAreDefinedListedAndRefused) {
  // dm defines query 0 with two matches, each given as offset,size,bytes. For example,
  // 4,4,0x1,0x2,0x3,0x4 becomes offset 4, size 4, bytes 01 02 03 04, and 16,2,4,5 becomes bytes 4
  // and 5 without the 0x.
  EXPECT_EQ("", run("memm dm 4,4,0x1,0x2,0x3,0x4 16,2,4,5"));
  const MemMngt::MemoryQuery& q = TraceDebug::query[0];
  ASSERT_EQ(2, q.matches);
  EXPECT_EQ(4, q.match[0].offset);
  EXPECT_EQ(4, q.match[0].size);
  EXPECT_EQ(0, std::memcmp(q.match[0].string, "\x1\x2\x3\x4", 4));
  EXPECT_EQ(16, q.match[1].offset);
  EXPECT_EQ(2, q.match[1].size);
  EXPECT_EQ(0, std::memcmp(q.match[1].string, "\x4\x5", 2));
  // lm lists query 0: its id, a header row, then one row per match with offset, size and bytes.
  EXPECT_EQ("  0 :\tOffset\tSize\tValue\n\r\t   4\t 4\t 1 2 3 4\n\r\t  16\t 2\t 4 5\n\r", run("memm lm"));

  // Only one byte is given for size 2, so the format is refused, and slot 1 stays empty.
  const std::string refused = run("memm dm 4,2,0x1");
  EXPECT_EQ(0u, refused.find("Incorrect format for match ")) << refused;
  EXPECT_EQ(0, TraceDebug::query[1].matches);
  // Refused arguments: the query is freed again and the result is 0.
  struct Refusal {
    const char* line;
    const char* text;
  };
  // Size 9 is above the limit, six matches are too many for one query, and no argument at all is
  // refused. Each case leaves slot 1 empty.
  for (const Refusal& r : {Refusal{"memm dm 0,9,1,2,3,4,5,6,7,8,9", "Match size of match to much1 max 9\n\r"},
                           Refusal{"memm dm 0,1,1 0,1,1 0,1,1 0,1,1 0,1,1 0,1,1", "Too much matches for one query 5\n\r"},
                           Refusal{"memm dm", "Need at least one argument\n\r"}}) {
    EXPECT_EQ(r.text, run(r.line)) << r.line;
    EXPECT_EQ(0, TraceDebug::query[1].matches) << r.line;
  }
  // Id 12 is not accepted and "x" is not a number. "cm *" clears every query, so query 0's matches
  // drop to 0.
  EXPECT_EQ("Invalid query id 12\n\r", run("memm fvm sysHeap 12"));
  EXPECT_EQ("Invalid query id x\n\r", run("memm cm x"));
  EXPECT_EQ("", run("memm cm *"));
  EXPECT_EQ(0, TraceDebug::query[0].matches);
}

TEST_F(Memm, ValueMatchFindsAChunkAndStaysInsideItsData) {
  void* buffer = nullptr;
  ASSERT_EQ(MemMngt::Status_OK, sysHeap->malloc(32, buffer, 0, 0, nullptr));
  // The bytes written at data offset 4 equal query 0's match, so fvm over sysHeap reports it.
  std::memcpy(static_cast<char*>(buffer) + 4, "\x11\x22\x33\x44", 4);
  EXPECT_EQ("", run("memm dm 4,4,0x11,0x22,0x33,0x44"));
  EXPECT_NE(std::string::npos, run("memm fvm sysHeap 0").find("match 0 found : "));
  // A match reaching far beyond any chunk of the heap is never compared.
  EXPECT_EQ("", run("memm dm 65000,4,0x11,0x22,0x33,0x44"));
  EXPECT_EQ(std::string::npos, run("memm fvm sysHeap 1").find("match 1 found"));
  EXPECT_EQ(MemMngt::Status_OK, sysHeap->free(buffer, 0, nullptr));
}

TEST_F(Memm, MallocChainThenFreeIt) {
  // For each of the three buffers, malloc with count 3 prints a status and an address. The buffers
  // are chained through their first word, and the last one holds null.
  const std::string taken = run("memm malloc sysHeap 16 3");
  std::istringstream lines(taken);
  std::vector<unsigned long> addresses;
  std::string status;
  std::string address;
  while (lines >> status >> address) {
    EXPECT_EQ("0", status);
    addresses.push_back(std::stoul(address, nullptr, 16));
  }
  ASSERT_EQ(3u, addresses.size()) << taken;
  void* next = nullptr;
  std::memcpy(&next, reinterpret_cast<void*>(addresses[0]), sizeof next);
  EXPECT_EQ(addresses[1], reinterpret_cast<unsigned long>(next));
  std::memcpy(&next, reinterpret_cast<void*>(addresses[2]), sizeof next);
  EXPECT_EQ(nullptr, next);
  char line[96];
  // free with the first address and count 3 walks the same chain and prints one status per buffer.
  std::snprintf(line, sizeof line, "memm free sysHeap 0x%lx 3", addresses[0]);
  EXPECT_EQ("0\n\r0\n\r0\n\r", run(line));
  // Released: a second free of the first buffer is refused before the heap sees it.
  EXPECT_EQ("invalid argument.\n\r", run(line));
}

TEST_F(Memm, TypedAddressesOfThingsTheToolDoesNotOwnAreRefused) {
  // Every line here gets the same refusal text.
  for (const char* line : {"memm difc_fmt sysHeap 0x401000", "memm difc 0x1234", "memm dnsifc 0x1234",
                           "memm protectCtxt 0x1234", "memm free sysHeap 0x1234", "memm malloc sysHeap 4",
                           "memm rrsize sysHeapOnly 64 0", "memm close", "memm co 0x1234"}) {
    EXPECT_EQ("invalid argument.\n\r", run(line)) << line;
  }
  // A known interface may be given by its address.
  EXPECT_NE(std::string::npos, run("memm co " + hexOf(sysHeap)).find("Options=0x"));
}

TEST_F(Memm, OptionsShowAndChange) {
  MemMngt::Allocator_ifc* heapOnly = nullptr;
  ASSERT_EQ(MemMngt::Status_OK, MemMngt::AllocatorNaming::getInstance()->find("sysHeapOnly", heapOnly));
  const MemMngt::Options before = heapOnly->getDefaultOptions();
  // co with a value changes the options word from ...020e to ...020f. setDefaultOptions then puts
  // back the low half from before, with the upper half set to all ones.
  EXPECT_EQ("Options=0xffff020e\n\r", run("memm co sysHeapOnly"));
  EXPECT_EQ("", run("memm co sysHeapOnly 0x10001"));
  EXPECT_EQ("Options=0xffff020f\n\r", run("memm co sysHeapOnly"));
  heapOnly->setDefaultOptions(0xFFFF0000u | (before & 0xFFFFu));
  EXPECT_EQ("Options=0xffff020e\n\r", run("memm co sysHeapOnly"));
}

TEST_F(Memm, FreeMemoryOverviewDeltaIsZeroWhenNothingChanged) {
  // The first run sets the baseline. Nothing is allocated in between, so the second run reports a
  // zero delta.
  run("memm free_mem");
  const std::string second = run("memm free_mem");
  EXPECT_EQ(0u, second.find("SystemMemory ")) << second;
  EXPECT_NE(std::string::npos, second.find("Controller 0x"));
  EXPECT_NE(std::string::npos, second.find(" Delta:          0\n\r")) << second;
}

// A test pool of 8 chunks of 32 bytes over the heap, named in the tool.
struct NamedPool {
  // The pool's controller is bound under a test name, so the commands can find it, and the
  // destructor unbinds it. lazy is passed through to createPool.
  explicit NamedPool(bool lazy = false)
      : pool(MemMngt::Factory::createPool(*sysHeap, MemMngt::ChunkType_BC, 32, 8, 0, 0, nullptr, lazy)),
        ctrl(pool, MemMngt::LockType_None) {
    MemMngt::AllocatorNaming::getInstance()->bind("memmTestPool", &ctrl, 0);
  }
  ~NamedPool() { MemMngt::AllocatorNaming::getInstance()->unbind("memmTestPool"); }
  MemMngt::AllocatorPool* pool;
  MemMngt::AllocatorCtrl ctrl;
};

TEST_F(Memm, LateWritesIntoReleasedChunksAreShownAndCorrected) {
  NamedPool named;
  void* buffer = nullptr;
  ASSERT_EQ(MemMngt::Status_OK, named.ctrl.malloc(24, buffer, 0, 0, nullptr));
  ASSERT_EQ(MemMngt::Status_OK, named.ctrl.free(buffer, 0, nullptr));
  // A released chunk that still holds its free pattern gives no output.
  EXPECT_EQ("", run("memm lateWrite memmTestPool 1"));

  // Overwrites the word at data offset 16 of the freed chunk. The run with 1 lists the chunk and
  // that word, and the run with 0 after it finds nothing, so the write was corrected.
  lateWrite(static_cast<char*>(buffer) + 16, 0x12345678);
  const std::string shown = run("memm lateWrite memmTestPool 1");
  EXPECT_EQ(0u, shown.find("chunk 0x")) << shown;
  char expected[96];
  std::snprintf(expected, sizeof expected, "\taddr 0x%lx -> 0x12345678\n\r",
                reinterpret_cast<unsigned long>(buffer) + 16);
  EXPECT_NE(std::string::npos, shown.find(expected)) << shown;
  EXPECT_EQ("", run("memm lateWrite memmTestPool 0"));

  // The heap's released chunks are clean too.
  void* heapBuffer = nullptr;
  ASSERT_EQ(MemMngt::Status_OK, sysHeap->malloc(64, heapBuffer, 0, 0, nullptr));
  ASSERT_EQ(MemMngt::Status_OK, sysHeap->free(heapBuffer, 0, nullptr));
  EXPECT_EQ("", run("memm lateWrite sysHeapOnly 0"));
}

// A lazy pool's never-carved chunks are laid before a walk reads them,
// whatever their memory held.
TEST_F(Memm, NeverCarvedPoolChunksAreNoLateWrite) {
  NamedPool named(true);
  void* buffer = nullptr;
  ASSERT_EQ(MemMngt::Status_OK, named.ctrl.malloc(24, buffer, 0, 0, nullptr));
  // The seven chunks after the first, not laid yet, hold zeros.
  const std::uint32_t chunkSize = MemMngt::Pool::narrow(&named.ctrl, 0).getChunkSize();
  // The chunk starts chunkHeadSize before the data. The seven chunks after it are zeroed as
  // 7*chunkSize/4 words.
  unsigned char* chunk = static_cast<unsigned char*>(buffer) - MemMngt::chunkHeadSize;
  lateWrite(chunk + chunkSize, 0, 7 * chunkSize / 4);
  EXPECT_EQ("", run("memm lateWrite memmTestPool 0"));
  // The last word of the last chunk: free, as the walk laid it.
  EXPECT_EQ(MemMngt::patternFree, MemMngt::load32(chunk + 8 * chunkSize - 4));
  ASSERT_EQ(MemMngt::Status_OK, named.ctrl.free(buffer, 0, nullptr));
  lateWrite(static_cast<char*>(buffer) + 16, 0);
  // Once the chunk is laid and freed, a zero written into it counts as a late write.
  EXPECT_NE(std::string::npos, run("memm lateWrite memmTestPool 1").find(" -> 0x00000000\n\r"));
  EXPECT_EQ("", run("memm lateWrite memmTestPool 0"));
}

// A heap's never-carved memory gets the free pattern late: until then it
// counts as holding it, whatever it held before.
TEST_F(Memm, NeverCarvedHeapMemoryIsNoLateWrite) {
  // The heap area is 32 KiB of zeros, and it is bound under a test name for the commands.
  std::vector<std::uint64_t> area(4096, 0);
  MemMngt::AllocatorDynamic heap(MemMngt::ChunkType_BC, area.data(), area.size() * sizeof area[0]);
  MemMngt::AllocatorCtrl ctrl(&heap, MemMngt::LockType_None);
  ASSERT_EQ(MemMngt::Status_OK, MemMngt::AllocatorNaming::getInstance()->bind("memmTestHeap", &ctrl, 0));
  void* buffer = nullptr;
  ASSERT_EQ(MemMngt::Status_OK, ctrl.malloc(100, buffer, 0, 0, nullptr));
  // The never-carved zeros are not reported. After the free, a zero at data offset 40 is reported
  // and then corrected.
  EXPECT_EQ("", run("memm lateWrite memmTestHeap 0"));
  ASSERT_EQ(MemMngt::Status_OK, ctrl.free(buffer, 0, nullptr));
  lateWrite(static_cast<char*>(buffer) + 40, 0);
  EXPECT_NE(std::string::npos, run("memm lateWrite memmTestHeap 1").find(" -> 0x00000000\n\r"));
  EXPECT_EQ("", run("memm lateWrite memmTestHeap 0"));
  MemMngt::AllocatorNaming::getInstance()->unbind("memmTestHeap");
}

TEST_F(Memm, TrackedControllersAreGroupedByOwner) {
  // trackctrls without a value is refused, and tracking stays off.
  EXPECT_EQ("Invalid argument\n\r", run("memm trackctrls"));
  EXPECT_EQ(0u, TraceDebug::trackControllers);
  EXPECT_EQ("trackControllers = 1\n\r", run("memm trackctrls 1"));
  // Two controllers are made while tracking is on. populatens clears every recorder slot and
  // groups the recorded controllers, in creation order, into a multi named "autoUNKNOWN".
  auto* first = new MemMngt::AllocatorCtrl(nullptr, MemMngt::LockType_None);
  auto* second = new MemMngt::AllocatorCtrl(nullptr, MemMngt::LockType_None);
  run("memm populatens");
  for (MemMngt::Allocator_ifc* slot : TraceDebug::ctrlRecorder) EXPECT_EQ(nullptr, slot);
  MemMngt::Allocator_ifc* group = nullptr;
  ASSERT_EQ(MemMngt::Status_OK, MemMngt::AllocatorNaming::getInstance()->find("autoUNKNOWN", group));
  MemMngt::AllocatorMulti* multi = group->narrowToAllocatorMulti();
  ASSERT_NE(nullptr, multi);
  ASSERT_EQ(2u, multi->getSize());
  EXPECT_EQ(static_cast<void*>(first), multi->getIndex(0));
  EXPECT_EQ(static_cast<void*>(second), multi->getIndex(1));
  // Its members are known interfaces now.
  EXPECT_NE(std::string::npos, run("memm co " + hexOf(second)).find("Options=0x"));
  // Tracking is turned off again, so later controllers are not recorded.
  run("memm trackctrls 0");
}

TEST_F(Memm, SizeRecordingAndItsLimits) {
  // After rrsize enables recording on sysHeapOnly, show_rrsize lists the recorded sizes.
  // free_rrsize discards them, so the next show finds none.
  EXPECT_EQ("", run("memm rrsize sysHeapOnly 64 16"));
  void* buffer = nullptr;
  ASSERT_EQ(MemMngt::Status_OK, sysHeap->malloc(20, buffer, 0, 0, nullptr));
  const std::string shown = run("memm show_rrsize sysHeapOnly 1");
  EXPECT_NE(std::string::npos, shown.find(">       80:")) << shown;
  EXPECT_EQ("", run("memm free_rrsize sysHeapOnly"));
  EXPECT_EQ("no sizeinfo found\n\r", run("memm show_rrsize sysHeapOnly"));
  EXPECT_EQ(MemMngt::Status_OK, sysHeap->free(buffer, 0, nullptr));
}

TEST_F(Memm, OpenRedirectsUntilClose) {
  // open sends output to the file until close. The caught stream stays current but receives none
  // of it, and sa's listing lands in the file. A second close is refused, since nothing is open.
  const std::string file = setup_test::workDirectory() + "/f.txt";
  std::vector<char> buffer(4096);
  StringStream caught(buffer.data(), buffer.size());
  Ostream* before = Ostream::getStream(0);
  Ostream::setStream(&caught, 0);
  for (std::string line : {"memm open " + file, std::string("memm sa"), std::string("memm close")}) {
    line.push_back('\0');
    dbg_input(line.data(), nullptr);
  }
  EXPECT_EQ(&caught, Ostream::getStream(0));
  EXPECT_STREQ("", caught.text());
  Ostream::setStream(before, 0);
  std::ifstream in(file);
  std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(std::string::npos, written.find("sysHeapOnly")) << written;
  EXPECT_EQ("invalid argument.\n\r", run("memm close"));
}

TEST_F(Memm, SearchesFindTheChunksTheyLookFor) {
  void* named = nullptr;
  // A 40-byte semi block is taken through XAPI under "TEST", and fxapi lists it with that name.
  ASSERT_EQ(0u, xm_alloc("TEST", XM_TYPE_SEMI, 40, &named));
  const std::string xapi = run("memm fxapi sysSemiOnly");
  EXPECT_NE(std::string::npos, xapi.find("used by XAPI")) << xapi;
  EXPECT_NE(std::string::npos, xapi.find(" TEST\n\r")) << xapi;

  void* buffer = nullptr;
  ASSERT_EQ(MemMngt::Status_OK, sysHeap->malloc(48, buffer, 0, 0, nullptr));
  const std::string found = run("memm findchunk sysHeap " + hexOf(buffer));
  // findchunk prints the block's address without the 0x.
  EXPECT_NE(std::string::npos, found.find("Block found: " + hexOf(buffer).substr(2) + " ctrl=0x")) << found;
  EXPECT_NE(std::string::npos, run("memm findchunk_sys " + hexOf(buffer)).find("Searching sysHeapOnly\n\r"));
  // Counting with an all-ones mask must find at least one used chunk, because the 48-byte buffer
  // is still held.
  const std::string counted = run("memm size_count sysHeapOnly 0xffffffff");
  EXPECT_NE(std::string::npos, counted.find("used chunks: ")) << counted;
  EXPECT_EQ(std::string::npos, counted.find("used chunks: 0\n\r")) << counted;
  EXPECT_NE(std::string::npos, run("memm difc sysHeap").find("AllocatorDynamic 0x"));
  EXPECT_EQ(MemMngt::Status_OK, sysHeap->free(buffer, 0, nullptr));
}

TEST_F(Memm, MemoryMapApplicationBufferAndHelp) {
  // mmap prints addresses, xb_getbuf prints a non-zero address, help shows the protectCtxt line,
  // and an unknown subcommand prints nothing.
  EXPECT_NE(std::string::npos, run("memm mmap").find("0x"));
  const std::string buffer = run("memm xb_getbuf 100");
  EXPECT_EQ(0u, buffer.find("Application Memory : 0x")) << buffer;
  EXPECT_NE(0ul, hexAfter(buffer, "Application Memory : 0x"));
  const std::string help = run("help memm");
  EXPECT_NE(std::string::npos, help.find("protectCtxt <ptr>                     : print protection context\n\r"));
  EXPECT_EQ("", run("memm nosuchcommand"));
}

}  // namespace
