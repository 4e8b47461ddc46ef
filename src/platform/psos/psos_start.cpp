/*
 * Starts the executive from the pSOS+ configuration table, then builds the pSOS+ objects that the
 * rest of the layer needs. psos_init fills the executive's configuration from the table, installs
 * the CPU port and runs the early and late initialization, and the single initialization task
 * "ROOT" then runs _pSOS_setup. That task creates region 0 in the memory behind the executive
 * workspace, takes the event-timer records from it as a partition of 16-byte buffers, hands them
 * to the event timers and calls the root entry. psos_setup_fail_at lets a test make one of these
 * steps return a chosen status.
 */
#include <cstdio>

#include "exec/exec.h"
#include "platform/common/config_words.h"
#include "platform/common/owned_mem.h"
#include "platform/common/std_out.h"
#include "platform/cpu/cpu_port.h"
#include "platform/cpu/stack_check.h"
#include "platform/psos/psos.h"
#include "platform/psos/psos_internal.h"

std::size_t Workspace_Size;
rtems_id G_rn0_id;
rtems_id ev_timer_partition;
rtems_configuration_table Configuration;
rtems_cpu_table Cpu_table;
// The only initialization task; its entry is _pSOS_setup, and psos_init sets its stack size.
rtems_initialization_tasks_table Initialization_tasks[1] = {
    {rtems_build_name('R', 'O', 'O', 'T'), 0, 1, RTEMS_DEFAULT_ATTRIBUTES, _pSOS_setup, RTEMS_DEFAULT_MODES, 0}};

namespace {

constexpr std::uint32_t ev_timer_record_size = 16;

Psos_setup_step forced_step = PSOS_SETUP_NONE;
std::uint32_t forced_status = RTEMS_SUCCESSFUL;

// One step of the set-up: the executive call, unless a test forces its answer.
template <class Call>
std::uint32_t setup_call(Psos_setup_step step, Call call) {
  // The step chosen by psos_setup_fail_at returns the forced status without making the call.
  if (step == forced_step) return forced_status;
  return call();
}

[[noreturn]] void setup_failed(const char* call, std::uint32_t status) {
  std_err_printf("_pSOS_setup: %s failed with status %u\n", call, static_cast<unsigned>(status));
  // Prints the failing call and its status before the fatal error stops the system.
  rtems_fatal_error_occurred(status);
}

}  // namespace

const pSOS_CT* psos_config_table() { return reinterpret_cast<const pSOS_CT*>(anchor->psosct); }

void psos_setup_fail_at(Psos_setup_step step, std::uint32_t status) {
  forced_step = step;
  forced_status = status;
}

void psos_init() {
  const pSOS_CT* ct = psos_config_table();
  Workspace_Size = _Workspace_Size;
  Cpu_table = rtems_cpu_table{};
  Configuration = rtems_configuration_table{};
  // The workspace takes the front of region 0's area, and _pSOS_setup starts region 0 right after
  // it.
  Configuration.work_space_start = reinterpret_cast<void*>(ct->kc_rn0sadr);
  Configuration.work_space_size = Workspace_Size;
  Configuration.maximum_tasks = ct->kc_ntask;
  Configuration.maximum_timers = ct->kc_ntimer;
  Configuration.maximum_semaphores = ct->kc_nsema4;
  Configuration.maximum_message_queues = ct->kc_nqueue;
  Configuration.maximum_messages = ct->kc_nmsgbuf;
  Configuration.maximum_partitions = 100;
  Configuration.maximum_regions = 100;
  Configuration.maximum_ports = 0;
  Configuration.maximum_periods = 0;
  Configuration.maximum_user_extensions = 1;
  // For example, 100 ticks per second give 10000 microseconds per tick.
  Configuration.microseconds_per_tick = 1000000 / ct->kc_ticks2sec;
  Configuration.ticks_per_timeslice = ct->kc_ticks2slice;
  Configuration.number_of_initialization_tasks = 1;
  Configuration.User_initialization_tasks_table = Initialization_tasks;
  // The root task's stack holds both pSOS+ stacks plus the extra margin, sized the same way
  // t_create sizes other tasks.
  Initialization_tasks[0].stack_size = std::size_t(ct->kc_rootustk) + ct->kc_rootsstk + _Extra_Stacksize;

  // The CPU port is installed before the executive is initialized.
  cpu_port_install();
  rtems_status_code status = rtems_initialize_executive_early(&Configuration, &Cpu_table);
  if (status != RTEMS_SUCCESSFUL) rtems_fatal_error_occurred(status);
  // Stack checking starts between the early and late stages, and only when _Enable_Stackprobe is
  // non-zero.
  if (_Enable_Stackprobe != 0) Stack_check_Initialize();
  rtems_initialize_executive_late();
}

void _pSOS_setup(rtems_task_argument) {
  const pSOS_CT* ct = psos_config_table();
  // Region 0 must be longer than the workspace; for example, 0x100000 bytes with a 0x40000-byte
  // workspace give a region of 0xC0000 bytes that starts 0x40000 into the area.
  std::uint32_t status = setup_call(PSOS_SETUP_REGION, [&] {
    // The executive workspace lies in front of region 0.
    if (ct->kc_rn0len <= Workspace_Size) return std::uint32_t(RTEMS_INVALID_SIZE);
    return std::uint32_t(rtems_region_create(rtems_build_name('R', 'N', '#', '0'),
                                             reinterpret_cast<char*>(ct->kc_rn0sadr) + Workspace_Size,
                                             ct->kc_rn0len - Workspace_Size, ct->kc_rn0usize,
                                             RTEMS_DEFAULT_ATTRIBUTES, &G_rn0_id));
  });
  if (status != RTEMS_SUCCESSFUL) setup_failed("rtems_region_create (RN#0)", status);
  // Registers the whole area, workspace included, as owned node RAM.
  owned_mem_add(reinterpret_cast<void*>(ct->kc_rn0sadr), ct->kc_rn0len, OWNED_NODE_RAM);

  // One 16-byte record per timer; for example, a kc_ntimer of 32 needs 512 bytes, which the
  // partition splits into 32 buffers.
  const std::size_t length = std::size_t(ct->kc_ntimer) * ev_timer_record_size;
  void* records = nullptr;
  status = setup_call(PSOS_SETUP_SEGMENT, [&] {
    // With RTEMS_NO_WAIT the setup fails at once instead of waiting when region 0 has too little
    // room.
    return std::uint32_t(rtems_region_get_segment(G_rn0_id, length, RTEMS_NO_WAIT, 0, &records));
  });
  if (status != RTEMS_SUCCESSFUL) setup_failed("rtems_region_get_segment (EVTM records)", status);

  status = setup_call(PSOS_SETUP_PARTITION, [&] {
    return std::uint32_t(rtems_partition_create(rtems_build_name('E', 'V', 'T', 'M'), records, length,
                                                ev_timer_record_size, RTEMS_DEFAULT_ATTRIBUTES,
                                                &ev_timer_partition));
  });
  if (status != RTEMS_SUCCESSFUL) setup_failed("rtems_partition_create (EVTM)", status);

  // Must come before the root entry runs, because the timer calls index the records and their
  // generations.
  ev_timer_attach(records, ct->kc_ntimer);
  // The root entry runs inside the ROOT task and takes no arguments.
  reinterpret_cast<void (*)()>(ct->kc_rootsadr)();
}

// Empty entry points.
void psos() {}
void psos_svc() {}
void psos_io() {}
void psos_iret() {}
