// buf_crc32 throughput: the memory manager and the database checksum whole
// blocks with it, so it must keep 200 MB/s or more.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/common/crc.h"

namespace {

void BM_buf_crc32(benchmark::State& state) {
  mk_crc32_table(0x04C11DB7, crc32_hw);
  const auto size = static_cast<std::size_t>(state.range(0));
  std::unique_ptr<unsigned char[]> data(new unsigned char[size]);
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<unsigned char>(i * 131u);
  for (auto _ : state) {
    benchmark::DoNotOptimize(buf_crc32(data.get(), size, 0xFFFFFFFF));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_buf_crc32)->Arg(451)->Arg(4096)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
