// The fast kernel calls the node's layers make on every trace line, lock and
// allocation, measured inside "ROOT" of the real start-up: t_ident_fast and
// t_getreg_fast must make no system call.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "exec/exec_port.h"
#include "migrator/MigrStart.h"
#include "platform/kernel/kernel_api.h"
#include "syscall_probe.h"

namespace {

constexpr int syscallProbeRounds = 100000;

void identFast() {
  std::uint32_t tid = 0;
  t_ident_fast(&tid);
  benchmark::DoNotOptimize(tid);
}

void getregFast() {
  kword value = 0;
  t_getreg_fast(3, &value);
  benchmark::DoNotOptimize(value);
}

void BM_IdentFast(benchmark::State& state) {
  if (!runs_without_system_calls(identFast, syscallProbeRounds)) state.SkipWithError("t_ident_fast made a system call");
  for (auto _ : state) identFast();
}
BENCHMARK(BM_IdentFast);

void BM_GetregFast(benchmark::State& state) {
  if (!runs_without_system_calls(getregFast, syscallProbeRounds)) state.SkipWithError("t_getreg_fast made a system call");
  for (auto _ : state) getregFast();
}
BENCHMARK(BM_GetregFast);

}  // namespace

int main(int argc, char** argv) { MigrStartNode(argc, argv); }

void root() {
  exec_set_idle_advance(false);
  benchmark::Initialize(&argcount, argarray);
  benchmark::RunSpecifiedBenchmarks();
  std::exit(0);
}
