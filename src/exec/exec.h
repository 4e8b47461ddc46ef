// The executive: a Classic-API real-time kernel that runs every node task as a
// cooperative user context inside one host thread. Directive names, status
// codes and bit values are the ones the pSOS+ layer passes through unchanged.
#ifndef KELDO_EXEC_EXEC_H
#define KELDO_EXEC_EXEC_H

#include <cstddef>
#include <cstdint>

#include "exec/kword.h"

// Object ids pack generation << 24, class << 16 and an index starting at 1, so no object has id 0;
// 0 (RTEMS_SELF) names the running task instead.
typedef std::uint32_t rtems_id;
// Usually built with rtems_build_name; rtems_extension_create refuses name 0 with
// RTEMS_INVALID_NAME.
typedef std::uint32_t rtems_name;
typedef std::uint32_t rtems_attribute;
typedef std::uint32_t rtems_option;
typedef std::uint32_t rtems_mode;
typedef std::uint32_t rtems_task_priority;
typedef std::uint32_t rtems_interval;  // clock ticks
// One bit per event, so 32 events per task; sends are ORed into the pending set, so an event sent
// twice before it is received counts once.
typedef std::uint32_t rtems_event_set;
// Passed to the handler set by rtems_signal_catch; rtems_signal_send refuses an empty set with
// RTEMS_INVALID_NUMBER.
typedef std::uint32_t rtems_signal_set;
typedef kword rtems_task_argument;     // carries addresses, so one machine word

typedef void (*rtems_task_entry)(rtems_task_argument);
typedef void (*rtems_asr_entry)(rtems_signal_set);
// Called with the id and user data stored in the watchdog; _Thread_Timeout has this shape too.
typedef void (*rtems_timer_service_routine_entry)(rtems_id, void*);

// Values are numbered explicitly and returned as they stand; _TOD_Seconds_until, for instance,
// answers 11 when no time of day is set and 20 for a wall time that is invalid or not in the
// future.
enum rtems_status_code {
  RTEMS_SUCCESSFUL = 0,
  RTEMS_TASK_EXITTED = 1,
  RTEMS_MP_NOT_CONFIGURED = 2,
  RTEMS_INVALID_NAME = 3,
  RTEMS_INVALID_ID = 4,
  RTEMS_TOO_MANY = 5,
  RTEMS_TIMEOUT = 6,
  RTEMS_OBJECT_WAS_DELETED = 7,
  RTEMS_INVALID_SIZE = 8,
  RTEMS_INVALID_ADDRESS = 9,
  RTEMS_INVALID_NUMBER = 10,
  RTEMS_NOT_DEFINED = 11,
  RTEMS_RESOURCE_IN_USE = 12,
  RTEMS_UNSATISFIED = 13,
  RTEMS_INCORRECT_STATE = 14,
  RTEMS_ALREADY_SUSPENDED = 15,
  RTEMS_ILLEGAL_ON_SELF = 16,
  RTEMS_ILLEGAL_ON_REMOTE_OBJECT = 17,
  RTEMS_CALLED_FROM_ISR = 18,
  RTEMS_INVALID_PRIORITY = 19,
  RTEMS_INVALID_CLOCK = 20,
  RTEMS_INVALID_NODE = 21,
  RTEMS_NOT_CONFIGURED = 22,
  RTEMS_NOT_OWNER_OF_RESOURCE = 23,
  RTEMS_NOT_IMPLEMENTED = 24,
  RTEMS_INTERNAL_ERROR = 25,
  RTEMS_PROXY_BLOCKING = 26,
  RTEMS_NO_MEMORY = 27
};

// Attribute bits.
constexpr rtems_attribute RTEMS_DEFAULT_ATTRIBUTES = 0x00;
constexpr rtems_attribute RTEMS_FLOATING_POINT = 0x01;
constexpr rtems_attribute RTEMS_GLOBAL = 0x02;             // refused: no multiprocessing
constexpr rtems_attribute RTEMS_PRIORITY = 0x04;           // else FIFO waiting
constexpr rtems_attribute RTEMS_LIMIT = 0x08;              // queue count is a limit
constexpr rtems_attribute RTEMS_BINARY_SEMAPHORE = 0x10;   // else counting
constexpr rtems_attribute RTEMS_INHERIT_PRIORITY = 0x20;   // accepted

// Option bits.
constexpr rtems_option RTEMS_DEFAULT_OPTIONS = 0x00;
// rtems_event_receive with this bit answers RTEMS_UNSATISFIED at once and reports the awaited
// events already pending, leaving them pending.
constexpr rtems_option RTEMS_NO_WAIT = 0x01;
// With this bit any awaited event satisfies a receive; without it all must be pending, e.g.
// awaiting 0x3 with only 0x1 pending keeps the task waiting.
constexpr rtems_option RTEMS_EVENT_ANY = 0x02;             // else all

// Mode and mask bits.
constexpr rtems_mode RTEMS_DEFAULT_MODES = 0x000;
constexpr rtems_mode RTEMS_NO_PREEMPT = 0x100;
constexpr rtems_mode RTEMS_TIMESLICE = 0x200;
// While this bit is set, rtems_signal_send still records signals for the running task but does not
// flag them for processing.
constexpr rtems_mode RTEMS_NO_ASR = 0x400;
constexpr rtems_mode RTEMS_INTERRUPT_MASK = 0x001;          // emulated level raised
constexpr rtems_mode RTEMS_ALL_MODE_MASKS = 0xFFFF;
constexpr rtems_mode RTEMS_CURRENT_MODE = 0;

// A zero time-out means the blocked task waits with no watchdog.
constexpr rtems_interval RTEMS_NO_TIMEOUT = 0;
constexpr rtems_task_priority RTEMS_CURRENT_PRIORITY = 0;
constexpr rtems_task_priority RTEMS_MAXIMUM_PRIORITY = 255;
// The thread look-up treats id 0 as the running task, which works because no object id is 0.
constexpr rtems_id RTEMS_SELF = 0;
constexpr std::uint32_t RTEMS_SEARCH_ALL_NODES = 0;
constexpr std::uint32_t RTEMS_SEARCH_LOCAL_NODE = 0x7FFFFFFF;
constexpr std::uint32_t RTEMS_LOCAL = 0;
// Sizes each task's Notepads array of machine words.
constexpr int RTEMS_NOTEPAD_COUNT = 16;

// Four-character names, first character in the most significant byte.
constexpr rtems_name rtems_build_name(unsigned char c1, unsigned char c2, unsigned char c3,
                                      unsigned char c4) {
  // Example: bytes 1, 2, 3, 4 give 0x01020304; each byte is widened to 32 bits before shifting, so
  // a byte of 128 or more is not shifted as a signed int.
  return (rtems_name(c1) << 24) | (rtems_name(c2) << 16) | (rtems_name(c3) << 8) | rtems_name(c4);
}

// Message-queue messages are four machine words, copied in and out.
struct rtems_message {
  // Fixed at four kwords, each one machine word, so a message can carry addresses.
  kword words[4];
};

struct rtems_time_of_day {
  std::uint32_t year;    // e.g. 1997
  std::uint32_t month;   // 1..12
  std::uint32_t day;     // 1..31
  std::uint32_t hour;    // 0..23
  std::uint32_t minute;  // 0..59
  std::uint32_t second;  // 0..59
  // Ticks per second come from the configured microseconds per tick: 10000 gives 1000000 / 10000 =
  // 100, so this runs 0..99.
  std::uint32_t ticks;   // 0..ticks per second - 1
};

// Control block of a task: opaque to the layers above; read it through exec_show.h.
struct Thread_Control;

// User extensions, in the executive's slot order.
typedef bool (*rtems_task_create_extension)(Thread_Control* running, Thread_Control* created);
typedef void (*rtems_task_start_extension)(Thread_Control* running, Thread_Control* started);
typedef void (*rtems_task_restart_extension)(Thread_Control* running, Thread_Control* restarted);
typedef void (*rtems_task_delete_extension)(Thread_Control* running, Thread_Control* deleted);
typedef void (*rtems_task_switch_extension)(Thread_Control* executing, Thread_Control* heir);
typedef void (*rtems_task_begin_extension)(Thread_Control* executing);
typedef void (*rtems_task_exitted_extension)(Thread_Control* executing);
// Called with the error code before the port's own fatal handler; after all hooks the process
// still ends.
typedef void (*rtems_fatal_extension)(std::uint32_t error);

// Member order is the slot order; a null member is skipped, and a create hook answering false
// stops the remaining create hooks and makes _User_extensions_Thread_create answer false.
struct rtems_extensions_table {
  rtems_task_create_extension thread_create;
  rtems_task_start_extension thread_start;
  rtems_task_restart_extension thread_restart;
  rtems_task_delete_extension thread_delete;
  rtems_task_switch_extension thread_switch;
  rtems_task_begin_extension thread_begin;
  rtems_task_exitted_extension thread_exitted;
  rtems_fatal_extension fatal;
};

// Entries the late start-up hands to _Thread_Create_initialization_tasks through the
// configuration.
struct rtems_initialization_tasks_table {
  rtems_name name;
  std::size_t stack_size;
  rtems_task_priority initial_priority;
  rtems_attribute attribute_set;
  rtems_task_entry entry_point;
  rtems_mode mode_set;
  rtems_task_argument argument;
};

// Executive configuration: object tables are sized from it once at early
// initialisation; task stacks are charged against work_space_size.
struct rtems_configuration_table {
  void* work_space_start;
  std::size_t work_space_size;
  std::uint32_t maximum_tasks;
  std::uint32_t maximum_timers;
  std::uint32_t maximum_semaphores;
  std::uint32_t maximum_message_queues;
  std::uint32_t maximum_messages;        // shared pool of unlimited queues
  std::uint32_t maximum_partitions;
  std::uint32_t maximum_regions;
  std::uint32_t maximum_ports;
  std::uint32_t maximum_periods;
  // A table of this many plus one slots is allocated, index 0 unused; the configuration's own
  // extension table does not take a slot.
  std::uint32_t maximum_user_extensions;
  // Zero falls back to 10000; 1000000 or more gives one tick per second; otherwise ticks per
  // second is 1000000 divided by this, truncated, e.g. 3000 gives 333.
  std::uint32_t microseconds_per_tick;
  // Copied into _Thread_Ticks_per_timeslice at early initialisation.
  std::uint32_t ticks_per_timeslice;
  std::uint32_t number_of_initialization_tasks;
  const rtems_initialization_tasks_table* User_initialization_tasks_table;
  std::uint32_t number_of_device_drivers;
  const void* Device_driver_table;
  // Optional; when set, its hooks run before those of every extension created later.
  const rtems_extensions_table* User_extension_table;
  const void* User_multiprocessing_table;
};

// The seven words of the CPU table.
struct rtems_cpu_table {
  // Start-up passes the whole table to the port's initialize without reading it.
  void (*pretasking_hook)();
  void (*predriver_hook)();
  void (*postdriver_hook)();
  void (*idle_task)();
  bool do_zero_of_workspace;
  std::uint32_t interrupt_stack_size;
  std::uint32_t extra_system_initialization_stack;
};

// Start-up.
rtems_status_code rtems_initialize_executive_early(const rtems_configuration_table* config,
                                                   const rtems_cpu_table* cpu_table);
// Needs rtems_initialize_executive_early first: it uses the stored configuration and the installed
// port, creates the idle and initialisation tasks, then enters the heir's context.
[[noreturn]] void rtems_initialize_executive_late();

// Tasks.
rtems_status_code rtems_task_create(rtems_name name, rtems_task_priority initial_priority,
                                    std::size_t stack_size, rtems_mode initial_modes,
                                    rtems_attribute attribute_set, rtems_id* id);
rtems_status_code rtems_task_start(rtems_id id, rtems_task_entry entry_point,
                                   rtems_task_argument argument);
rtems_status_code rtems_task_restart(rtems_id id, rtems_task_argument argument);
rtems_status_code rtems_task_delete(rtems_id id);
rtems_status_code rtems_task_suspend(rtems_id id);
rtems_status_code rtems_task_resume(rtems_id id);
rtems_status_code rtems_task_is_suspended(rtems_id id);
rtems_status_code rtems_task_set_priority(rtems_id id, rtems_task_priority new_priority,
                                          rtems_task_priority* old_priority);
rtems_status_code rtems_task_mode(rtems_mode mode_set, rtems_mode mask, rtems_mode* previous_mode_set);
rtems_status_code rtems_task_ident(rtems_name name, std::uint32_t node, rtems_id* id);
rtems_status_code rtems_task_get_note(rtems_id id, std::uint32_t notepad, kword* note);
rtems_status_code rtems_task_set_note(rtems_id id, std::uint32_t notepad, kword note);
rtems_status_code rtems_task_wake_after(rtems_interval ticks);
rtems_status_code rtems_task_wake_when(const rtems_time_of_day* time_buffer);
rtems_status_code rtems_task_get_backtrace(rtems_id id, kword* ips, int* size);

// Message queues.
rtems_status_code rtems_message_queue_create(rtems_name name, std::uint32_t count,
                                             rtems_attribute attribute_set, rtems_id* id);
rtems_status_code rtems_message_queue_ident(rtems_name name, std::uint32_t node, rtems_id* id);
rtems_status_code rtems_message_queue_delete(rtems_id id);
rtems_status_code rtems_message_queue_send(rtems_id id, const rtems_message* buffer);
rtems_status_code rtems_message_queue_urgent(rtems_id id, const rtems_message* buffer);
rtems_status_code rtems_message_queue_broadcast(rtems_id id, const rtems_message* buffer,
                                                std::uint32_t* count);
rtems_status_code rtems_message_queue_receive(rtems_id id, rtems_message* buffer,
                                              rtems_option option_set, rtems_interval timeout);
rtems_status_code rtems_message_queue_get_number_pending(rtems_id id, std::uint32_t* count);
rtems_status_code rtems_message_queue_flush(rtems_id id, std::uint32_t* count);

// Semaphores.
rtems_status_code rtems_semaphore_create(rtems_name name, std::uint32_t count,
                                         rtems_attribute attribute_set, rtems_id* id);
rtems_status_code rtems_semaphore_ident(rtems_name name, std::uint32_t node, rtems_id* id);
rtems_status_code rtems_semaphore_delete(rtems_id id);
rtems_status_code rtems_semaphore_obtain(rtems_id id, rtems_option option_set, rtems_interval timeout);
rtems_status_code rtems_semaphore_release(rtems_id id);

// Events and signals.
rtems_status_code rtems_event_send(rtems_id id, rtems_event_set event_in);
// event_in 0 only reads the pending set without consuming it; a satisfied receive clears exactly
// the returned bits.
rtems_status_code rtems_event_receive(rtems_event_set event_in, rtems_option option_set,
                                      rtems_interval ticks, rtems_event_set* event_out);
// A null handler also discards the signals already pending for the running task.
rtems_status_code rtems_signal_catch(rtems_asr_entry asr_handler, rtems_mode mode_set);
// Fails with RTEMS_NOT_DEFINED when the target has no handler, and its signals are then not
// recorded.
rtems_status_code rtems_signal_send(rtems_id id, rtems_signal_set signal_set);

// Partitions.
rtems_status_code rtems_partition_create(rtems_name name, void* starting_address, std::size_t length,
                                         std::size_t buffer_size, rtems_attribute attribute_set,
                                         rtems_id* id);
rtems_status_code rtems_partition_ident(rtems_name name, std::uint32_t node, rtems_id* id);
rtems_status_code rtems_partition_delete(rtems_id id);
rtems_status_code rtems_partition_get_buffer(rtems_id id, void** buffer);
rtems_status_code rtems_partition_return_buffer(rtems_id id, void* buffer);

// Regions.
rtems_status_code rtems_region_create(rtems_name name, void* starting_address, std::size_t length,
                                      std::size_t page_size, rtems_attribute attribute_set, rtems_id* id);
// Unlike most ident directives here it takes no node argument.
rtems_status_code rtems_region_ident(rtems_name name, rtems_id* id);
rtems_status_code rtems_region_delete(rtems_id id);
rtems_status_code rtems_region_get_segment(rtems_id id, std::size_t size, rtems_option option_set,
                                           rtems_interval timeout, void** segment);
rtems_status_code rtems_region_return_segment(rtems_id id, void* segment);

// Timers and clock.
rtems_status_code rtems_timer_create(rtems_name name, rtems_id* id);
rtems_status_code rtems_timer_ident(rtems_name name, rtems_id* id);
rtems_status_code rtems_timer_delete(rtems_id id);
rtems_status_code rtems_timer_fire_after(rtems_id id, rtems_interval ticks,
                                         rtems_timer_service_routine_entry routine, void* user_data);
rtems_status_code rtems_timer_fire_when(rtems_id id, const rtems_time_of_day* wall_time,
                                        rtems_timer_service_routine_entry routine, void* user_data);
rtems_status_code rtems_timer_reset(rtems_id id);
rtems_status_code rtems_timer_cancel(rtems_id id);
rtems_status_code rtems_clock_get_tod(rtems_time_of_day* time_buffer);
rtems_status_code rtems_clock_set(const rtems_time_of_day* time_buffer);
rtems_status_code rtems_clock_tick();
rtems_interval rtems_clock_get_ticks_since_boot();
rtems_interval rtems_clock_get_ticks_per_second();

// User extensions and fatal errors.
rtems_status_code rtems_extension_create(rtems_name name, const rtems_extensions_table* table, rtems_id* id);
// Unlinks the extension so its hooks stop running; the id is looked up in the object table, so the
// configuration's own table, which has no id, cannot be deleted.
rtems_status_code rtems_extension_delete(rtems_id id);
// Runs each active extension's fatal hook in creation order, then the port's fatal handler, and
// aborts if that returns; with no port installed it prints a message and aborts after the hooks.
[[noreturn]] void rtems_fatal_error_occurred(std::uint32_t the_error);

#endif
