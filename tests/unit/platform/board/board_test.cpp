// The board start-up as the tool runs it: no interval timer is bound to a
// host timer, so timer 0 has no vector.
#include <gtest/gtest.h>

#include <csignal>

#include "platform/board/board.h"
#include "platform/board/board_pic.h"
#include "platform/board/pit.h"
#include "platform/common/config_words.h"
#include "platform/common/crc.h"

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

}  // namespace
