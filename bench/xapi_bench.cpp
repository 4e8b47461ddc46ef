// XAPI hot paths, measured inside the node: the node starts as the tool
// starts it, memory set-up and XAPI included, and the benchmarks run as the
// body of "ROOT".
//   xsm_p + xsm_v once operating-system calls are allowed (no system call),
//   with the kernel trace tool's semaphore-trace hooks in place;
//   xt_entercritical + xt_exitcritical;
//   xm_getmem + xm_retmem against the general allocator's own malloc + free.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "exec/exec_port.h"
#include "memory/krnltrc/semtrc.h"
#include "migrator/MigrStart.h"
#include "platform/common/os_calls.h"
#include "platform/xapi/xapi_memory.h"
#include "platform/xapi/xapi_sem.h"
#include "platform/xapi/xapi_task.h"

namespace {

MemMngt::Allocator_ifc* general_g = nullptr;  // the allocator behind general memory

void BM_SemaphoreTakeGive(benchmark::State& state) {
  std::uint32_t smid = 0;
  xsm_create("BNCH", 1, 0, &smid);
  for (auto _ : state) {
    xsm_p(smid, 0, 0);
    xsm_v(smid);
  }
  xsm_delete(smid);
}
BENCHMARK(BM_SemaphoreTakeGive);

void BM_MutexTakeGive(benchmark::State& state) {
  std::uint32_t id = 0;
  xsm_create_mutex("BNCM", &id);
  for (auto _ : state) {
    xsm_p_mutex(id, 0, 0);
    xsm_v_mutex(id);
  }
  xsm_delete_mutex(id);
}
BENCHMARK(BM_MutexTakeGive);

void BM_CriticalSection(benchmark::State& state) {
  for (auto _ : state) {
    xt_entercritical();
    xt_exitcritical();
  }
}
BENCHMARK(BM_CriticalSection);

void BM_AllocatorOwnCost(benchmark::State& state) {
  for (auto _ : state) {
    void* block = nullptr;
    general_g->malloc(64, block, 0x20002, 0, nullptr);
    benchmark::DoNotOptimize(block);
    general_g->free(block, 0x20002, nullptr);
  }
}
BENCHMARK(BM_AllocatorOwnCost);

void BM_GeneralMemory(benchmark::State& state) {
  for (auto _ : state) {
    void* block = nullptr;
    xm_getmem(64, &block);
    benchmark::DoNotOptimize(block);
    xm_retmem(block);
  }
}
BENCHMARK(BM_GeneralMemory);

}  // namespace

int main(int argc, char** argv) { MigrStartNode(argc, argv); }

void root() {
  exec_set_idle_advance(false);
  if (MigrRootStart() != 0) std::exit(2);
  general_g = xm_general_allocator();
  static const T_xsm_trace_hooks semaphoreTrace = {SemTrc_CreateCall, SemTrc_PCall, SemTrc_VCall};
  xsm_set_trace_hooks(&semaphoreTrace);
  pmd_mode_disable();  // operating-system calls allowed, as after dbg_init
  benchmark::Initialize(&argcount, argarray);
  benchmark::RunSpecifiedBenchmarks();
  std::exit(0);
}
