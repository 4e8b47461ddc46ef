// The common node classes on a started XAPI.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "exec/exec_show.h"
#include "platform/nodecls/init_flags.h"
#include "platform/nodecls/string_list.h"
#include "platform/nodecls/udro_assert.h"
#include "platform/nodecls/udro_thread.h"
#include "platform/psos/psos.h"
#include "platform/xapi/xapi_timer.h"
#include "unit/platform/xapi/xapi_test_support.h"

namespace {

// Each test starts with no captured reports and with OS calls allowed; TearDown disallows them
// again.
class NodeClasses : public testing::Test {
 protected:
  void SetUp() override {
    xt::clearReports();
    xt::allowOsCalls(true);
  }
  void TearDown() override { xt::allowOsCalls(false); }
};

// Deleting a null pointer through either the scalar or the array form must raise no report.
TEST_F(NodeClasses, DeleteOfNullDoesNothing) {
  int* none = nullptr;
  delete none;
  delete[] none;
  EXPECT_TRUE(xt::reports().empty());
}

// The list holds at most 40 entries of up to 127 characters: the 200-character text is accepted
// but cut to 127, and the 41st add returns -1. getNext walks the entries and returns null past the
// end, reset goes back to the first, and clear empties the list so adding works again.
TEST_F(NodeClasses, StringListKeepsFortyEntriesOf127Characters) {
  C_StringList list;
  const std::string longText(200, 'x');
  EXPECT_EQ(0, list.add(longText.c_str()));
  for (int i = 1; i < 40; ++i) ASSERT_EQ(0, list.add(std::to_string(i).c_str()));
  EXPECT_EQ(-1, list.add("41st"));

  EXPECT_EQ(std::string(127, 'x'), list.getNext());
  EXPECT_STREQ("1", list.getNext());
  list.reset();
  EXPECT_EQ(127u, std::strlen(list.getNext()));
  for (int i = 1; i < 40; ++i) ASSERT_STREQ(std::to_string(i).c_str(), list.getNext());
  EXPECT_EQ(nullptr, list.getNext());

  list.clear();
  EXPECT_EQ(nullptr, list.getNext());
  EXPECT_EQ(0, list.add("again"));
  EXPECT_STREQ("again", list.getNext());
}

// Assignment copies the entries and restarts the target's reading: b had already read "other", yet
// after b = a it reads from "one".
TEST_F(NodeClasses, StringListAssignmentCopiesAndRestartsReading) {
  C_StringList a, b;
  a.add("one");
  a.add("two");
  b.add("other");
  b.getNext();
  b = a;
  EXPECT_STREQ("one", b.getNext());
  EXPECT_STREQ("two", b.getNext());
  EXPECT_EQ(nullptr, b.getNext());

  a.getNext();
  C_StringList& self = a;
  a = self;
  EXPECT_STREQ("two", a.getNext());  // self-assignment changes nothing, not even the read position
}

// Removing "a" and "b" first gives a known baseline. add skips a flag only when it equals the one
// added just before: "a", "a" adds one entry, then "b", "a" adds two more, so "a" is held twice;
// remove("a") takes out both copies. Null is ignored by add, remove and find. The last line
// restores the baseline.
TEST_F(NodeClasses, InitFlagsDropAdjacentDuplicatesOnly) {
  init_flags_remove("a");
  init_flags_remove("b");
  std::size_t before = init_flags::instance().size();
  init_flags_add("a");
  init_flags_add("a");
  EXPECT_EQ(before + 1, init_flags::instance().size());
  init_flags_add("b");
  init_flags_add("a");
  EXPECT_EQ(before + 3, init_flags::instance().size());
  EXPECT_TRUE(init_flags_find("b"));
  init_flags_remove("a");
  EXPECT_FALSE(init_flags_find("a"));
  EXPECT_EQ(before + 1, init_flags::instance().size());
  init_flags_add(nullptr);
  init_flags_remove(nullptr);
  EXPECT_FALSE(init_flags_find(nullptr));
  init_flags_remove("b");
}

// A thread whose run only records that it was called.
class Runner : public CUdroThread {
 public:
  void run() override { ran = true; }
  bool ran = false;
};

// After the yield the task has run and returned: its id is no longer known to the executive, yet
// the object still says it was started.
TEST_F(NodeClasses, ThreadWhoseRunReturnsDeletesItsTask) {
  Runner thread;
  ASSERT_EQ(0u, thread.startThread("RUNR", 0, 255, 4096, 0, 0, TG_PLATFORM));
  std::uint32_t tid = thread.getTaskId();
  xt::yield();
  EXPECT_TRUE(thread.ran);
  Exec_task_info info{};
  EXPECT_EQ(RTEMS_INVALID_ID, exec_task_info(tid, &info));
  EXPECT_TRUE(thread.isStarted());
  EXPECT_TRUE(xt::reports().empty());
}

// The thread object goes out of scope before its task ever ran; its destructor deletes the task,
// so the saved id is invalid afterwards.
TEST_F(NodeClasses, DestroyingAStartedThreadEndsItsTask) {
  std::uint32_t tid = 0;
  {
    CUdroThread thread;  // the empty run never gets the processor
    ASSERT_EQ(0u, thread.startThread("IDLR", 0, 10, 4096, 0, 0, TG_PLATFORM));
    tid = thread.getTaskId();
  }
  Exec_task_info info{};
  EXPECT_EQ(RTEMS_INVALID_ID, exec_task_info(tid, &info));
  EXPECT_TRUE(xt::reports().empty());
}

// Records each message id, and the timer id right after each message, until receive fails.
class Waiter : public CUdroThreadWithMsgQueue {
 public:
  void run() override {
    for (;;) {
      T_xapi_msg msg{};
      if (receive(0, 0, &msg) != 0) return;
      got.push_back(msg.msg_id);
      timerAfter.push_back(tmid_m);
    }
  }
  std::vector<std::uint16_t> got;
  std::vector<std::uint32_t> timerAfter;
};

// A one-tick timer expires on the next tick and arrives as an XQ_MSG_TIMER_EXPIRY message; a
// started timer can be stopped; an ordinary message sent to the thread arrives as the second one.
TEST_F(NodeClasses, MessageQueueThreadReceivesItsTimerExpiry) {
  Waiter thread;
  ASSERT_EQ(0u, thread.startThread("WAIQ", 0, 255, 8192, 0, 0, TG_PLATFORM));
  xt::yield();
  ASSERT_TRUE(thread.startTimer(1));
  EXPECT_NE(0u, thread.getTimerId());
  xt::ticks(1);  // the timer is due, and "ti01" is woken
  xt::yield();   // "ti01" sends the expiry, the thread takes it
  ASSERT_EQ(1u, thread.got.size());
  EXPECT_EQ(XQ_MSG_TIMER_EXPIRY, thread.got[0]);
  // Once the expiry was delivered, the thread's timer id already reads 0.
  EXPECT_EQ(0u, thread.timerAfter[0]);
  EXPECT_TRUE(thread.startTimer(50));
  EXPECT_TRUE(thread.stopTimer());
  EXPECT_EQ(0u, thread.getTimerId());

  T_xapi_msg msg{};
  msg.msg_id = 9;
  ASSERT_EQ(0u, thread.send(&msg));
  xt::yield();
  EXPECT_EQ(2u, thread.got.size());
  EXPECT_TRUE(xt::reports().empty());
}

// Counts each wake while receive returns true.
class EventWaiter : public CUdroThreadWithEvent {
 public:
  void run() override {
    while (receive()) ++woken;
  }
  int woken = 0;
};

TEST_F(NodeClasses, EventThreadWakesOnItsEvent) {
  EventWaiter thread;
  ASSERT_EQ(0u, thread.startThread("EVTW", 0, 255, 8192, 0, 0, TG_PLATFORM));
  EXPECT_EQ(0x80000u, thread.getEventMask());
  xt::yield();
  // Before any send, the thread has not been woken.
  EXPECT_EQ(0, thread.woken);
  thread.send();
  xt::yield();
  EXPECT_EQ(1, thread.woken);
  EXPECT_TRUE(xt::reports().empty());
}

// UdroAssert reports number 0x10007, class 2, user "ASRT", with the expression wrapped in an
// "Assertion failed" line; __eprintf reports number 0x10006, user "asrt", with its format filled
// in.
TEST_F(NodeClasses, AssertionsAreReportedAsNonRecoverable) {
  UdroAssert("a == b", "file.cpp", 12);
  xt::Report r = xt::onlyReport();
  EXPECT_EQ(0x10007u, r.number);
  EXPECT_EQ(2u, r.cls);
  EXPECT_EQ("ASRT", r.user);
  EXPECT_EQ("Assertion failed: (a == b)\n", r.info);

  xt::clearReports();
  __eprintf("%s:%u: failed assertion `%s'\n", "x.c", 7, "p != 0");
  r = xt::onlyReport();
  EXPECT_EQ(0x10006u, r.number);
  EXPECT_EQ("asrt", r.user);
  EXPECT_EQ("x.c:7: failed assertion `p != 0'\n", r.info);
}

// The second startThread on the same object aborts; the child sends its standard error into a pipe
// so the parent can look for the assertion text.
TEST_F(NodeClasses, StartingAThreadTwiceAborts) {
  int err[2];
  ASSERT_EQ(0, pipe(err));
  pid_t child = fork();
  ASSERT_NE(-1, child);
  if (child == 0) {
    dup2(err[1], 2);
    Runner thread;
    thread.startThread("TWC1", 0, 10, 4096, 0, 0, TG_PLATFORM);
    thread.startThread("TWC2", 0, 10, 4096, 0, 0, TG_PLATFORM);
    _exit(0);
  }
  // The parent closes its write end so reading ends once the child is gone.
  close(err[1]);
  std::string text;
  char chunk[256];
  for (ssize_t n; (n = read(err[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
  close(err[0]);
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT);
  EXPECT_NE(std::string::npos, text.find("threadStarted_m==false")) << text;
}

}  // namespace
