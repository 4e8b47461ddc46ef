// Costs of the memory manager's allocation paths, with released-memory fills
// on and the board interrupt lock, as the node's system pools run.
// Targets: a 64-byte allocate + release through a controller over a BC pool
// at 1,000,000 pairs per second or more; a heap soak of random sizes from 16
// to 4,096 bytes with up to 10,000 live blocks under 5 us per operation on
// average (the free-list length it ends with is reported beside it).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <vector>

#include "memory/memmngt/allocatorctrl.h"
#include "memory/memmngt/allocatordynamic.h"
#include "memory/memmngt/allocatorpool.h"
#include "memory/memmngt/factory.h"
#include "memory/memmngt/memmngt_layout.h"
#include "memory/memmngt/tracedebug.h"

namespace {

using namespace MemMngt;

// The parent the factory takes the pool's memory from.
class HostHeap : public Allocator_ifc {
 public:
  Status malloc(std::size_t size, void*& buffer, Options, Time, ProtectionContext*) override {
    buffer = std::aligned_alloc(alignUnit, roundUpA(size));
    return buffer != nullptr ? Status_OK : Status_Empty;
  }
  Status free(void* buffer, Options, ProtectionContext*) override {
    std::free(buffer);
    return Status_OK;
  }
  Status sync(void*, std::size_t, int&, Options) override { return Status_NotSupported; }
  Status getSize(void*, std::size_t&, Options) override { return Status_NotSupported; }
  void setDefaultOptions(Options) override {}
  Options getDefaultOptions() override { return 0xFFFF0000u; }
  void* getRecoverAddress() override { return nullptr; }
  void print(Ostream&) const override {}
};

void BM_PoolPair64(benchmark::State& state) {
  TraceDebug::checkReleasedWrites = 1;
  HostHeap parent;
  AllocatorPool* pool = Factory::createPool(parent, ChunkType_BC, 64, 64, 0, 0, nullptr);
  AllocatorCtrl ctrl(pool, LockType_Intr);
  for (auto _ : state) {
    void* p = nullptr;
    ctrl.malloc(64, p, 0, 0, nullptr);
    benchmark::DoNotOptimize(p);
    ctrl.free(p, 0, nullptr);
  }
  state.counters["pairs/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PoolPair64);

void BM_HeapSoak(benchmark::State& state) {
  TraceDebug::checkReleasedWrites = 1;
  constexpr std::size_t areaSize = 96u << 20;
  constexpr std::size_t maxLive = 10000;
  constexpr int operations = 1000000;
  void* area = std::aligned_alloc(alignUnit, areaSize);
  double freeList = 0;
  double microseconds = 0;
  for (auto _ : state) {
    auto* heap = new AllocatorDynamic(ChunkType_BC, area, areaSize);
    AllocatorCtrl ctrl(heap, LockType_Intr);
    std::mt19937 random(12345);
    std::uniform_int_distribution<std::size_t> size(16, 4096);
    std::vector<void*> live;
    live.reserve(maxLive);
    auto start = std::chrono::steady_clock::now();
    for (int op = 0; op < operations; ++op) {
      bool take = live.empty() || (live.size() < maxLive && (random() & 1) != 0);
      if (take) {
        void* p = nullptr;
        ctrl.malloc(size(random), p, 0, 0, nullptr);
        live.push_back(p);
      } else {
        std::size_t i = random() % live.size();
        ctrl.free(live[i], 0, nullptr);
        live[i] = live.back();
        live.pop_back();
      }
    }
    microseconds = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    freeList = static_cast<double>(heap->freeListLength());
    delete heap;
  }
  std::free(area);
  state.counters["us/op"] = microseconds / operations;
  state.counters["freeList"] = freeList;
  state.SetItemsProcessed(static_cast<std::int64_t>(operations) * state.iterations());
}
BENCHMARK(BM_HeapSoak)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
