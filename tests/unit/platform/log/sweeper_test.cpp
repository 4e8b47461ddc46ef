/*
 * Tests MigrSweeper, the process-wide object that runs the registered cleanup routines and then
 * ends the process through exitTool. Because every case ends its process, each one runs in a
 * forked child through inChild. Each routine writes one character to a pipe, and the parent
 * compares that trace and the exit status. The cases cover registration order, routines registered
 * during cleanup, the routine registered last, a run ended again from inside a routine or from a
 * non-recoverable report, and how exit codes above 255 map to statuses.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/common/err_service.h"
#include "platform/log/Error.h"
#include "platform/log/MigrSweeper.h"

namespace {

// Write end of the pipe in the child; it stays -1 in the parent.
int outFd = -1;

// Writes one byte straight to the descriptor, unbuffered, so nothing is lost when the child ends
// through _exit.
void note(char c) {
  ssize_t n = write(outFd, &c, 1);
  (void)n;
}

// status is -1 when the pipe could not be made or the child did not exit normally; out holds the
// characters noted in order.
struct ChildRun {
  int status;
  std::string out;
};

// Runs fn in a child (the sweeper ends the process); gives its exit status and
// the characters its routines noted. Records on standard error are dropped.
ChildRun inChild(void (*fn)()) {
  int fds[2];
  if (pipe(fds) != 0) return {-1, "pipe"};
  // Flushes every stdio stream before the fork, so output still buffered in the parent is not
  // written a second time by the child.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    outFd = fds[1];
    // Status 98 means standard error could not be redirected, and 99 that fn returned without the
    // sweeper ending the process.
    if (std::freopen("/dev/null", "w", stderr) == nullptr) _exit(98);
    fn();
    _exit(99);
  }
  // The parent closes its copy of the write end, so read reports end of file once the child has
  // exited.
  close(fds[1]);
  std::string out;
  char buf[64];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  // A child killed by a signal is reported with status -1.
  return {WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1, out};
}

void r1() { note('1'); }
void r2() { note('2'); }
void r3() { note('3'); }
void late() { note('L'); }
void registersLate() {
  note('R');
  MigrSweeper::instance()->registerCleanupRoutine(late);
}
// What a report that ends the run does from inside a routine.
void endsTheRun() {
  note('E');
  MigrSweeper::instance()->exitTool(3);
}

// Routines run in the order they were registered, and exitTool(0) then gives status 0.
TEST(MigrSweeper, RoutinesRunInRegistrationOrderThenExit) {
  ChildRun r = inChild([] {
    MigrSweeper* s = MigrSweeper::instance();
    s->registerCleanupRoutine(r1);
    s->registerCleanupRoutine(r2);
    s->registerCleanupRoutine(r3);
    s->exitTool(0);
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "123");
}

// 256 would keep a low byte of 0 and is expected as 1, so a failure is never reported as success;
// 259 keeps its low byte of 3.
TEST(MigrSweeper, ExitStatusKeepsFailuresVisible) {
  const struct {
    void (*fn)();
    int status;
  } cases[] = {
      {[] { MigrSweeper::instance()->exitTool(7); }, 7},
      {[] { MigrSweeper::instance()->exitTool(256); }, 1},
      {[] { MigrSweeper::instance()->exitTool(259); }, 3},
      {[] { MigrSweeper::instance()->exitTool(0); }, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(inChild(c.fn).status, c.status);
}

// A routine registered while cleanup runs goes to the end of the queue: registersLate runs first,
// r1 next, then late, giving "R1L".
TEST(MigrSweeper, RoutineRegisteredDuringCleanupRunsToo) {
  ChildRun r = inChild([] {
    MigrSweeper::instance()->registerCleanupRoutine(registersLate);
    MigrSweeper::instance()->registerCleanupRoutine(r1);
    MigrSweeper::instance()->exitTool(2);
  });
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "R1L");
}

// exitTool(3) called from inside a routine does not restart cleanup: r1 is not run again, r3 still
// runs once, and the status is the inner 3, not the outer 0.
TEST(MigrSweeper, EndingTheRunFromARoutineRunsEachRoutineOnce) {
  ChildRun r = inChild([] {
    MigrSweeper* s = MigrSweeper::instance();
    s->registerCleanupRoutine(r1);
    s->registerCleanupRoutine(endsTheRun);
    s->registerCleanupRoutine(r3);
    s->exitTool(0);
  });
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "1E3");
}

// The routine registered to run last outlasts every other one: those
// registered before it, after it and while the others run; a report that ends
// the run from inside it runs nothing again.
void endsTheRunLast() {
  note('Z');
  MigrSweeper::instance()->exitTool(4);
}

// Traces: a routine registered during cleanup still runs before the last routine ("1RL3"); a run
// ended from a routine still ends with the last routine ("E23", status 3); the last routine's own
// exitTool(4) reruns nothing ("1Z").
TEST(MigrSweeper, LastRoutineRunsAfterEveryOther) {
  const struct {
    void (*fn)();
    int status;
    const char* out;
  } cases[] = {
      {[] {
         MigrSweeper* s = MigrSweeper::instance();
         s->registerCleanupRoutine(r1);
         s->registerLastRoutine(r3);
         s->registerCleanupRoutine(registersLate);
         s->exitTool(0);
       },
       0, "1RL3"},
      {[] {
         MigrSweeper* s = MigrSweeper::instance();
         s->registerLastRoutine(r3);
         s->registerCleanupRoutine(endsTheRun);
         s->registerCleanupRoutine(r2);
         s->exitTool(0);
       },
       3, "E23"},
      {[] {
         MigrSweeper* s = MigrSweeper::instance();
         s->registerLastRoutine(endsTheRunLast);
         s->registerCleanupRoutine(r1);
         s->exitTool(0);
       },
       4, "1Z"},
  };
  for (const auto& c : cases) {
    const ChildRun r = inChild(c.fn);
    // The expected trace is printed on failure to name the case.
    EXPECT_EQ(r.status, c.status) << c.out;
    EXPECT_EQ(r.out, c.out);
  }
}

// The test process itself never calls exitTool, so exitBegun is false there; in the child, a
// static destructor runs while the process exits after exitTool and sees it true.
TEST(MigrSweeper, ExitBegunOnlyOnceExiting) {
  EXPECT_FALSE(MigrSweeper::exitBegun());
  ChildRun r = inChild([] {
    static struct AtExit {
      ~AtExit() { note(MigrSweeper::exitBegun() ? 'B' : 'N'); }
    } atExit;
    MigrSweeper::instance()->exitTool(0);
  });
  EXPECT_EQ(r.out, "B");
}

// A report of class 2 from a routine: the routines after it run, each once.
void reportsNonRecoverable() {
  note('E');
  err_report(0x10007, ERR_CLASS_NON_RECOV, "test", __FILE__, __LINE__, "from a routine", 14);
}

// A non-recoverable report ends the run with status 3 after running the routines; a second such
// report from inside a routine does not restart them, so r1 and r3 each run once.
TEST(MigrSweeper, NonRecoverableReportDuringCleanupDoesNotRestartIt) {
  ChildRun r = inChild([] {
    Error::instanceError();
    MigrSweeper* s = MigrSweeper::instance();
    s->registerCleanupRoutine(r1);
    s->registerCleanupRoutine(reportsNonRecoverable);
    s->registerCleanupRoutine(r3);
    err_report(0x10007, ERR_CLASS_NON_RECOV, "test", __FILE__, __LINE__, "first", 5);
  });
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "1E3");
}

// A report made while static destructors run ends the process at once with status 3; r1 ran
// earlier, 'D' is noted, and the routines are not run again.
TEST(MigrSweeper, ReportDuringTheProcessExitEndsAt3WithoutCleanup) {
  ChildRun r = inChild([] {
    static struct AtExit {
      ~AtExit() {
        note('D');
        err_report(0x10007, ERR_CLASS_NON_RECOV, "test", __FILE__, __LINE__, "at exit", 7);
        note('X');  // never reached
      }
    } atExit;
    MigrSweeper::instance()->registerCleanupRoutine(r1);
    MigrSweeper::instance()->exitTool(0);
  });
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "1D");
}

// Registering a null routine of either kind aborts with an assertion whose text contains "(a)".
TEST(MigrSweeperDeathTest, NullRoutineAborts) {
  EXPECT_DEATH(MigrSweeper::instance()->registerCleanupRoutine(nullptr), "\\(a\\)");
  EXPECT_DEATH(MigrSweeper::instance()->registerLastRoutine(nullptr), "\\(a\\)");
}

}  // namespace
