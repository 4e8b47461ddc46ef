// The random-operation test regenerates file contents before every write and
// after every read: fill_buffer of 10 MB at offset 10 MB (about 5 million
// generator steps) must stay under 100 ms.
#include <benchmark/benchmark.h>

#include "nodefs/FsDiag.h"

namespace {

void BM_fill_buffer_10MB_at_10MB(benchmark::State& state) {
  fsrandom::seed[123] = 0x1234567;
  for (auto _ : state) {
    fsrandom::fill_buffer(10 * 1000 * 1000, 123, 10 * 1000 * 1000);
    benchmark::DoNotOptimize(fsrandom::buffer[0]);
  }
}
BENCHMARK(BM_fill_buffer_10MB_at_10MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
