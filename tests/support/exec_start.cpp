/*
 * Fills one configuration table and one init-task table from the ExecStartConfig and starts the
 * executive in two phases. Both tables are static, so their addresses stay valid after this
 * function returns. The CPU port is installed before early initialisation, and the stack checker
 * is started between the two phases.
 */
#include "exec_start.h"

#include <cstdio>
#include <cstdlib>

#include "platform/cpu/cpu_port.h"
#include "platform/cpu/stack_check.h"

namespace {

constexpr std::uint32_t ticksPerSecond = 100;
constexpr std::uint32_t ticksPerSlice = 10;

}  // namespace

rtems_status_code exec_start(const ExecStartConfig& c) {
  static rtems_initialization_tasks_table initTask;
  initTask = {c.name, c.stackSize, c.priority, RTEMS_DEFAULT_ATTRIBUTES, c.entry, RTEMS_DEFAULT_MODES, 0};
  static rtems_configuration_table config;
  config = {};
  config.work_space_size = c.workspace;
  config.maximum_tasks = c.tasks;
  config.maximum_timers = c.timers;
  config.maximum_semaphores = c.semaphores;
  config.maximum_message_queues = c.queues;
  config.maximum_messages = c.messages;
  config.maximum_partitions = c.partitions;
  config.maximum_regions = c.regions;
  config.maximum_user_extensions = c.extensions;
  // With 100 ticks a second, each tick is 10000 microseconds, and a time slice of 10 ticks lasts
  // 100 ms.
  config.microseconds_per_tick = 1000000 / ticksPerSecond;
  config.ticks_per_timeslice = ticksPerSlice;
  config.number_of_initialization_tasks = 1;
  config.User_initialization_tasks_table = &initTask;
  static const rtems_cpu_table cpuTable = {};
  cpu_port_install();
  const rtems_status_code rc = rtems_initialize_executive_early(&config, &cpuTable);
  if (rc != RTEMS_SUCCESSFUL) {
    std::fprintf(stderr, "executive early initialisation failed with status %d\n", rc);
    return rc;
  }
  if (c.stackChecker) Stack_check_Initialize();
  rtems_initialize_executive_late();
}
