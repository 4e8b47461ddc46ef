// The interrupt controller on host signals, without a running executive: the
// dispatch points are the level drop of the CPU port and board_wait_point.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include "exec/exec_port.h"
#include "platform/board/board.h"
#include "platform/board/board_pic.h"
#include "platform/common/run_stop.h"
#include "platform/common/std_out.h"
#include "platform/cpu/cpu_port.h"
#include "test_files.h"

namespace {

// A static object of a program that links the board: made at the default
// priority, after the board's start has taken the stop signals.
struct StaticObject {
  bool signalsTaken = run_stop_signals_taken();
  bool sigpipeIgnored = std_out_sigpipe_ignored();
};
const StaticObject staticObject;

struct Run {
  int vector;
  std::uint32_t level;
  int intCnt;
  std::uint32_t dispatchLevel;
};
std::vector<Run> runs;

int recordVector(int vector) {
  runs.push_back({vector, pix_IRQ_Level, intCnt, _Thread_Dispatch_disable_level});
  return 0;
}

std::vector<int> vectorsRun() {
  std::vector<int> v;
  for (const Run& r : runs) v.push_back(r.vector);
  return v;
}

class BoardPic : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(0u, pic_init(0, nullptr)); }

  void SetUp() override {
    runs.clear();
    pix_IRQ_Level = CPU_LEVEL_OPEN;
  }

  void TearDown() override {
    for (int v : caught_) pix_install_ISR(v, pix_stray_signal, nullptr);
    pix_IRQ_Level = CPU_LEVEL_OPEN;
  }

  void record(int vector) {
    ASSERT_EQ(0u, pic_set_intr_handler(0, vector, recordVector, 0));
    caught_.push_back(vector);
  }

  std::vector<int> caught_;
};

TEST_F(BoardPic, SetIntrHandlerRefusals) {
  struct Row {
    int vector;
    pix_isr_handler handler;
    std::uint32_t status;
    const char* text;
  };
  const Row rows[] = {
      {24, recordVector, 10,
       "\n\r###SIGXCPU:24:cann't be used ,Used for HW Interrupts in HostSimulation##\n\r"},
      {0, recordVector, 10, ""},
      {64, recordVector, 10, ""},
      {SIGUSR2, nullptr, 9, ""},
  };
  for (const Row& r : rows) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(r.status, pic_set_intr_handler(0, r.vector, r.handler, 0)) << "vector " << r.vector;
    EXPECT_EQ(r.text, testing::internal::GetCapturedStdout()) << "vector " << r.vector;
  }
  EXPECT_EQ(pix_stray_signal, ISR_Vector_table[SIGUSR2]);
}

TEST_F(BoardPic, InterruptCatchHandsBackTheOldHandler) {
  pix_isr_handler old = nullptr;
  ASSERT_EQ(0u, pix_interrupt_catch(recordVector, SIGUSR2, &old));
  caught_.push_back(SIGUSR2);
  EXPECT_EQ(pix_stray_signal, old);
  EXPECT_EQ(recordVector, ISR_Vector_table[SIGUSR2]);
}

TEST_F(BoardPic, ControllerDeviceIsZeroOnly) {
  EXPECT_EQ(0x13001u, pic_init(1, nullptr));
  EXPECT_EQ(0u, pic_init(0, nullptr));
  EXPECT_EQ(0x13001u, pic_term(0, nullptr));
}

// The host handler never runs a vector itself; the next dispatch point does.
TEST_F(BoardPic, SignalWaitsForADispatchPoint) {
  record(SIGUSR2);
  raise(SIGUSR2);
  EXPECT_TRUE(runs.empty());
  EXPECT_TRUE(pix_any_pending());
  board_wait_point();
  ASSERT_EQ(1u, runs.size());
  EXPECT_EQ(SIGUSR2, runs[0].vector);
  EXPECT_FALSE(pix_any_pending());
}

// A vector runs closed, counted as a vector, with thread dispatch held; all
// three are back afterwards.
TEST_F(BoardPic, VectorRunsWithLevelClosedAndDispatchDisabled) {
  record(SIGUSR2);
  std::uint32_t dispatchBefore = _Thread_Dispatch_disable_level;
  raise(SIGUSR2);
  board_wait_point();
  ASSERT_EQ(1u, runs.size());
  EXPECT_EQ(31u, runs[0].level);
  EXPECT_EQ(1, runs[0].intCnt);
  EXPECT_EQ(dispatchBefore + 1, runs[0].dispatchLevel);
  EXPECT_EQ(0u, pix_IRQ_Level);
  EXPECT_EQ(0, intCnt);
  EXPECT_EQ(dispatchBefore, _Thread_Dispatch_disable_level);
}

TEST_F(BoardPic, RaisedLevelDefersUntilItDropsToZero) {
  record(SIGUSR2);
  std::uint32_t level = _CPU_ISR_Disable();
  raise(SIGUSR2);
  raise(SIGUSR2);
  board_wait_point();
  EXPECT_TRUE(runs.empty());
  _CPU_ISR_Enable(level);
  EXPECT_EQ(std::vector<int>{SIGUSR2}, vectorsRun());
}

TEST_F(BoardPic, IoAlarmAndVirtualAlarmAreServedFirst) {
  for (int v : {SIGUSR1, SIGALRM, SIGVTALRM, SIGIO}) record(v);
  std::uint32_t level = _CPU_ISR_Disable();
  for (int v : {SIGUSR1, SIGVTALRM, SIGALRM, SIGIO}) raise(v);
  _CPU_ISR_Enable(level);
  EXPECT_EQ((std::vector<int>{SIGIO, SIGALRM, SIGVTALRM, SIGUSR1}), vectorsRun());
}

// Called at a raised level the delivery opens it and serves in vector order.
TEST_F(BoardPic, DeliveryAtARaisedLevelSkipsThePriorityPass) {
  for (int v : {SIGUSR1, SIGALRM, SIGIO}) record(v);
  pix_IRQ_Level = 1;
  for (int v : {SIGIO, SIGALRM, SIGUSR1}) raise(v);
  pix_ISR_Enable_CallPending();
  EXPECT_EQ((std::vector<int>{SIGUSR1, SIGALRM, SIGIO}), vectorsRun());
  EXPECT_EQ(0u, pix_IRQ_Level);
}

TEST_F(BoardPic, MaskedVectorIsHeldUntilUnmasked) {
  record(SIGUSR2);
  ASSERT_EQ(0u, pic_mask_intr(0, SIGUSR2));
  raise(SIGUSR2);
  board_wait_point();
  EXPECT_TRUE(runs.empty());
  EXPECT_FALSE(pix_any_pending());
  ASSERT_EQ(0u, pic_unmask_intr(0, SIGUSR2));
  board_wait_point();
  EXPECT_EQ(std::vector<int>{SIGUSR2}, vectorsRun());
}

TEST_F(BoardPic, ClearPendingDropsTheArrival) {
  record(SIGUSR2);
  std::uint32_t level = _CPU_ISR_Disable();
  raise(SIGUSR2);
  EXPECT_EQ(0u, pic_clear_intr_pending(0, SIGUSR2));
  _CPU_ISR_Enable(level);
  EXPECT_TRUE(runs.empty());
  EXPECT_FALSE(pix_any_pending());
}

TEST_F(BoardPic, InvalidVectorsOfTheVectorCalls) {
  for (int v : {0, 64, -1}) {
    EXPECT_EQ(10u, pic_clear_intr_pending(0, v));
    EXPECT_EQ(10u, pic_mask_intr(0, v));
    EXPECT_EQ(10u, pic_unmask_intr(0, v));
  }
}

TEST_F(BoardPic, StraySignalOnlyWritesForAHarmlessSignal) {
  board_wait_point();  // whatever earlier tests left pending
  testing::internal::CaptureStderr();
  raise(SIGUSR1);
  board_wait_point();
  EXPECT_EQ("Stray Handler 10\n", testing::internal::GetCapturedStderr());
}

// A host wait is a dispatch point: the vector runs while the caller still
// waits, and the wait ends at its time-out, not with EINTR.
TEST_F(BoardPic, PollPassesADispatchPointAndKeepsWaiting) {
  record(SIGALRM);
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  itimerval shot{};
  shot.it_value.tv_usec = 20000;
  ASSERT_EQ(0, setitimer(ITIMER_REAL, &shot, nullptr));
  pollfd pfd{fds[0], POLLIN, 0};
  EXPECT_EQ(0, board_poll(&pfd, 1, 200));
  EXPECT_EQ(std::vector<int>{SIGALRM}, vectorsRun());
  close(fds[0]);
  close(fds[1]);
}

TEST_F(BoardPic, PollReturnsWhenTheDescriptorIsReady) {
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  ASSERT_EQ(1, write(fds[1], "x", 1));
  pollfd pfd{fds[0], POLLIN, 0};
  EXPECT_EQ(1, board_poll(&pfd, 1, -1));
  close(fds[0]);
  close(fds[1]);
}

TEST_F(BoardPic, StatisticsCountDeliveries) {
  record(SIGUSR2);
  unsigned long before = pic_stats[SIGUSR2];
  raise(SIGUSR2);
  board_wait_point();
  EXPECT_EQ(before + 1, pic_stats[SIGUSR2]);
  testing::internal::CaptureStdout();
  print_pic_stats();
  std::string text = testing::internal::GetCapturedStdout();
  EXPECT_EQ(0u, text.find("PIC statistics (handler (i.e. vector) number and number of times it was called)\n\r"));
  EXPECT_NE(std::string::npos, text.find("  Vector 12: " + std::to_string(before + 1) + "\n\r"));
  EXPECT_NE(std::string::npos, text.find("  Total number of vectors: 64\n\r"));
}

// Faults run at once on the alternate stack, also inside a vector that a
// dispatch point delivers; a fault inside the fault's own vector ends the
// process with _exit (256 + signal).
// A page that cannot be touched: a real fault, which neither the compiler
// nor the sanitizers see coming.
volatile int* volatile nowhere = nullptr;

void touchNowhere() {
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) _exit(4);
  nowhere = static_cast<volatile int*>(page);
  *nowhere = 0;
}

int faultingVector(int) {
  stack_t ss{};
  sigaltstack(nullptr, &ss);
  if ((ss.ss_flags & SS_ONSTACK) == 0) _exit(1);
  *nowhere = 0;
  _exit(2);
}

int faultInVector(int) {
  touchNowhere();
  _exit(2);
}

// Exit status of body run in a child; -1 when a signal ended it.
int childStatus(void (*body)()) {
  pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(5);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(BoardPic, SecondFaultEndsWithExitStatusOfTheSignal) {
  EXPECT_EQ((256 + SIGSEGV) & 0xFF, childStatus([] {
              pic_set_intr_handler(0, SIGSEGV, faultingVector, 0);
              touchNowhere();
            }));
}

TEST_F(BoardPic, FaultInsideADeliveredVectorIsStillReported) {
  EXPECT_EQ(3, childStatus([] {
              pic_set_intr_handler(0, SIGUSR2, faultInVector, 0);
              raise(SIGUSR2);
              board_wait_point();
            }));
}

// Every program that starts the node takes the stop signals, and ignores
// SIGPIPE, before any static object of it is made: by construction, as the
// board's start does it (no call of a test's own).
TEST_F(BoardPic, AProgramThatStartsTheNodeTakesItsSignalsBeforeItsStaticObjects) {
  EXPECT_TRUE(staticObject.signalsTaken);
  EXPECT_TRUE(staticObject.sigpipeIgnored);
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) EXPECT_TRUE(run_stop_holds(sig)) << strsignal(sig);
}

// In such a program a stop signal (QUIT too) or another signal that would
// end it through its stray vector, sent from outside (no fault), is only
// recorded as a stop request, the first one counting, and no vector runs; a
// host wait ends at once; a write beyond the file-size limit fails with EFBIG
// instead of ending the process. Each exit status below 10 names the check
// that failed.
void takenSignalsBody() {
  board_wait_point();  // whatever earlier tests left pending
  raise(SIGQUIT);
  raise(SIGILL);
  raise(SIGTERM);
  if (run_stop_pending() != SIGQUIT) _exit(1);
  if (pix_any_pending()) _exit(2);
  board_wait_point();
  int fds[2];
  if (pipe(fds) != 0) _exit(9);
  pollfd never{fds[0], POLLIN, 0};
  if (board_poll(&never, 1, -1) != -1 || errno != EINTR) _exit(3);
  // A named file: not every file system makes a file without a name.
  std::string name = testsupport::scratchBase() + "/fsize_XXXXXX";
  const int file = mkstemp(name.data());
  if (file >= 0) unlink(name.c_str());
  const rlimit none{0, RLIM_INFINITY};
  if (file < 0 || setrlimit(RLIMIT_FSIZE, &none) != 0) _exit(9);
  if (write(file, "x", 1) != -1 || errno != EFBIG) _exit(4);
  _exit(0);
}

TEST_F(BoardPic, ARunTakesItsEndingSignalsAsStopRequests) { EXPECT_EQ(0, childStatus(takenSignalsBody)); }

// A program that ignores SIGPIPE, so that its one end says a reader that went
// away, keeps it ignored when the controller plugs its signals: a write to
// such a reader fails with EPIPE, and no stray vector runs or waits ("Stray
// Handler 13"). Each exit status below 10 names the check that failed.
void ignoredPipeBody() {
  board_wait_point();  // whatever earlier tests left pending
  std_out_ignore_sigpipe();
  ::close(STDERR_FILENO);  // the plugging's own remarks ("Already a handler")
  pix_init();
  struct sigaction now {};
  if (sigaction(SIGPIPE, nullptr, &now) != 0 || now.sa_handler != SIG_IGN) _exit(1);
  int fds[2];
  if (pipe(fds) != 0) _exit(9);
  close(fds[0]);
  if (write(fds[1], "x", 1) != -1 || errno != EPIPE) _exit(2);
  if (pix_any_pending()) _exit(3);
  _exit(0);
}

TEST_F(BoardPic, AnIgnoredBrokenPipeIsNoStraySignal) { EXPECT_EQ(0, childStatus(ignoredPipeBody)); }

}  // namespace
