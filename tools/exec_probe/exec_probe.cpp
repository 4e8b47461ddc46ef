// exec_probe: starts the executive with the stack checker and runs one
// scenario in its init task, so that the ways the process ends (fatal errors,
// blown stacks, stuck systems) can be checked from outside by their status.
//
//   exec_probe fatal N | stackblow [trc] | stackok [trc] | deadlock | delayloop
//              | wkafter TICKS | backtrace CAPACITY | stop
// It starts the executive alone, without the board, whose start would act on
// the stop signals every tool takes first: a stop request ends it at the next
// tick idle advances, "exec_probe: ended by signal N" and status 128+N ("stop":
// SIGTERM raised by the probe itself, then a delay loop).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "exec/exec.h"
#include "exec/exec_port.h"
#include "exec/exec_show.h"
#include "platform/common/run_stop.h"
#include "platform/common/trc_printer.h"
#include "exec_start.h"
#include "test_files.h"

namespace {

constexpr rtems_task_priority initPriority = 100;
constexpr rtems_task_priority workerPriority = 50;  // more urgent: runs as soon as started
constexpr std::size_t stackSize = 64 * 1024;
constexpr rtems_event_set doneEvent = 0x1;

const char* argument_m = "0";

unsigned long argument_number() { return std::strtoul(argument_m, nullptr, 0); }

[[noreturn]] void finish(int status) {
  std::fflush(stdout);
  std::exit(status);
}

// Blocks the calling task until doneEvent arrives (never, for most scenarios).
void wait_done() {
  rtems_event_set got = 0;
  rtems_event_receive(doneEvent, RTEMS_DEFAULT_OPTIONS, RTEMS_NO_TIMEOUT, &got);
}

rtems_id start_worker(const char* name, rtems_task_entry entry, rtems_task_argument argument) {
  rtems_id id = 0;
  rtems_status_code status =
      rtems_task_create(rtems_build_name(name[0], name[1], name[2], name[3]), workerPriority, stackSize,
                        RTEMS_DEFAULT_MODES, RTEMS_DEFAULT_ATTRIBUTES, &id);
  if (status == RTEMS_SUCCESSFUL) status = rtems_task_start(id, entry, argument);
  if (status != RTEMS_SUCCESSFUL) {
    std::fprintf(stderr, "exec_probe: cannot start %s: %d\n", name, status);
    finish(90);
  }
  return id;
}

unsigned char* own_stack_area() {
  Exec_task_info self;
  rtems_status_code status = exec_task_info(RTEMS_SELF, &self);
  return status == RTEMS_SUCCESSFUL ? static_cast<unsigned char*>(self.stack_area) : nullptr;
}

rtems_id initId_m = 0;

struct Stack_write {
  std::size_t from, to;  // offsets into the stack area
};

// Writes over part of the worker's own stack area, then switches out so the
// checker looks at it, then tells the init task it survived.
void stack_writer(rtems_task_argument argument) {
  const Stack_write* range = reinterpret_cast<const Stack_write*>(argument);
  volatile unsigned char* area = own_stack_area();
  for (std::size_t at = range->from; at < range->to; ++at) area[at] = 0x5A;
  rtems_task_wake_after(1);
  rtems_event_send(initId_m, doneEvent);
  wait_done();
}

void run_stack_writer(const Stack_write& range) {
  start_worker("STKW", stack_writer, reinterpret_cast<rtems_task_argument>(&range));
  wait_done();
  finish(0);
}

void cmd_fatal() { rtems_fatal_error_occurred(std::uint32_t(argument_number())); }

// Over the pattern at area + 8 .. + 23: the next switch-out ends the process.
const Stack_write overPattern = {8, 24};
void cmd_stackblow() { run_stack_writer(overPattern); }

// Deep use that stays just above the pattern.
const Stack_write downToPattern = {24, 1024};
void cmd_stackok() { run_stack_writer(downToPattern); }

rtems_id semaphores_m[2];

// Each worker holds one binary semaphore and then wants the other's.
void crossing_worker(rtems_task_argument which) {
  rtems_semaphore_obtain(semaphores_m[which], RTEMS_DEFAULT_OPTIONS, RTEMS_NO_TIMEOUT);
  rtems_task_wake_after(1);
  rtems_semaphore_obtain(semaphores_m[1 - which], RTEMS_DEFAULT_OPTIONS, RTEMS_NO_TIMEOUT);
}

void cmd_deadlock() {
  for (int i = 0; i < 2; ++i) {
    rtems_semaphore_create(rtems_build_name('S', 'E', 'M', char('0' + i)), 1, RTEMS_BINARY_SEMAPHORE,
                           &semaphores_m[i]);
  }
  start_worker("CRS0", crossing_worker, 0);
  start_worker("CRS1", crossing_worker, 1);
  wait_done();
}

void delay_loop(rtems_task_argument) {
  for (;;) rtems_task_wake_after(1);
}

void cmd_delayloop() {
  start_worker("LOOP", delay_loop, 0);
  wait_done();
}

void cmd_stop() {
  std::raise(SIGTERM);
  delay_loop(0);
}

void cmd_wkafter() {
  rtems_task_wake_after(rtems_interval(argument_number()));
  std::printf("ticks=%u\n", rtems_clock_get_ticks_since_boot());
  finish(0);
}

void cmd_backtrace() {
  // Switch out once so the saved context is a real place in this task.
  rtems_task_wake_after(1);
  constexpr int maxEntries = 64;
  kword ips[maxEntries] = {};
  int size = int(argument_number());
  if (size > maxEntries) size = maxEntries;
  rtems_status_code status = rtems_task_get_backtrace(RTEMS_SELF, ips, &size);
  Exec_task_info self;
  exec_task_info(RTEMS_SELF, &self);
  const char* first = size == 0 ? "none" : ips[0] == self.saved_ip ? "saved-ip" : "other";
  std::printf("status=%d entries=%d first=%s\n", status, size, first);
  for (int i = 0; i < size; ++i) std::printf("ip[%02d]: 0x%016lx\n", i, static_cast<unsigned long>(ips[i]));
  finish(0);
}

struct Probe_command {
  const char* name;
  void (*run)();
};

const Probe_command commands[] = {
    {"fatal", cmd_fatal},         {"stackblow", cmd_stackblow}, {"stackok", cmd_stackok},
    {"deadlock", cmd_deadlock},   {"delayloop", cmd_delayloop}, {"wkafter", cmd_wkafter},
    {"backtrace", cmd_backtrace}, {"stop", cmd_stop},
};

void endByStop(int sig) { finish(run_stop_tool_end("exec_probe", sig)); }
void stopPoint() { run_stop_point(); }

void (*command_m)() = nullptr;

void init_task(rtems_task_argument) {
  rtems_task_ident(0, RTEMS_SEARCH_ALL_NODES, &initId_m);
  command_m();
  finish(0);
}

int usage() {
  std::fprintf(stderr,
               "usage: exec_probe fatal N | stackblow [trc] | stackok [trc] | deadlock | delayloop"
               " | wkafter TICKS | backtrace CAPACITY | stop\n");
  return 99;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  for (const Probe_command& c : commands) {
    if (std::strcmp(argv[1], c.name) == 0) command_m = c.run;
  }
  if (command_m == nullptr) return usage();
  if (argc > 2) argument_m = argv[2];
  testsupport::traceToFile();
  if (argc > 2 && std::strcmp(argv[2], "trc") == 0) trc_init(true);

  run_stop_set_handler(endByStop);
  exec_add_tick_hook(stopPoint);
  ExecStartConfig config;
  config.stackChecker = true;
  config.name = rtems_build_name('I', 'N', 'I', 'T');
  config.stackSize = stackSize;
  config.priority = initPriority;
  config.entry = init_task;
  return exec_start(config);
}
