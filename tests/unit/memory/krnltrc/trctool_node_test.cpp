// The kernel trace tool after the start-up of the node (the memory set-up,
// XAPI and trctool_init): contexts, owner counters and the semaphore trace,
// and their "krnl" commands on the debug console.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "memory/krnltrc/rsc.h"
#include "memory/krnltrc/semtrc.h"
#include "memory/krnltrc/trctool.h"
#include "memory/memmngt/allocatorctrl.h"
#include "memory/memmngt/allocatormulti.h"
#include "memory/memmngt/nameserver.h"
#include "memory/memmngt/tracedebug.h"
#include "platform/trace/dbg_dispatch.h"
#include "platform/xapi/xapi_sem.h"
#include "platform/xapi/xapi_task.h"
#include "unit/memory/setup/setup_test_support.h"

namespace {

// Clears the captured console, hands the line to the debug input as a NUL-terminated writable
// buffer, and returns what the command printed.
std::string run(const std::string& line) {
  setup_test::clearConsole();
  std::vector<char> text(line.begin(), line.end());
  text.push_back('\0');
  dbg_input(text.data(), nullptr);
  return setup_test::console();
}

// Passing a null name to xt_ident_logical identifies the calling task, so this returns the
// caller's task index.
std::uint32_t callerIndex() {
  T_logical_task_id task = {0, 0};
  xt_ident_logical(nullptr, 0, &task);
  return task.task_id;
}

// The start-up's pool holds one context. Other tests of the process take
// contexts: this is seen in a process of its own (the threadsafe style runs
// the program again for the statement), whose status says whether every check
// held.
void oneFullContextThenTheTask() {
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  // The pool's one full context goes to the first request, as id 513 (shown as 0x201 below). The
  // second request falls back to the slot indexed by the calling task.
  trctool_alloc_context(0x1111, 0, &first);
  trctool_alloc_context(0x2222, 0, &second);
  EXPECT_EQ(513u, first);
  EXPECT_EQ(callerIndex(), second);
  EXPECT_EQ(
      "Callstack depth : 0\r\nTotal #context  : 0\r\nCurrent in use  : 1\r\nDELTA with prev : 1\r\n",
      run("krnl trctool info"));

  // Nothing of these frees or changes the context.
  for (std::uint32_t id : {500u, 514u}) trctool_free_context(0x1111, id);
  trctool_free_context(0x2222, 513);
  TraceContext* context = nullptr;
  kword userId = 7;
  std::uint32_t depth = 7;
  // userId and depth start at 7, so the checks show the query really overwrote them.
  trctool_query_context(513, &context, &userId, &depth);
  ASSERT_NE(nullptr, context);
  EXPECT_EQ(0x1111u, userId);
  EXPECT_EQ((callerIndex() & 0xFFFF), context->taskId_m & 0xFFFF);
  // 512 is a task-indexed slot that holds no user id and no call stack.
  trctool_query_context(512, &context, &userId, &depth);
  EXPECT_EQ(&taskContext[512].info_m, context);
  EXPECT_EQ(0u, userId);
  EXPECT_EQ(0u, depth);
  trctool_free_context(0x1111, 513);
  trctool_query_context(513, &context, &userId, &depth);
  EXPECT_EQ(nullptr, context);

  // Configuring 4 contexts of depth 2 rebuilds the pool, and the next alloc hands out 0x201 (513)
  // again.
  EXPECT_EQ("", run("krnl trctool config 4 2"));
  EXPECT_EQ(4u, FullContext::getTotalCount());
  EXPECT_EQ(2u, FullContext::getMaxDepth());
  EXPECT_EQ("result = 0x00000201\n\r", run("krnl trctool alloc"));
  trctool_query_context(513, &context, &userId, &depth);
  ASSERT_NE(nullptr, context);
  char line[80];
  // The expected show line is built from the queried user id and task id, because both vary from
  // run to run.
  std::snprintf(line, sizeof line, "\n\r 0x00000201 0x%08lx 0x%08x : \n\r", static_cast<unsigned long>(userId),
                context->taskId_m);
  EXPECT_EQ(line, run("krnl trctool show"));
  EXPECT_EQ("", run("krnl trctool cleanup"));
  // After cleanup, show prints only its two-character line break and no contexts.
  EXPECT_EQ("", run("krnl trctool show").substr(2));
  // The exit status is what EXPECT_EXIT in the parent process checks.
  std::exit(::testing::Test::HasFailure() ? 1 : 0);
}

TEST(TraceToolContexts, OneFullContextThenTheTaskAndItsCommands) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(oneFullContextThenTheTask(), ::testing::ExitedWithCode(0), "");
}

// Each number word must parse in full and fit its range. Trailing letters, a 20-digit value,
// 4000000000 and an overlong command word are all rejected.
TEST(TraceToolContexts, CommandWordsAreCheckedWhole) {
  const std::string invalid = "invalid param\n\r";
  EXPECT_EQ(invalid, run("krnl trctool config x 2"));
  EXPECT_EQ("missing param\n\r", run("krnl trctool config 4"));
  EXPECT_EQ(invalid, run("krnl trctool config 4 2x"));
  EXPECT_EQ(invalid, run("krnl trctool config 4 99999999999999999999"));
  EXPECT_EQ(invalid, run("krnl trctool config 4000000000 4000000000"));
  EXPECT_EQ(invalid, run("krnl trctool free 201 zz"));
  EXPECT_EQ(invalid, run("krnl trctool config_and_then_more_than_twenty 1 1"));
}

TEST(TraceToolOwners, FindInsertWalkAndHistogram) {
  std::uint32_t depth = 9;
  // Address 0 lies in the START entry, index 0, whose depth is 0.
  EXPECT_EQ(0u, rsc_find(0, depth));
  EXPECT_EQ(0u, depth);
  // A count of 3 gives 5 entries, because the START and END sentinels are added to the 3.
  EXPECT_EQ("", run("krnl rsc config 3"));
  EXPECT_EQ(5u, rsc::nrOfEntries);
  // The last address below endAddress belongs to the entry just before END.
  EXPECT_EQ(rsc::curEntries - 1, rsc_find(rsc::endAddress - 1, depth));

  setup_test::CapturedReports reports;
  // Only three entries fit. The fourth add raises the single report checked below, and the fifth
  // is dropped without another one.
  for (const char* add : {"krnl rsc add 3000 0 third", "krnl rsc add 1000 2 first", "krnl rsc add 2000 0 second",
                          "krnl rsc add 4000 0 dropped", "krnl rsc add 5000 0 silent"}) {
    EXPECT_EQ("", run(add)) << add;
  }
  ASSERT_EQ(1u, reports.list().size());
  const setup_test::Report& r = reports.list()[0];
  EXPECT_EQ(0x10001u, r.number);
  EXPECT_EQ(0u, r.errorClass);
  EXPECT_EQ("rsci", r.user);
  EXPECT_EQ("src/KRNLTRCTOOL/rsc", r.file);
  EXPECT_EQ(150, r.line);
  EXPECT_EQ(4u, rsc::curEntries);
  // Entries are kept sorted by address, whatever order they were added in.
  const char* order[] = {"START", "first", "second", "third", "END"};
  for (std::uint32_t i = 0; i < 5; ++i) EXPECT_STREQ(order[i], rsc::entry[i].owner) << i;
  // "2abc" is read as hex 0x2abc, which falls in "second", at index 2.
  EXPECT_EQ("2\n\r", run("krnl rsc find 2abc"));

  // "first" hands the walk two frames up, to "third".
  kword stack[32] = {0x1004, 0x2004, 0x3004};
  // 0x1004 hits "first", whose depth 2 moves the walk to stack[2] = 0x3004, which is in "third",
  // index 3.
  EXPECT_EQ(3u, rsc_find_owner(stack, 32));
  // A depth past the last captured word: the entry found last is the owner.
  rsc::entry[1].depth = 40;
  // With depth 40 the walk would pass the 32 words given, so the entry found last, index 1, stays
  // the owner.
  EXPECT_EQ(1u, rsc_find_owner(stack, 32));
  rsc::entry[1].depth = 2;

  EXPECT_EQ("", run("krnl rsc detail 1 16 64"));
  rsc_update_counter(1, 1, 70);
  // A size of 70 with step 16 and maximum 64 lands in the bucket printed as 80. The decrement
  // below brings the first column back to 0 while the second keeps 1.
  EXPECT_EQ("size>      80:        1        1\n\r", run("krnl rsc show_detail 1"));
  EXPECT_EQ(1, rsc::entry[1].count);
  rsc_update_counter(1, -1, 70);
  EXPECT_EQ("size>      80:        0        1\n\r", run("krnl rsc show_detail 1"));
  const std::uint32_t invalid = rsc::invalidAccess;
  // Index 9 is past the table, so only the invalid-access counter moves.
  rsc_update_counter(9, 1, 4);
  EXPECT_EQ(invalid + 1, rsc::invalidAccess);

  // A name of 35 characters is refused and one of 34 is taken, even though no entry has that name.
  EXPECT_EQ("invalid param\n\r", run("krnl rsc depth " + std::string(35, 'n') + " 1"));
  EXPECT_EQ("", run("krnl rsc depth " + std::string(34, 'n') + " 1"));
  EXPECT_EQ("", run("krnl rsc depth third 1"));
  EXPECT_EQ(1u, rsc::entry[3].depth);
  // An overflowing count is refused, and the table keeps its 5 entries.
  EXPECT_EQ("invalid param\n\r", run("krnl rsc config 99999999999999999999"));
  EXPECT_EQ(5u, rsc::nrOfEntries);
}

TEST(TraceToolSemaphores, RingOfTwentyNewestFirst) {
  SemTrc_CleanRecords();
  // 21 saves into a ring of 20 drop the oldest one. The last save, the no-wait acquire, ends up at
  // index 19, and show lists it first.
  for (std::uint32_t i = 0; i < 21; ++i) SemTrc_SaveARecord(0, i == 20 ? SEMTRC_ACQUIRED_NOWAIT : SEMTRC_RELEASED);
  EXPECT_EQ(20u, SemTrc_GetRecordsNum());
  std::uint32_t type = 0;
  StackInfo* record = nullptr;
  ASSERT_EQ(0u, SemTrc_GetARecord(19, &type, &record));
  EXPECT_EQ(SEMTRC_ACQUIRED_NOWAIT, type);
  EXPECT_EQ(SEMTRC_NO_RECORD, SemTrc_GetARecord(20, &type, &record));
  const std::string shown = run("krnl semtrc show");
  const std::string head = "We have 20 valid records:\r\nRecord 19, Semaphore acquired (no wait)\r\n";
  EXPECT_NE(std::string::npos, shown.find(head)) << shown;
  // The host fills no stack words, so every ip entry in the dump is zero.
  EXPECT_NE(std::string::npos, shown.find("  ip[29]      : 0x00000000\r\n"));
  EXPECT_EQ("20 items cleared!\r\n", run("krnl semtrc reset"));
  EXPECT_EQ("No valid record in list!\r\n", run("krnl semtrc show").substr(33));
}

TEST(TraceToolSemaphores, OptionsStatesAndCommands) {
  SemTrc_SetOption(SEMTRC_OPTION_ALL);
  // 5 is not one of the accepted options, so the option stays at ALL.
  SemTrc_SetOption(5);
  EXPECT_EQ(SEMTRC_OPTION_ALL, ulOption);
  // From the loaded state the first stop prints nothing; only a repeated stop or start prints its
  // notice.
  ucIsStart = 0;  // as loaded
  EXPECT_EQ("", run("krnl semtrc stop"));
  EXPECT_EQ("Semaphore tracking is already stopped!\r\n", run("krnl semtrc stop"));
  EXPECT_EQ("", run("krnl semtrc start"));
  EXPECT_EQ("Semaphore tracking is already started!\r\n", run("krnl semtrc start"));
  EXPECT_EQ("", run("krnl semtrc option p"));
  EXPECT_EQ("Option: 0x1\r\n", run("krnl semtrc option show"));
  EXPECT_EQ("", run("krnl semtrc option reset"));
  EXPECT_EQ(SEMTRC_OPTION_NONE, ulOption);
  EXPECT_EQ("Unrecognized command!\r\n", run("krnl semtrc option q"));
  EXPECT_EQ("ERROR: Please use sempahore name or ID\n\r", run("krnl semtrc sem_id"));
  const std::string invalidName = "ERROR: Invalid sempahore name or ID entered!\n\r";
  EXPECT_EQ(invalidName, run("krnl semtrc sem_id xyzq"));
  EXPECT_EQ(invalidName, run("krnl semtrc sem_id 12345678901234567890"));
  // Id words are read as hex, so "1a" selects 0x1A, while 0 is refused as an id.
  EXPECT_EQ(" Invalid semaphore id\r\n ", run("krnl semtrc sem_id 0"));
  EXPECT_EQ("", run("krnl semtrc sem_id 1a"));
  EXPECT_EQ(0x1Au, ulSemId);
  EXPECT_EQ("Show task stacks waiting! \r\n", run("krnl semtrc task_info"));
  EXPECT_EQ("invalid param\n\r", run("krnl semtrc sem_v zz"));
  SemTrc_CleanConfig();
}

// Creating a semaphore named "sema" makes it the traced one. A later "semb" leaves ulSemId
// unchanged.
TEST(TraceToolSemaphores, XapiSemaphoreNamedSemaIsTraced) {
  SemTrc_CleanRecords();
  std::uint32_t id = 0;
  ASSERT_EQ(0u, xsm_create("sema", 1, 0, &id));
  EXPECT_EQ(id, ulSemId);
  EXPECT_EQ(0u, xsm_p(id, 0, 0));
  EXPECT_EQ(0u, xsm_v(id));
  std::uint32_t type = 0;
  StackInfo* record = nullptr;
  ASSERT_EQ(0u, SemTrc_GetARecord(0, &type, &record));
  EXPECT_EQ(SEMTRC_ACQUIRED_WAIT, type);
  ASSERT_EQ(0u, SemTrc_GetARecord(1, &type, &record));
  EXPECT_EQ(SEMTRC_RELEASED, type);
  const std::string shown = run("krnl semtrc show");
  EXPECT_NE(std::string::npos, shown.find("Times of Operation V from start 1 \r\n")) << shown;
  EXPECT_NE(std::string::npos, shown.find("Times of Operation P from start 1 \r\n"));
  char command[64];
  char answer[64];
  std::snprintf(command, sizeof command, "krnl semtrc sem_pn %x", id);
  std::snprintf(answer, sizeof answer, "xsm_p ( 0x%08x, SM_NOWAIT, 0)\n\rresult = 0\n\r", id);
  EXPECT_EQ(answer, run(command));
  std::snprintf(command, sizeof command, "krnl semtrc sem_v %x", id);
  std::snprintf(answer, sizeof answer, "xsm_v ( 0x%08x )\n\rresult = 0\n\r", id);
  EXPECT_EQ(answer, run(command));
  // The two console operations add to the earlier P and V, which makes 4 records.
  EXPECT_EQ(4u, SemTrc_GetRecordsNum());
  std::uint32_t other = 0;
  ASSERT_EQ(0u, xsm_create("semb", 1, 0, &other));
  EXPECT_EQ(id, ulSemId);
  SemTrc_CleanConfig();
  SemTrc_CleanRecords();
  xsm_delete(id);
  xsm_delete(other);
}

TEST(TraceToolHelp, ThreeHelpTexts) {
  std::string expected =
      "\r\n------------------- trace tool ----------------\r\n"
      "trctool config <count> <depth>\r\n"
      "                   : config resource tracer\r\n"
      "trctool show       : show all contexts\r\n"
      "trctool alloc      : allocate a context\r\n"
      "trctool free 0x<id> 0x<userId>\r\n"
      "                   : free an allocated context\r\n"
      "trctool cleanup    : release all contexts\r\n"
      "trctool info       : short summary\r\n"
      "rsc show_map <0/1>            : show all entries\n\r"
      "rsc config <count>            : configure memory\n\r"
      "rsc add <addr> <depth> <name> : add new entry\n\r"
      "rsc find <addr>               : find address\n\r"
      "rsc detail <idx> <step> <max> : create detailed context\n\r"
      "rsc all_detail <step> <max>   : create detailed context for all entries\n\r"
      "rsc show_detail <idx>         : Show details\n\r"
      "rsc clean_detail <idx>        : Clear data\n\r"
      "reset                         : reset resource counters\n\r"
      "depth <name> <depth>          : change depth\n\r"
      "\r\n-------------------------Semaphore trace-----------------------------\r\n"
      "semtrc sem_id <semname/semid>  Semaphore to track - enter name or ID\r\n"
      "semtrc show                    Show information recorded\r\n"
      "semtrc start                   Start tracking\r\n"
      "semtrc stop                    Stop tracking\r\n"
      "semtrc reset                   Clean up records\r\n"
      "semtrc option show             Show option\r\n"
      "semtrc option all              Record all operations(default option)\r\n"
      "semtrc option p                Record operation of p type only (acquire)\r\n"
      "semtrc option v                Record operation of v type only (release)\r\n"
      "semtrc task_info               Show call stacks of all tasks\r\n"
      "semtrc sem_pw <semid>          Aquire a semaphore in mode wait forever\r\n"
      "semtrc sem_pn <semid>          Aquire a semaphore in mode no wait\r\n"
      "semtrc sem_v <semid>           Release a semaphore\r\n" +
      std::string(66, '-') + "\r\n";
  // The three help texts come out in the order their hooks were registered: trctool, then rsc,
  // then semtrc.
  EXPECT_EQ(expected, run("krnl help"));
}

}  // namespace

namespace {

// Returns the recorder slot that holds the controller, or -1 if no slot does.
int recorderSlotOf(const MemMngt::AllocatorCtrl* ctrl) {
  for (unsigned i = 0; i < MemMngt::TraceDebug::NRCONTROLLERS; ++i) {
    if (MemMngt::TraceDebug::ctrlRecorder[i] == reinterpret_cast<const MemMngt::Allocator_ifc*>(ctrl)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

TEST(TraceDebugTracking, InitSeedsTheOverviewAndRecordedControllersHaveOwners) {
  using MemMngt::TraceDebug;
  // Contexts with call stacks, and an owner table where "second" covers 0x2000 on.
  ASSERT_EQ("", run("krnl trctool config 4 2"));
  ASSERT_EQ("", run("krnl rsc config 3"));
  ASSERT_EQ("", run("krnl rsc add 2000 0 second"));
  // "second" is index 1 of this table, between START and END. Running init a second time keeps the
  // same multi controller.
  TraceDebug::init(0);
  MemMngt::Allocator_ifc* semi = nullptr;
  ASSERT_EQ(MemMngt::Status_OK, MemMngt::AllocatorNaming::getInstance()->find("sysSemi", semi));
  EXPECT_EQ(semi, TraceDebug::freeMemAlloc[0]);
  EXPECT_EQ(nullptr, TraceDebug::freeMemAlloc[1]);  // "sysRS" is not built by the tool
  EXPECT_EQ(nullptr, TraceDebug::freeMemAlloc[2]);  // nor named "sysHotRS"
  MemMngt::AllocatorMulti* multi = TraceDebug::multiAllController;
  ASSERT_NE(nullptr, multi);
  EXPECT_EQ(TraceDebug::NRCONTROLLERS, multi->getSize());
  TraceDebug::init(0);
  EXPECT_EQ(multi, TraceDebug::multiAllController);

  // While trackControllers is 0, a new controller takes no recorder slot.
  auto* untracked = new MemMngt::AllocatorCtrl(nullptr, MemMngt::LockType_None);
  EXPECT_EQ(-1, recorderSlotOf(untracked));
  delete untracked;

  TraceDebug::trackControllers = 1;
  // With tracking on, the new controller takes a recorder slot, and the multi controller holds it
  // at the same index.
  auto* ctrl = new MemMngt::AllocatorCtrl(nullptr, MemMngt::LockType_None);
  ctrl->setLockType(MemMngt::LockType_None);
  const int slot = recorderSlotOf(ctrl);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(ctrl, static_cast<void*>(multi->getIndex(static_cast<unsigned long>(slot))));
  unsigned recorded = 0;
  for (MemMngt::Allocator_ifc* a : TraceDebug::ctrlRecorder) recorded += a != nullptr ? 1 : 0;
  EXPECT_EQ(1u, recorded);
  EXPECT_EQ(0u, TraceDebug::getOwner(static_cast<unsigned>(slot)));  // the host captures no call stack

  TraceContext* context = nullptr;
  kword userId = 0;
  std::uint32_t depth = 0;
  trctool_query_context(TraceDebug::ctrlRecorderTrcId[slot], &context, &userId, &depth);
  ASSERT_NE(nullptr, context);
  EXPECT_EQ(reinterpret_cast<kword>(ctrl), userId);
  // A first frame of 0x2010 lies in "second", so the controller's owner becomes entry 1.
  context->callstack_m[0] = 0x2010;
  EXPECT_EQ(1u, TraceDebug::getOwner(static_cast<unsigned>(slot)));
  EXPECT_EQ(1u, TraceDebug::countOwner(1));
  EXPECT_EQ(0u, TraceDebug::countOwner(2));

  const std::uint32_t id = TraceDebug::ctrlRecorderTrcId[slot];
  // Freeing the owner empties the recorder slot and frees its trace context, so the query finds
  // nothing.
  TraceDebug::freeOwner(static_cast<unsigned>(slot));
  EXPECT_EQ(nullptr, TraceDebug::ctrlRecorder[slot]);
  trctool_query_context(id, &context, &userId, &depth);
  EXPECT_EQ(nullptr, context);
  TraceDebug::trackControllers = 0;
  delete ctrl;
}

}  // namespace
