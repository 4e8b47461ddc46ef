// The tool's memory after its set-up, measured inside the node: the node
// starts as the tool starts it (its zone file in the working directory, gone
// at exit) and the benchmarks run as the body of "ROOT".
// Targets: initMemoryMngt, which lays out and fills about 110 MB of host
// memory, under 0.5 s (run once, its time reported as one iteration);
// operator new and delete pairs of 16 to 512 bytes through the whole chain
// (XAPI general memory, the multi allocator with its interceptors, the pools
// or the heap) at 1,000,000 pairs per second or more.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "exec/exec_port.h"
#include "memory/setup/memory_setup.h"
#include "migrator/MigrStart.h"
#include "platform/common/config_words.h"
#include "platform/common/os_calls.h"
#include "platform/fsapi/fs_start.h"
#include "platform/xapi/xapi_startup.h"

namespace {

double setUpSeconds_g = 0;

void BM_InitMemoryMngt(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(setUpSeconds_g);
}
BENCHMARK(BM_InitMemoryMngt)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_NewDelete(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    char* block = new char[size];
    benchmark::DoNotOptimize(block);
    delete[] block;
  }
  state.counters["pairs/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NewDelete)->RangeMultiplier(2)->Range(16, 512);

}  // namespace

int main(int argc, char** argv) { MigrStartNode(argc, argv); }

void root() {
  exec_set_idle_advance(false);
  fsStartNode(kc_ticks2sec);
  const auto start = std::chrono::steady_clock::now();
  initMemoryMngt();
  setUpSeconds_g = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (xapi_startup() != 0) std::exit(2);
  pmd_mode_disable();  // operating-system calls allowed, as after dbg_init
  benchmark::Initialize(&argcount, argarray);
  benchmark::RunSpecifiedBenchmarks();
  std::exit(0);
}
