// The board's own interrupts on signal 24 and the nested board lock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <vector>

#include "platform/board/board.h"
#include "platform/board/board_intr.h"
#include "platform/board/board_pic.h"
#include "platform/cpu/cpu_port.h"
#include "syscall_probe.h"

namespace {

// Device numbers handed to handlers, in the order the handlers ran; SetUp clears it.
std::vector<int> devicesRun;
void recordDevice(int dev_num) { devicesRun.push_back(dev_num); }

// Board interrupt intr arrives as the host signal carries it.
void boardInterrupt(int intr) {
  sigval value{};
  // The interrupt number travels as the signal's value. The signal is only queued here, and the
  // handler runs later at a dispatch point.
  value.sival_int = intr;
  ASSERT_EQ(0, sigqueue(getpid(), SIGXCPU, value));
}

class BoardIntr : public ::testing::Test {
 protected:
  // Once per suite the controller is set up before the board vector is attached to it.
  static void SetUpTestSuite() {
    interupt_init();
    ASSERT_EQ(0u, pic_init(0, nullptr));
    board_intr_attach_vector();
  }

  void SetUp() override {
    // Rerun per test: later tests expect entry 7 unmasked although earlier ones masked it.
    interupt_init();
    devicesRun.clear();
    pix_IRQ_Level = CPU_LEVEL_OPEN;
  }

  void TearDown() override {
    while (disable_intr_count > 0) board_enable_intrs();
    pix_IRQ_Level = CPU_LEVEL_OPEN;
  }
};

// An enable with no disable leaves the count at 0 and the level as it was.
TEST_F(BoardIntr, EnableWithoutDisableChangesNothing) {
  pix_IRQ_Level = 1;
  board_enable_intrs();
  EXPECT_EQ(0, disable_intr_count);
  EXPECT_EQ(1u, pix_IRQ_Level);
  EXPECT_EQ(0, board_get_mask_status(7));
}

// While the count is above 0 the level is 31 and entry 7 reports status 2; only the enable that
// brings the count back to 0 restores level 0.
TEST_F(BoardIntr, NestedDisablesOpenOnlyAtTheOutermostEnable) {
  board_disable_intrs();
  board_disable_intrs();
  EXPECT_EQ(31u, pix_IRQ_Level);
  EXPECT_EQ(2, board_get_mask_status(7));
  board_enable_intrs();
  EXPECT_EQ(31u, pix_IRQ_Level);
  EXPECT_EQ(2, board_get_mask_status(7));
  board_enable_intrs();
  EXPECT_EQ(0u, pix_IRQ_Level);
  EXPECT_EQ(0, board_get_mask_status(7));
}

// Enable restores the level that disable found (1 here), not an open level.
TEST_F(BoardIntr, EnableRestoresTheLevelItFound) {
  pix_IRQ_Level = 1;
  board_disable_intrs();
  board_enable_intrs();
  EXPECT_EQ(1u, pix_IRQ_Level);
}

TEST_F(BoardIntr, InterruptRunsAtADispatchPointWithItsDevice) {
  // The handler receives the device value given here (42), not the interrupt number 7.
  board_set_intr_handler(7, recordDevice, 42);
  boardInterrupt(7);
  EXPECT_TRUE(devicesRun.empty());
  board_wait_point();
  EXPECT_EQ(std::vector<int>{42}, devicesRun);
}

// An interrupt arriving while disabled is held through both a wait point and the inner enable; the
// outermost enable runs it.
TEST_F(BoardIntr, InterruptWhileDisabledRunsAtTheOutermostEnable) {
  board_set_intr_handler(7, recordDevice, 42);
  board_disable_intrs();
  board_disable_intrs();
  boardInterrupt(7);
  board_wait_point();
  board_enable_intrs();
  EXPECT_TRUE(devicesRun.empty());
  board_enable_intrs();
  EXPECT_EQ(std::vector<int>{42}, devicesRun);
}

TEST_F(BoardIntr, MaskedEntryIgnoresItsInterrupt) {
  board_set_intr_handler(7, recordDevice, 1);
  board_set_intr_handler(8, recordDevice, 2);
  board_mask_intr(7);
  // Status 1: entry 8 still has a handler and is unmasked, so the signal itself stays open.
  EXPECT_EQ(1, board_get_mask_status(7));
  boardInterrupt(7);
  boardInterrupt(8);
  board_wait_point();
  EXPECT_EQ(std::vector<int>{2}, devicesRun);
}

// Masking the last unmasked entry with a handler holds signal 24; unmasking
// releases it and runs the entry's pending interrupt at once.
TEST_F(BoardIntr, LastMaskHoldsTheSignalAndUnmaskRunsThePendingEntry) {
  board_set_intr_handler(7, recordDevice, 1);
  board_mask_intr(7);
  // Status 2: entry 7 is the only entry with a handler, so masking it holds the signal.
  EXPECT_EQ(2, board_get_mask_status(7));
  board_set_intr_pending(7);
  board_unmask_intr(7);
  EXPECT_EQ(0, board_get_mask_status(7));
  EXPECT_EQ(std::vector<int>{1}, devicesRun);
}

TEST_F(BoardIntr, NumbersOutsideTheTableAreIgnored) {
  // A number outside the table still returns 0; masking it, marking it pending or raising it has
  // no effect.
  EXPECT_EQ(0, board_set_intr_handler(200, recordDevice, 1));
  board_mask_intr(200);
  board_set_intr_pending(-1);
  boardInterrupt(200);
  board_wait_point();
  EXPECT_TRUE(devicesRun.empty());
  EXPECT_EQ(0, board_get_mask_status(7));
  EXPECT_EQ(0, board_clear_intr_pending());
}

TEST_F(BoardIntr, ResetHandlerStopsDelivery) {
  board_set_intr_handler(7, recordDevice, 1);
  // Resetting returns 0 and removes the handler, so later arrivals run nothing.
  EXPECT_EQ(0, board_reset_intr_handler(7));
  boardInterrupt(7);
  board_wait_point();
  EXPECT_TRUE(devicesRun.empty());
}

// Two levels deep, so both the inner and the outermost enable paths are exercised.
void nestedDisableEnable() {
  board_disable_intrs();
  board_disable_intrs();
  board_enable_intrs();
  board_enable_intrs();
}

// The lock counts as released only when both the level and the count are back to 0.
bool lockReleased() { return pix_IRQ_Level == 0 && disable_intr_count == 0; }

TEST_F(BoardIntr, DisableEnablePairMakesNoSystemCall) {
  board_wait_point();  // whatever earlier tests left pending
  // Runs the pair 1000 times; the check must see no system call and the lock released.
  EXPECT_TRUE(runs_without_system_calls(nestedDisableEnable, 1000, lockReleased));
}

}  // namespace
