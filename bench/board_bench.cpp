// The board lock is the memory manager's interrupt lock: taken on every
// allocation, so a disable/enable pair must stay far below a system call.
#include <benchmark/benchmark.h>

#include "platform/board/board_intr.h"

namespace {

void BM_BoardDisableEnablePair(benchmark::State& state) {
  for (auto _ : state) {
    board_disable_intrs();
    board_enable_intrs();
  }
}
BENCHMARK(BM_BoardDisableEnablePair);

void BM_BoardNestedPair(benchmark::State& state) {
  board_disable_intrs();
  for (auto _ : state) {
    board_disable_intrs();
    board_enable_intrs();
  }
  board_enable_intrs();
}
BENCHMARK(BM_BoardNestedPair);

}  // namespace

BENCHMARK_MAIN();
