// Start-up, user extensions and fatal errors.
#include <cstdio>

#include "exec/exec_internal.h"
#include "platform/common/proc_end.h"
#include "platform/common/std_out.h"

// Stays null until _CPU_Port_install; start-up and fatal errors print a message and abort while it
// is.
const CPU_Port* _Port = nullptr;
const rtems_configuration_table* _Configuration = nullptr;

void _CPU_Port_install(const CPU_Port* port) { _Port = port; }
const CPU_Port* _CPU_Port_get() { return _Port; }

namespace {

constexpr std::uint32_t DEFAULT_MICROSECONDS_PER_TICK = 10000;

struct Extension_Control {
  Objects_Control Object;
  Chain_Node Node;                // in the active chain, in creation order
  rtems_extensions_table table;
};

Objects_Information information;
// maximum + 1 entries, because object indices start at 1.
Extension_Control* table = nullptr;
// Lives outside the object table, so it has no id and rtems_extension_delete cannot remove it.
Extension_Control configured;     // the configuration's own table, always first
// Statically self-linked so that call_all finds an empty chain even before initialisation, e.g. on
// a fatal error raised before early start-up.
Chain_Control active = {{&active.sentinel, &active.sentinel}};

Objects_Control* slot(std::uint32_t index) { return &table[index].Object; }

const rtems_extensions_table& table_of(Chain_Node* n) {
  // Steps back from the Node member to the Extension_Control that holds it.
  return _Chain_Owner<Extension_Control>(n, offsetof(Extension_Control, Node))->table;
}

// Calls one hook of every active extension, in creation order.
template <typename Hook, typename... Args>
void call_all(Hook rtems_extensions_table::*hook, Args... args) {
  for (Chain_Node* n = _Chain_First(&active); n != _Chain_Tail(&active); n = n->next) {
    const Hook h = table_of(n).*hook;
    if (h != nullptr) h(args...);
  }
}

[[noreturn]] void no_port() {
  std_err_printf("executive: no CPU port installed\n");
  proc_abort();
}

}  // namespace

void _Extension_Manager_initialization(std::uint32_t maximum, const rtems_extensions_table* user) {
  // Value-initialised, so unused slots start with null hooks.
  table = new Extension_Control[maximum + 1]();
  _Objects_Initialize_information(&information, EXEC_CLASS_EXTENSION, maximum, slot);
  // The configured table is appended first so its hooks run before those of any created extension.
  _Chain_Initialize_empty(&active);
  if (user != nullptr) {
    configured.table = *user;
    _Chain_Append(&active, &configured.Node);
  }
}

bool _User_extensions_Thread_create(Thread_Control* created) {
  for (Chain_Node* n = _Chain_First(&active); n != _Chain_Tail(&active); n = n->next) {
    const rtems_task_create_extension hook = table_of(n).thread_create;
    // The first hook to answer false ends the walk; later extensions' create hooks are not called.
    if (hook != nullptr && !hook(_Thread_Executing, created)) return false;
  }
  return true;
}
void _User_extensions_Thread_start(Thread_Control* started) {
  call_all(&rtems_extensions_table::thread_start, _Thread_Executing, started);
}
void _User_extensions_Thread_restart(Thread_Control* restarted) {
  call_all(&rtems_extensions_table::thread_restart, _Thread_Executing, restarted);
}
void _User_extensions_Thread_delete(Thread_Control* deleted) {
  call_all(&rtems_extensions_table::thread_delete, _Thread_Executing, deleted);
}
void _User_extensions_Thread_switch(Thread_Control* executing, Thread_Control* heir) {
  call_all(&rtems_extensions_table::thread_switch, executing, heir);
}
void _User_extensions_Thread_begin(Thread_Control* executing) {
  call_all(&rtems_extensions_table::thread_begin, executing);
}
void _User_extensions_Thread_exitted(Thread_Control* executing) {
  call_all(&rtems_extensions_table::thread_exitted, executing);
}
void _User_extensions_Fatal(std::uint32_t error) { call_all(&rtems_extensions_table::fatal, error); }

rtems_status_code rtems_extension_create(rtems_name name, const rtems_extensions_table* extension_table,
                                         rtems_id* id) {
  if (id == nullptr || extension_table == nullptr) return RTEMS_INVALID_ADDRESS;
  if (name == 0) return RTEMS_INVALID_NAME;
  Exec_critical cs;
  // The cast relies on Object being the first member of Extension_Control.
  Extension_Control* e = reinterpret_cast<Extension_Control*>(_Objects_Allocate(&information, name));
  if (e == nullptr) return RTEMS_TOO_MANY;
  e->table = *extension_table;
  _Chain_Append(&active, &e->Node);
  *id = e->Object.id;
  return RTEMS_SUCCESSFUL;
}

rtems_status_code rtems_extension_delete(rtems_id id) {
  Exec_critical cs;
  Extension_Control* e = reinterpret_cast<Extension_Control*>(_Objects_Get(&information, id));
  if (e == nullptr) return RTEMS_INVALID_ID;
  // Unlinked before the slot is freed so no later hook walk reaches it.
  _Chain_Extract(&e->Node);
  _Objects_Free(&information, &e->Object);
  return RTEMS_SUCCESSFUL;
}

void rtems_fatal_error_occurred(std::uint32_t the_error) {
  // Hooks run first, so they run even when no port is installed.
  _User_extensions_Fatal(the_error);
  if (_Port == nullptr) no_port();
  _Port->fatal_error(the_error);
  // Reached only if the port's handler returns.
  proc_abort();
}

rtems_status_code rtems_initialize_executive_early(const rtems_configuration_table* config,
                                                   const rtems_cpu_table* cpu_table) {
  if (_Port == nullptr) no_port();
  // Dispatching is held from here so nothing switches tasks while the managers are set up.
  _Thread_Dispatch_disable_level = 1;
  _Port->initialize(cpu_table, _Thread_Dispatch);
  if (config == nullptr) rtems_fatal_error_occurred(RTEMS_NOT_CONFIGURED);
  _Configuration = config;
  const std::uint32_t usec = config->microseconds_per_tick != 0 ? config->microseconds_per_tick
                                                                 : DEFAULT_MICROSECONDS_PER_TICK;
  // Example: 10000 microseconds per tick gives 100 ticks per second; the guard keeps the result
  // from being 0 for ticks of a second or longer.
  _TOD = TOD_Control{false, 0, 0, usec >= 1000000 ? 1 : 1000000 / usec, 0};
  _Thread_Ticks_per_timeslice = config->ticks_per_timeslice;
  // Extensions come first, so the configured hooks are in place before the other managers are set
  // up.
  _Extension_Manager_initialization(config->maximum_user_extensions, config->User_extension_table);
  _Thread_Manager_initialization(config);
  _Semaphore_Manager_initialization(config->maximum_semaphores);
  _Message_queue_Manager_initialization(config->maximum_message_queues, config->maximum_messages);
  _Partition_Manager_initialization(config->maximum_partitions);
  _Region_Manager_initialization(config->maximum_regions);
  _Timer_Manager_initialization(config->maximum_timers);
  return RTEMS_SUCCESSFUL;
}

void rtems_initialize_executive_late() {
  _Thread_Create_idle();
  _Thread_Create_initialization_tasks(_Configuration);
  // Interrupts off, dispatching held and no switch pending while the heir's context is restored.
  _Port->isr_disable();
  _Thread_Dispatch_disable_level = 1;
  _Context_Switch_necessary = false;
  _Thread_Executing = _Thread_Heir;
  // Does not return; the abort below catches a port that does.
  _Port->context_restore(_Thread_Heir->Registers);
  proc_abort();
}
