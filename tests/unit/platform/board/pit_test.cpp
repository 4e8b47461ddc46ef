// Interval timers on the host's interval timers.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <csignal>
#include <string>

#include "platform/board/board_pic.h"
#include "platform/board/pit.h"
#include "platform/common/err_service.h"
#include "platform/cpu/cpu_port.h"

namespace {

// Last report taken by captureReport, in the same type|class|name|info form that report builds, so
// the two compare as strings.
std::string reported;
// Error handler swapped in by the invalid-close test; it ignores file and line and returns 0.
std::uint32_t captureReport(std::uint32_t type, std::uint32_t cls, const char* name, const char*, int,
                            const char* info) {
  reported = std::to_string(type) + "|" + std::to_string(cls) + "|" + name + "|" + info;
  return 0;
}

std::string report(std::uint32_t type, std::uint32_t cls, const char* name, const char* info) {
  return std::to_string(type) + "|" + std::to_string(cls) + "|" + name + "|" + info;
}

class Pit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(0u, pic_init(0, nullptr)); }

  void SetUp() override {
    // pit_assign refuses a second call (AssignOnlyOnce), so the data and the assigned flag are
    // reset before each test.
    for (pit_data_type& d : pit_data) d = pit_data_type{};
    pit_timers_assigned = false;
    pix_IRQ_Level = CPU_LEVEL_OPEN;
  }

  // Leaves the timer vectors as the controller had them.
  void TearDown() override {
    // Closes what a test left open, then clears, unmasks and hands back to the stray handler each
    // timer vector.
    for (int dev = 0; dev < PIT_DEVICES; ++dev)
      if (pit_data[dev].open) pit_close(dev, nullptr);
    for (int vector : {SIGALRM, SIGVTALRM, SIGPROF}) {
      pic_clear_intr_pending(0, vector);
      pic_unmask_intr(0, vector);
      pix_install_ISR(vector, pix_stray_signal, nullptr);
    }
  }

  // Devices 0..2 on the real, virtual and profiling timers (vectors 14, 26, 27).
  void assignAndInit(int dev_num, bool intr) {
    // The order of the arguments maps device 0 to the real timer, 1 to the virtual one and 2 to
    // the profiling one. This must precede pit_init; without it pit_init answers 10.
    ASSERT_EQ(0u, pit_assign(PITUNIX_REAL, PITUNIX_VIRTUAL, PITUNIX_PROF));
    pit_init_data_type init{};
    init.intr = intr;
    ASSERT_EQ(0u, pit_init(dev_num, &init));
  }
};

TEST_F(Pit, InvalidDeviceAndOrderOfCalls) {
  pit_init_data_type init{};
  pit_open_data_type open{{1, 0}, PIT_MODE_CYCLIC, nullptr};
  // Device 8 is refused as invalid; opening or terminating valid device 1 before its init is
  // refused with another status.
  EXPECT_EQ(0x13001u, pit_init(8, &init));
  EXPECT_EQ(0x13003u, pit_open(1, &open));
  EXPECT_EQ(0x13001u, pit_open(8, &open));
  EXPECT_EQ(0x13003u, pit_term(1, nullptr));
}

TEST_F(Pit, WithoutAssignTimerZeroHasNoVector) {
  pit_init_data_type init{};
  init.intr = true;
  // Without pit_assign, init answers 10 and leaves the device uninitialised, so a read is refused.
  EXPECT_EQ(10u, pit_init(0, &init));
  EXPECT_EQ(0, pit_data[0].init);
  pit_read_data_type read{};
  EXPECT_EQ(0x1301Fu, pit_read(0, &read));
}

TEST_F(Pit, AssignOnlyOnce) {
  EXPECT_EQ(0u, pit_assign(PITUNIX_VIRTUAL, PITUNIX_REAL, PITUNIX_PROF));
  EXPECT_EQ(SIGVTALRM, pit_data[0].bsp_irq_num);
  EXPECT_EQ(ITIMER_VIRTUAL, pit_data[0].unix_timer);
  EXPECT_EQ(SIGALRM, pit_data[1].bsp_irq_num);
  EXPECT_EQ(SIGPROF, pit_data[2].bsp_irq_num);
  // Any second assign is refused, whatever the mapping.
  EXPECT_EQ(0x13004u, pit_assign(PITUNIX_REAL, PITUNIX_REAL, PITUNIX_REAL));
}

TEST_F(Pit, InitWithInterruptsCatchesAndMasksTheVector) {
  // After assign device 1 is the virtual timer, so its vector is SIGVTALRM, now served by pit_isr.
  // The mode stays none until an open.
  assignAndInit(1, true);
  EXPECT_EQ(pit_isr, ISR_Vector_table[SIGVTALRM]);
  EXPECT_EQ(1, pit_data[1].init);
  EXPECT_EQ(PIT_MODE_NONE, pit_data[1].mode);
}

// On the real-time timer: the virtual and profiling ones count in scheduler ticks.
TEST_F(Pit, CyclicOpenNeedsATimeAndStartsTheHostTimer) {
  assignAndInit(0, false);
  pit_open_data_type zero{{0, 0}, PIT_MODE_CYCLIC, nullptr};
  // A cyclic open with a zero period is refused.
  EXPECT_EQ(0x13020u, pit_open(0, &zero));
  pit_open_data_type two{{2, 0}, PIT_MODE_CYCLIC, nullptr};
  ASSERT_EQ(0u, pit_open(0, &two));
  itimerval v{};
  ASSERT_EQ(0, getitimer(ITIMER_REAL, &v));
  // The host timer repeats with the period given, 2 s.
  EXPECT_EQ(2, v.it_interval.tv_sec);
  EXPECT_EQ(0, v.it_interval.tv_usec);
  // Started one microsecond short of the period: running, and never more than that.
  const long long value = v.it_value.tv_sec * 1000000LL + v.it_value.tv_usec;
  EXPECT_GT(value, 0);
  EXPECT_LE(value, 1999999);
  // Opening a device already open is refused with the status of a second assign.
  EXPECT_EQ(0x13004u, pit_open(0, &two));
}

// What the host timer has left before and after the read brackets what the
// read found elapsed: together they make the period.
TEST_F(Pit, ReadGivesTheTimeElapsedInThePeriod) {
  assignAndInit(0, false);
  // A 100 s period, so no expiry falls inside the test.
  pit_open_data_type open{{100, 0}, PIT_MODE_CYCLIC, nullptr};
  ASSERT_EQ(0u, pit_open(0, &open));
  itimerval before{}, after{};
  pit_read_data_type read{};
  ASSERT_EQ(0, getitimer(ITIMER_REAL, &before));
  ASSERT_EQ(0u, pit_read(0, &read));
  ASSERT_EQ(0, getitimer(ITIMER_REAL, &after));
  const auto usec = [](long long sec, long long usec) { return sec * 1000000 + usec; };
  const long long elapsed = usec(read.time.sec, read.time.usec);
  EXPECT_LT(read.time.usec, 1000000u);
  // For example, with 99.9998 s left before the read, the read must find at least 0.0002 s
  // elapsed; the time left after the read bounds it from above.
  EXPECT_GE(elapsed + usec(before.it_value.tv_sec, before.it_value.tv_usec), 100000000);
  EXPECT_LE(elapsed + usec(after.it_value.tv_sec, after.it_value.tv_usec), 100000000);
}

TEST_F(Pit, ModesThatNeedInterrupts) {
  assignAndInit(0, false);
  for (pit_mode_type mode : {PIT_MODE_CYCLIC_INTR, PIT_MODE_TIMEOUT_INTR}) {
    pit_open_data_type open{{1, 0}, mode, nullptr};
    // On a device initialised without interrupts, interrupt modes are refused and the device stays
    // closed.
    EXPECT_EQ(0x13006u, pit_open(0, &open)) << "mode " << mode;
    EXPECT_FALSE(pit_data[0].open);
  }
  pit_open_data_type none{{1, 0}, PIT_MODE_NONE, nullptr};
  // Mode none is refused with the status of a read on a device with no vector.
  EXPECT_EQ(0x1301Fu, pit_open(0, &none));
}

TEST_F(Pit, CloseStopsTheHostTimer) {
  assignAndInit(0, false);
  // Close before any open is refused.
  EXPECT_EQ(0x13005u, pit_close(0, nullptr));
  pit_open_data_type open{{3, 0}, PIT_MODE_CYCLIC, nullptr};
  ASSERT_EQ(0u, pit_open(0, &open));
  ASSERT_EQ(0u, pit_close(0, nullptr));
  itimerval v{};
  ASSERT_EQ(0, getitimer(ITIMER_REAL, &v));
  // Closing stops the host timer (no time left), resets the mode and marks the device closed.
  EXPECT_EQ(0, v.it_value.tv_sec);
  EXPECT_EQ(0, v.it_value.tv_usec);
  EXPECT_EQ(PIT_MODE_NONE, pit_data[0].mode);
  EXPECT_FALSE(pit_data[0].open);
}

TEST_F(Pit, CloseOfAnInvalidDeviceIsReported) {
  err_handler_type before = err_set_handler(captureReport);
  reported.clear();
  // The invalid close goes through the error handler as well as returning its status; the old
  // handler is put back before the report is compared.
  EXPECT_EQ(0x13001u, pit_close(8, nullptr));
  err_set_handler(before);
  EXPECT_EQ(report(0x10003, 1, "", "invalide device number 8/8"), reported);
}

// Expiries of a cyclic interrupt timer arrive as its vector and call the
// callback with the device; sub-tick routines run first.
int expiries = 0;
int subticks = 0;
// Adds 1 for device 2 and 100 for any other, so a callback given the wrong device shows as a
// multiple of 100.
void countExpiry(int dev_num) { expiries += dev_num == 2 ? 1 : 100; }
// Returns the running count of sub-tick calls.
int countSubtick(int) { return ++subticks; }

TEST_F(Pit, CyclicInterruptExpiryRunsSubticksAndCallback) {
  // Device 2 is the profiling timer, so its vector is SIGPROF; the period is 1000 microseconds.
  assignAndInit(2, true);
  pit_open_data_type open{{0, 1000}, PIT_MODE_CYCLIC_INTR, countExpiry};
  ASSERT_EQ(0u, pit_open(2, &open));
  EXPECT_TRUE(pit_interrupt_clock_open());
  // Asks for 3 sub-tick calls per expiry; the control call hands back the previous sub-tick
  // callback.
  pit_ctrl_data_type ctrl{PIT_CTRL_SUBTICKS, {0, 0}, 3, countSubtick, nullptr};
  ASSERT_EQ(0u, pit_ctrl(2, &ctrl));
  EXPECT_NE(nullptr, ctrl.p_prev_isr_subticks_callback);
  expiries = subticks = 0;
  // pit_isr is called directly, with no signal; one expiry runs the 3 sub-ticks and then the
  // callback once.
  EXPECT_EQ(1, pit_isr(SIGPROF));
  EXPECT_EQ(1, expiries);
  EXPECT_EQ(3, subticks);
  ASSERT_EQ(0u, pit_close(2, nullptr));
  // The interrupt clock counts as open only while such a device is open.
  EXPECT_FALSE(pit_interrupt_clock_open());
}

TEST_F(Pit, CountModeCountsWholePeriods) {
  assignAndInit(0, true);
  pit_open_data_type open{{100, 0}, PIT_MODE_COUNT, nullptr};
  ASSERT_EQ(0u, pit_open(0, &open));
  pit_read_data_type read{};
  // A count-mode read before the restart is refused.
  EXPECT_EQ(0x13021u, pit_read(0, &read));
  pit_ctrl_data_type ctrl{PIT_CTRL_RESTART, {100, 0}, 0, nullptr, nullptr};
  ASSERT_EQ(0u, pit_ctrl(0, &ctrl));
  pit_isr(SIGALRM);
  pit_isr(SIGALRM);
  ASSERT_EQ(0u, pit_read(0, &read));
  // Two whole periods and some of the third.
  EXPECT_GE(read.time.sec, 200u);
  EXPECT_LT(read.time.sec, 300u);
  // A second read straight after is refused with the same status as before the restart.
  EXPECT_EQ(0x13021u, pit_read(0, &read));
}

}  // namespace
