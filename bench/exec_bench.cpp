// Costs of the executive's hot paths, measured from inside its own tasks.
// Targets: an uncontended semaphore obtain + release under 100 ns; an event
// ping-pong round trip (two task switches) under 5 us; notepad reads and
// preemption mode changes make no system call at all, which the last two
// check by repeating them in a child process that any system call kills.
#include <benchmark/benchmark.h>


#include <cstdio>
#include <cstdlib>

#include "exec/exec.h"
#include "exec_start.h"
#include "syscall_probe.h"

namespace {

constexpr rtems_task_priority benchPriority = 100;
constexpr std::size_t benchStackSize = 1024 * 1024;
constexpr rtems_event_set pingEvent = 0x1, pongEvent = 0x2;
constexpr int syscallProbeRounds = 100000;


void BM_SemaphoreObtainRelease(benchmark::State& state) {
  rtems_id sem = 0;
  rtems_semaphore_create(rtems_build_name('B', 'S', 'E', 'M'), 1, rtems_attribute(state.range(0)), &sem);
  for (auto _ : state) {
    rtems_semaphore_obtain(sem, RTEMS_DEFAULT_OPTIONS, RTEMS_NO_TIMEOUT);
    rtems_semaphore_release(sem);
  }
  rtems_semaphore_delete(sem);
}
BENCHMARK(BM_SemaphoreObtainRelease)->Arg(RTEMS_DEFAULT_ATTRIBUTES)->Arg(RTEMS_BINARY_SEMAPHORE);

rtems_id benchTask_m = 0;

void pong_task(rtems_task_argument) {
  for (;;) {
    rtems_event_set got = 0;
    rtems_event_receive(pingEvent, RTEMS_DEFAULT_OPTIONS, RTEMS_NO_TIMEOUT, &got);
    rtems_event_send(benchTask_m, pongEvent);
  }
}

// The partner has the same priority: each half of the round trip is a block
// in one task and a switch to the other.
void BM_EventPingPong(benchmark::State& state) {
  rtems_id pong = 0;
  rtems_task_create(rtems_build_name('P', 'O', 'N', 'G'), benchPriority, 64 * 1024, RTEMS_DEFAULT_MODES,
                    RTEMS_DEFAULT_ATTRIBUTES, &pong);
  rtems_task_start(pong, pong_task, 0);
  for (auto _ : state) {
    rtems_event_set got = 0;
    rtems_event_send(pong, pingEvent);
    rtems_event_receive(pongEvent, RTEMS_DEFAULT_OPTIONS, RTEMS_NO_TIMEOUT, &got);
  }
  rtems_task_delete(pong);
}
BENCHMARK(BM_EventPingPong);

void read_notepad() {
  kword note = 0;
  rtems_task_get_note(RTEMS_SELF, 11, &note);
  benchmark::DoNotOptimize(note);
}

void BM_NotepadRead(benchmark::State& state) {
  if (!runs_without_system_calls(read_notepad, syscallProbeRounds)) state.SkipWithError("a notepad read made a system call");
  for (auto _ : state) read_notepad();
}
BENCHMARK(BM_NotepadRead);

void toggle_preemption() {
  rtems_mode previous = 0;
  rtems_task_mode(RTEMS_NO_PREEMPT, RTEMS_NO_PREEMPT, &previous);
  rtems_task_mode(RTEMS_DEFAULT_MODES, RTEMS_NO_PREEMPT, &previous);
}

// One iteration turns preemption off and on again.
void BM_PreemptionModeChange(benchmark::State& state) {
  if (!runs_without_system_calls(toggle_preemption, syscallProbeRounds)) state.SkipWithError("a mode change made a system call");
  for (auto _ : state) toggle_preemption();
}
BENCHMARK(BM_PreemptionModeChange);

int argc_m;
char** argv_m;

void bench_task(rtems_task_argument) {
  rtems_task_ident(0, RTEMS_SEARCH_ALL_NODES, &benchTask_m);
  benchmark::Initialize(&argc_m, argv_m);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::fflush(nullptr);
  std::exit(0);
}


}  // namespace

int main(int argc, char** argv) {
  argc_m = argc;
  argv_m = argv;
  ExecStartConfig config;
  config.tasks = 4;
  config.name = rtems_build_name('B', 'N', 'C', 'H');
  config.stackSize = benchStackSize;
  config.priority = benchPriority;
  config.entry = bench_task;
  return exec_start(config);
}
