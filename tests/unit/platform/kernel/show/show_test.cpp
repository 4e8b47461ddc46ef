/*
 * Builds one fixed scene once per suite and then feeds "dbg" console lines through dbg_input,
 * comparing the text the capture sink collected. The scene has two queues, a semaphore, a region
 * and five tasks: four are blocked on a queue receive, a semaphore, an event receive and a delay,
 * and one is left ready. Every expectation names the scene's ids, so SetUpTestSuite must have run
 * first. run clears the capture before each line, so its result holds that one command's output.
 * Tests that change shared state undo it before they end, so later tests see the same scene:
 * suspending TSKE, taking a region segment and spoiling a heap flag.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "exec/exec_show.h"
#include "platform/common/owned_mem.h"
#include "platform/kernel/kernel_show.h"
#include "platform/psos/psos.h"
#include "platform/trace/dbg_dispatch.h"
#include "unit/platform/trace/trace_test_support.h"

namespace {

// Above the test task's own priority of 200, set in SetUpTestSuite, so t_start hands over the
// processor and the task reaches its blocking call before startTask returns.
constexpr std::uint32_t urgent = 250;  // runs at once and blocks
// Below 200, so TSKE never runs while the test task is ready and is always listed as Ready.
constexpr std::uint32_t calm = 10;     // stays ready behind the test

// Objects made once: tasks blocked in each way, a ready one, and the queues
// and semaphore they wait on.
struct Scene {
  // Ids filled by SetUpTestSuite; each stays zero until its create call succeeds.
  std::uint32_t que1 = 0, que2 = 0, sem1 = 0, rgn1 = 0;
  std::uint32_t tska = 0, tskb = 0, tskc = 0, tskd = 0, tske = 0;
  // Memory handed to rn_create for RGN1; the Scene is never freed, so the region's area outlives
  // every test.
  alignas(16) unsigned char rgnArea[4096];
};
// Set once in SetUpTestSuite; the task entries reach the scene through this global because they
// receive only four kword arguments.
Scene* scene = nullptr;

// Blocks on QUE1, which stays empty, with a 50-tick timeout, hence 50 in TSKA's row; the loop
// below keeps the task alive, yielding with zero-tick delays, if the receive ever returns.
void onQueue(kword, kword, kword, kword) {
  kword msg[4];
  q_receive(scene->que1, 0, 50, msg);
  for (;;) tm_wkafter(0);
}
// Timeout 0 waits without limit on SEM1, whose count starts at 0, so TSKB's row shows "forever".
void onSem(kword, kword, kword, kword) {
  sm_p(scene->sem1, 0, 0);
  for (;;) tm_wkafter(0);
}
// Waits for event mask 0x5 with timeout 0; the row prints the mask as 5 and the wait as forever.
void onEvents(kword, kword, kword, kword) {
  std::uint32_t got = 0;
  ev_receive(0x5, 0, 0, &got);
  for (;;) tm_wkafter(0);
}
// A 30-tick delay: TSKD runs it and shows 30 ticks, while TSKE never gets to run it.
void onDelay(kword, kword, kword, kword) {
  tm_wkafter(30);
  for (;;) tm_wkafter(0);
}

// EXPECT rather than ASSERT because gtest's ASSERT macros only work in void functions, so on
// failure the id returned may still be zero.
std::uint32_t startTask(const char* name, std::uint32_t prio, psos_task_entry entry) {
  std::uint32_t tid = 0;
  const kword args[4] = {};
  EXPECT_EQ(0u, t_create(name, prio, 4096, 4096, 0, &tid));
  EXPECT_EQ(0u, t_start(tid, 0, entry, args));
  return tid;
}

// Eight lower-case hex digits with leading zeros, the form ids take after "-#" in every row.
std::string hex8(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", v);
  return text;
}

class Show : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::uint32_t old = 0;
    // 200 is c8 in hex, the priority the ROOT row is checked for.
    ASSERT_EQ(0u, t_setpri(0, 200, &old));
    scene = new Scene;
    ASSERT_EQ(0u, dbg_init(10, tt::captureSink));
    ASSERT_EQ(0u, dbg_show_init());
    ASSERT_EQ(0u, q_create("QUE1", 0, 0, &scene->que1));
    // QUE2 gets one message below, so its row shows a message length of 1 and a limit of 4, and
    // its detail prints the four words.
    ASSERT_EQ(0u, q_create("QUE2", 4, RTEMS_LIMIT, &scene->que2));
    ASSERT_EQ(0u, sm_create("SEM1", 0, 0, &scene->sem1));
    std::uint32_t asiz = 0;
    ASSERT_EQ(0u, rn_create("RGN1", scene->rgnArea, sizeof scene->rgnArea, 64, 0, &scene->rgn1, &asiz));
    const kword msg[4] = {1, 2, 3, 4};
    // Sent before any task starts, so nobody waits on QUE2 and the message stays queued.
    ASSERT_EQ(0u, q_send(scene->que2, msg));
    // Each urgent task runs and blocks before the next is created; TSKE, created last, never runs.
    scene->tska = startTask("TSKA", urgent, onQueue);
    scene->tskb = startTask("TSKB", urgent, onSem);
    scene->tskc = startTask("TSKC", urgent, onEvents);
    scene->tskd = startTask("TSKD", urgent, onDelay);
    scene->tske = startTask("TSKE", calm, onDelay);
  }
  void SetUp() override { tt::clearCaptured(); }
  std::string run(const std::string& line) {
    tt::clearCaptured();
    // dbg_input takes a writable char buffer, so the const line is copied first.
    std::string copy = line;
    dbg_input(&copy[0], nullptr);
    return tt::captured();
  }
  // The prefix that opens a task row, e.g. TSKA with id 0x10002 gives "TSKA-#00010002\t".
  static std::string row(const char* name, std::uint32_t tid) { return std::string(name) + "-#" + hex8(tid) + "\t"; }
};

// The text after a task's "<name>-#<id>\t<pri>\t<mode>\t" prefix, up to the line end.
std::string rowTail(const std::string& text, const std::string& prefix) {
  std::size_t at = text.find(prefix);
  if (at == std::string::npos) return "<no row>";
  at += prefix.size();
  // Steps past two tabs, the priority and mode columns, so the tail starts at the Status column.
  for (int tabs = 0; tabs < 2; ++tabs) at = text.find('\t', at) + 1;
  // The tail keeps its "\n", which is why expected tails end in "\r\n".
  return text.substr(at, text.find('\n', at) + 1 - at);
}

TEST_F(Show, TaskRowsShowHowEachTaskWaits) {
  const std::string out = run("dbg qt");
  EXPECT_EQ(0u, out.find("Name\tTID\tPri\tMode\tStatus\tSusp?\tParameters\t   Ticks\r\n"));
  EXPECT_EQ("Qwait\t \tQ = QUE1\t   50\r\n", rowTail(out, row("TSKA", scene->tska)));
  EXPECT_EQ("Swait\t \tS = SEM1\t   forever\r\n", rowTail(out, row("TSKB", scene->tskb)));
  EXPECT_EQ("Evwait\t \tEVENTS =        5  forever\r\n", rowTail(out, row("TSKC", scene->tskc)));
  EXPECT_EQ("Wkafter\t \t\t\t   30\r\n", rowTail(out, row("TSKD", scene->tskd)));
  EXPECT_EQ("Ready\t \t\t\t   0\r\n", rowTail(out, row("TSKE", scene->tske)));
  Exec_task_info self;
  ASSERT_EQ(RTEMS_SUCCESSFUL, exec_task_info(0, &self));
  const std::string root = row("ROOT", self.id);
  // ROOT's priority column shows c8, the 200 set in SetUpTestSuite.
  EXPECT_NE(std::string::npos, out.find(root + "c8\t"));
  EXPECT_EQ("Running\r\n", rowTail(out, root));
}

TEST_F(Show, SortedTaskRowsFollowTheirCount) {
  const std::string out = run("dbg qt sn");
  char count[32];
  // With "sn" the listing opens with the task count, and each name must be found after the one
  // before it.
  std::snprintf(count, sizeof count, "No of tasks %u\r\n", static_cast<unsigned>(exec_task_count()));
  EXPECT_EQ(0u, out.find(count));
  std::size_t last = 0;
  for (const char* name : {"ROOT", "TSKA", "TSKB", "TSKC", "TSKD", "TSKE"}) {
    std::size_t at = out.find(std::string("\n") + name + "-#");
    ASSERT_NE(std::string::npos, at) << name;
    EXPECT_GT(at, last) << name;
    last = at;
  }
}

TEST_F(Show, WrongWordsGetTheirTexts) {
  EXPECT_EQ("Named Object not found. \r\n", run("dbg qt NOPE"));
  EXPECT_EQ("Named Object not found. \r\n", run("dbg qt TOOLONG"));
  EXPECT_EQ("Wrong syntax\r\n", run("dbg qk foo"));
  EXPECT_EQ("System call not supported\r\n", run("dbg qc"));
  EXPECT_EQ("System call not supported\r\n", run("dbg qc t_delete TSKE"));
  EXPECT_EQ("Named Object not found. \r\n", run("dbg qq NOPE"));
  EXPECT_EQ("", run("dbg qtx"));  // whole words only
  EXPECT_NE(std::string::npos, run("dbg qp").find("Name  PTID    Buff Size #Buffers #Used     DO?  Address\r\nEVTM-#"));
}

TEST_F(Show, QueuesListRowsAndThePool) {
  const std::string out = run("dbg qq");
  EXPECT_EQ(0u, out.find(" Name\tQID\t TQ Len    MQ Len    MQ Limit  Mgb       Qtype\r\n"));
  EXPECT_NE(std::string::npos,
            out.find(" QUE2-#" + hex8(scene->que2) + "  00000000  00000001  00000004  00000003\t FIFO\r\n"));
  EXPECT_NE(std::string::npos, out.find("\r\nSys-pool total = 0000ffff\r\nSys-pool free  = 0000ffff\r\n"));
  // Naming a queue adds its waiters; QUE1's only waiter is TSKA.
  const std::string one = run("dbg qq QUE1");
  EXPECT_EQ(" QUE1-#" + hex8(scene->que1) + "  00000001  00000000  00000000  00000000\t FIFO\r\n Task Queue:\r\n\tTSKA-#" +
                hex8(scene->tska) + "\r\n",
            one);
  EXPECT_EQ(" QUE2-#" + hex8(scene->que2) +
                "  00000000  00000001  00000004  00000003\t FIFO\r\n Message Queue:\r\n\t00000001 00000002 00000003 "
                "00000004\r\n",
            run("dbg qq QUE2"));
}

TEST_F(Show, SemaphoresListTheirWaiters) {
  const std::string out = run("dbg qs");
  EXPECT_EQ(0u, out.find(" Name\tSMID\tCount\t\tTQ Len\t\tQtype\r\n"));
  // SEM1 has count 0 and one waiter, TSKB.
  EXPECT_NE(std::string::npos, out.find(" SEM1-#" + hex8(scene->sem1) + "\t00000000\t00000001\tFIFO\r\n"));
  EXPECT_NE(std::string::npos, run("dbg qs SEM1").find(" Task Queue:\r\n\tTSKB-#" + hex8(scene->tskb) + "\r\n"));
}

TEST_F(Show, RegionHeapWalkFindsSpoiledFlags) {
  void* seg = nullptr;
  // A 100-byte segment gives the heap walk a block in use.
  ASSERT_EQ(0u, rn_getseg(scene->rgn1, 100, RTEMS_NO_WAIT, 0, &seg));
  std::string out = run("dbg qr RGN1");
  EXPECT_NE(std::string::npos, out.find("RGN1-#" + hex8(scene->rgn1)));
  EXPECT_NE(std::string::npos, out.find("Region Information\n\r\n\r"));
  EXPECT_NE(std::string::npos, out.find("        In Use\n\r"));
  EXPECT_NE(std::string::npos, out.find("        Free\n\r"));
  EXPECT_NE(std::string::npos, out.find("Total used bytes : "));
  EXPECT_NE(std::string::npos, out.find("Total free bytes : "));
  EXPECT_EQ(std::string::npos, out.find("ERROR"));
  // The block's own flag sits just before the segment; its size leads to the
  // next block, whose back flag must equal it.
  char* block = static_cast<char*>(seg) - 2 * sizeof(kword);
  // Bit 0 is masked off the front flag before it is used as the distance to the next block.
  const kword front = reinterpret_cast<kword*>(block)[1];
  kword* back = reinterpret_cast<kword*>(block + (front & ~kword(1)));
  const kword saved = *back;
  *back ^= 0x100;
  out = run("dbg qr RGN1");
  *back = saved;
  EXPECT_NE(std::string::npos, out.find("        In Use    ERROR : Front and back flags don't match\n\r"));
  // Static so the captureless lambda can reach it without capturing anything.
  static std::size_t usedBytes;
  usedBytes = 0;
  EXPECT_EQ(0u, get_used_in_region("RGN1", [](void* a, std::size_t size) {
    if (a == scene->rgnArea + 0 || a != nullptr) usedBytes += size;
  }));
  EXPECT_GE(usedBytes, 100u);
  // An unknown region name gives 1.
  EXPECT_EQ(1u, get_free_in_region("NONE", nullptr));
  ASSERT_EQ(0u, rn_retseg(scene->rgn1, seg));
}

TEST_F(Show, SuspendThroughTheConsole) {
  EXPECT_EQ("Result = 0\n", run("dbg qc t_suspend TSKE"));
  // Suspended, TSKE shows Y in the Susp column and its row has no ticks column.
  EXPECT_EQ("Ready\tY\t\t\t\r\n", rowTail(run("dbg qt TSKE"), row("TSKE", scene->tske)));
  // Resuming puts TSKE back to Ready for the other tests.
  EXPECT_EQ("Result = 0\n", run("dbg qc t_resume TSKE"));
  EXPECT_EQ("Named Object not found. \r\n", run("dbg qc t_resume NOPE"));
}

TEST_F(Show, OneTaskInFullAndItsQuery) {
  const std::string out = run("dbg qt TSKA");
  EXPECT_NE(std::string::npos, out.find("NOT IMPLEMENTED - CONTEXT UNAVAILABLE\r\n"));
  EXPECT_NE(std::string::npos, out.find("UNP= "));
  EXPECT_NE(std::string::npos, out.find("SNP= "));
  tt::clearCaptured();
  // query_task prints exactly what "dbg qt TSKA" printed.
  query_task("TSKA");
  EXPECT_EQ(out, tt::captured());
  EXPECT_NE(std::string::npos, run("dbg qt ROOT").find("RUNNING TASK - CONTEXT UNAVAILABLE\r\n"));
  tt::clearCaptured();
  query_queue("QUE1");
  EXPECT_NE(std::string::npos, tt::captured().find("TSKA-#"));
  tt::clearCaptured();
  // A null name lists every semaphore.
  query_semaphore(nullptr);
  EXPECT_NE(std::string::npos, tt::captured().find(" SEM1-#"));
}

TEST_F(Show, CallStackOfABlockedTask) {
  const std::string out = run("dbg qb TSKA");
  EXPECT_NE(std::string::npos, out.find("\r\nCallstack:\r\n\tip[00]: 0x"));
  EXPECT_NE(std::string::npos, run("dbg qb ROOT").find("\tip[00]: 0x"));
  EXPECT_EQ("Named Object not found. \r\n", run("dbg qb"));
  EXPECT_NE(std::string::npos, run("dbg qb NOPE").find("Failed to obtain state for task id 0x0 4\r\n"));
}

TEST_F(Show, HelpHasOneLinePerWord) {
  const std::string out = run("help dbg");
  for (const char* word : {"qt [sn|<task>]", "qq [<queue>]", "qs [<sema>]", "qp ", "qr [<region>]", "qk [detail]",
                           "qb <task>", "qc t_suspend|t_resume <task>"}) {
    // Each term is npos when missing, and npos + npos + 1 wraps back to npos, while found + npos +
    // 1 wraps to found; so the sum differs from npos if either separator precedes the word.
    EXPECT_NE(std::string::npos, out.find(std::string("\n\r") + word) + out.find(std::string("\r\n") + word) + 1)
        << word;
  }
}

TEST_F(Show, TaskStacksAndNodeRamAreOwned) {
  Exec_task_info info;
  ASSERT_EQ(RTEMS_SUCCESSFUL, exec_task_info(scene->tska, &info));
  EXPECT_TRUE(owned_mem_contains(info.stack_area, info.stack_size, OWNED_TASK_STACK));
  EXPECT_FALSE(owned_mem_contains(static_cast<char*>(info.stack_area) - 1, 1));  // the guard page
  EXPECT_FALSE(owned_mem_contains(info.stack_area, info.stack_size, OWNED_ALLOCATOR));
  void* seg = nullptr;
  // Region 0's segments lie in node RAM.
  ASSERT_EQ(0u, rn_getseg(0, 64, RTEMS_NO_WAIT, 0, &seg));
  EXPECT_TRUE(owned_mem_contains(seg, 64, OWNED_NODE_RAM));
  ASSERT_EQ(0u, rn_retseg(0, seg));
  std::uint32_t tid = 0;
  const kword args[4] = {};
  ASSERT_EQ(0u, t_create("GONE", calm, 4096, 4096, 0, &tid));
  ASSERT_EQ(0u, t_start(tid, 0, onDelay, args));
  ASSERT_EQ(RTEMS_SUCCESSFUL, exec_task_info(tid, &info));
  ASSERT_EQ(0u, t_delete(tid));
  // After t_delete the old stack's first byte is no longer owned memory.
  EXPECT_FALSE(owned_mem_contains(info.stack_area, 1));
}

}  // namespace
