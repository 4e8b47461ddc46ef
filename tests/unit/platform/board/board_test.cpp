// The board start-up as the tool runs it: no interval timer is bound to a
// host timer, so timer 0 has no vector.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/board/board.h"
#include "platform/board/board_pic.h"
#include "platform/board/pit.h"
#include "platform/board/scc.h"
#include "exec/exec_port.h"
#include "platform/common/config_words.h"
#include "platform/common/crc.h"
#include "test_files.h"

namespace {

TEST(Board, HardwareInitAnswersTenWithTheControllerReady) {
  for (pit_data_type& d : pit_data) d = pit_data_type{};
  pit_timers_assigned = false;
  EXPECT_EQ(10u, hardware_init("prozone_board_test"));
  EXPECT_EQ(0xFC891918u, crc32("123456789", 9));
  EXPECT_EQ(0, pit_data[0].init);
  EXPECT_EQ(pix_stray_signal, ISR_Vector_table[SIGTERM]);
  struct sigaction sa {};
  ASSERT_EQ(0, sigaction(SIGTERM, nullptr, &sa));
  EXPECT_NE(SIG_DFL, sa.sa_handler);
}

TEST(Board, RamQueriesGiveTheEntrysBlock) {
  free_mem_start = 0x10000;
  ram_size = 0x2000;
  EXPECT_EQ(0x10000u, board_get_ram_base());
  EXPECT_EQ(0x2000u, board_get_ram_size());
}

// Every level idle opens on its way to the host wait serves the pending
// vectors; one that readied a task sends idle to the dispatch, never to sleep.
// With a buffered line open idle would otherwise wait for the next byte. The
// case runs in a child, so a wait that never ends fails it instead of hanging.
TEST(Board, IdleNeverWaitsWithATaskReadyToRun) {
  const std::string dir = testsupport::makeScratchDir("board_idle");
  ASSERT_FALSE(dir.empty());
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(3);
    std::ofstream("scce") << "";
    scc_init_data_type init{};
    init.intr = true;
    init.intr_num = SIGIO;
    unsigned char rx[16], tx[16];
    scc_open_data_type o{};
    o.mode = SCC_MODE_BUF;
    o.p_rx_buf = rx;
    o.rx_buf_size = sizeof rx;
    o.p_tx_buf = tx;
    o.tx_buf_size = sizeof tx;
    o.p_wait_callback = [](int, scc_direction, std::uint32_t) { return false; };
    o.p_ready_callback = [](int, scc_direction) {};
    if (scc_init(4, &init) != 0 || scc_open(4, &o) != 0 || !scc_buffered_open()) _exit(4);
    _Context_Switch_necessary = true;
    _exit(board_idle_vectors() ? 0 : 1);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  pid_t reaped = 0;
  // Polls for about 30 s: a guard against the hang, not a measure.
  for (int polls = 3000; (reaped = waitpid(child, &status, WNOHANG)) == 0 && polls > 0; --polls)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (reaped == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    ADD_FAILURE() << "idle waited with a task ready";
  } else {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  testsupport::removeScratchDir(dir);
}

}  // namespace
