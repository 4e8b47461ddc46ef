// Inside the executive: control blocks, object tables, the scheduler, thread
// queues and watchdogs. Only the executive's own sources include this.
#ifndef KELDO_EXEC_EXEC_INTERNAL_H
#define KELDO_EXEC_EXEC_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "exec/exec.h"
#include "exec/exec_port.h"
#include "exec/exec_show.h"

// ---- Doubly linked chains with a sentinel ---------------------------------

struct Chain_Node {
  Chain_Node* next;
  Chain_Node* prev;
};

struct Chain_Control {
  Chain_Node sentinel;
};

inline void _Chain_Initialize_empty(Chain_Control* c) {
  c->sentinel.next = c->sentinel.prev = &c->sentinel;
}
inline bool _Chain_Is_empty(const Chain_Control* c) { return c->sentinel.next == &c->sentinel; }
inline Chain_Node* _Chain_First(Chain_Control* c) { return c->sentinel.next; }
inline Chain_Node* _Chain_Tail(Chain_Control* c) { return &c->sentinel; }
inline bool _Chain_Is_off(const Chain_Node* n) { return n->next == nullptr; }
inline void _Chain_Insert_before(Chain_Node* before, Chain_Node* n) {
  n->next = before;
  n->prev = before->prev;
  before->prev->next = n;
  before->prev = n;
}
inline void _Chain_Append(Chain_Control* c, Chain_Node* n) { _Chain_Insert_before(&c->sentinel, n); }
inline void _Chain_Prepend(Chain_Control* c, Chain_Node* n) {
  _Chain_Insert_before(c->sentinel.next, n);
}
inline void _Chain_Extract(Chain_Node* n) {
  n->prev->next = n->next;
  n->next->prev = n->prev;
  n->next = n->prev = nullptr;
}
inline bool _Chain_Has_only_one(const Chain_Control* c) {
  return c->sentinel.next != &c->sentinel && c->sentinel.next == c->sentinel.prev;
}

// Control block holding a member node at offset (offsetof of that member).
template <typename T>
inline T* _Chain_Owner(Chain_Node* node, std::size_t offset) {
  return reinterpret_cast<T*>(reinterpret_cast<char*>(node) - offset);
}

// ---- Objects and ids --------------------------------------------------------

// id = generation << 24 | class << 16 | index; index 1..maximum, so that no
// id is 0 (which means "the running task") and a reused slot answers a stale
// id with RTEMS_INVALID_ID until the generation wraps.
constexpr unsigned OBJECTS_INDEX_BITS = 16;
constexpr unsigned OBJECTS_CLASS_SHIFT = 16;
constexpr unsigned OBJECTS_GENERATION_SHIFT = 24;
constexpr std::uint32_t OBJECTS_LOCAL_NODE = 1;

inline std::uint32_t _Objects_Index(rtems_id id) { return id & 0xFFFF; }
inline std::uint32_t _Objects_Class(rtems_id id) { return (id >> OBJECTS_CLASS_SHIFT) & 0xFF; }
inline rtems_id _Objects_Build_id(std::uint32_t cls, std::uint32_t generation, std::uint32_t index) {
  return (generation & 0xFF) << OBJECTS_GENERATION_SHIFT | cls << OBJECTS_CLASS_SHIFT | index;
}

struct Objects_Control {
  rtems_id id;
  rtems_name name;
};

// One table per class, sized once at early initialisation. Free slots are
// handed out in FIFO order so a freed slot comes back as late as possible.
struct Objects_Information {
  Exec_object_class the_class;
  std::uint32_t maximum;
  Objects_Control** local_table;   // [maximum + 1]; null = free or dying
  std::uint8_t* generation;        // [maximum + 1]
  std::uint32_t* free_ring;        // indices of free slots
  std::uint32_t free_head, free_count;
  std::uint32_t in_use;
  Objects_Control* (*slot)(std::uint32_t index);   // control block of a slot
};

void _Objects_Initialize_information(Objects_Information* info, Exec_object_class cls,
                                     std::uint32_t maximum, Objects_Control* (*slot)(std::uint32_t));
Objects_Control* _Objects_Allocate(Objects_Information* info, rtems_name name);
// Also registers the table for _Objects_Information_for.
// Makes the id invalid at once; the slot is reused only after _Objects_Release.
void _Objects_Close(Objects_Information* info, Objects_Control* object);
void _Objects_Release(Objects_Information* info, std::uint32_t index);
void _Objects_Free(Objects_Information* info, Objects_Control* object);  // close + release
Objects_Control* _Objects_Get(Objects_Information* info, rtems_id id);
rtems_status_code _Objects_Name_to_id(Objects_Information* info, rtems_name name, std::uint32_t node,
                                      rtems_id* id);
Objects_Information* _Objects_Information_for(Exec_object_class cls);

// ---- Watchdogs ------------------------------------------------------------

struct Watchdog_Control {
  Chain_Node node;
  Chain_Control* chain;           // the delta chain it is on; null when inactive
  rtems_interval delta_interval;
  rtems_interval initial;
  rtems_timer_service_routine_entry routine;
  rtems_id id;
  void* user_data;
};

void _Watchdog_Initialize(Watchdog_Control* w, rtems_timer_service_routine_entry routine, rtems_id id,
                          void* user_data);
void _Watchdog_Insert_ticks(Watchdog_Control* w, rtems_interval ticks);
void _Watchdog_Insert_seconds(Watchdog_Control* w, rtems_interval seconds);
void _Watchdog_Remove(Watchdog_Control* w);
// Ticks until the watchdog fires (rounded for the seconds chain); 0 if inactive.
rtems_interval _Watchdog_Remaining_ticks(const Watchdog_Control* w);
// Ticks until the earliest watchdog of either chain fires; 0 when none.
rtems_interval _Watchdog_Ticks_to_first();
void _Watchdog_Tickle_ticks();
void _Watchdog_Tickle_seconds();

// ---- Time of day ------------------------------------------------------------

struct TOD_Control {
  bool is_set;
  std::uint32_t seconds;            // since the epoch below
  std::uint32_t ticks;              // within the current second
  std::uint32_t ticks_per_second;
  std::uint32_t ticks_since_boot;
};
constexpr std::uint32_t TOD_BASE_YEAR = 1988;
extern TOD_Control _TOD;
bool _TOD_Validate(const rtems_time_of_day* tod);
std::uint32_t _TOD_To_seconds(const rtems_time_of_day* tod);
void _TOD_From_seconds(std::uint32_t seconds, std::uint32_t ticks, rtems_time_of_day* tod);
// Seconds from now to a valid wall time: 11 without time of day, 20 when
// invalid or not in the future.
rtems_status_code _TOD_Seconds_until(const rtems_time_of_day* tod, rtems_interval* seconds);
void _TOD_Tick();

// ---- Thread queues and tasks ------------------------------------------------

struct Thread_queue_Control {
  Chain_Control queue;
  bool priority_discipline;
  std::uint32_t state;            // waiting state bit of its waiters
};

struct Thread_Wait_information {
  Thread_queue_Control* queue;    // null when not on a queue
  rtems_id id;                    // object waited on
  rtems_status_code return_code;
  std::size_t count;              // message queue: unused; region: asked size
  rtems_option option;
  rtems_event_set event_condition;
  void* return_argument;          // message buffer; segment out
};

struct Stack_Control {
  std::size_t size;
  void* area;
};

struct Thread_Control {
  Objects_Control Object;
  Chain_Node Node;                // ready chain
  Chain_Node Wait_node;           // thread queue
  std::uint32_t current_state;
  rtems_task_priority current_priority;
  rtems_task_priority initial_priority;
  rtems_mode modes;               // 0x100, 0x200, 0x400; the level travels in the context
  rtems_mode initial_modes;
  rtems_attribute attributes;
  std::uint32_t cpu_time_budget;
  Thread_Wait_information Wait;
  Watchdog_Control Timer;
  rtems_event_set pending_events;
  rtems_asr_entry asr_handler;
  rtems_mode asr_mode_set;
  rtems_signal_set signals_pending;
  kword Notepads[RTEMS_NOTEPAD_COUNT];
  Stack_Control Stack;
  std::size_t stack_charged;      // against the stack budget
  Context_Control* Registers;
  rtems_task_entry entry_point;
  rtems_task_argument argument;
  bool is_init_task;
  bool is_idle;
};

constexpr std::uint32_t STATES_READY = EXEC_STATE_READY;
constexpr std::uint32_t STATES_WAITING_ON_OBJECT =
    EXEC_STATE_WAITING_FOR_BUFFER | EXEC_STATE_WAITING_FOR_SEGMENT | EXEC_STATE_WAITING_FOR_MESSAGE |
    EXEC_STATE_WAITING_FOR_EVENT | EXEC_STATE_WAITING_FOR_SEMAPHORE | EXEC_STATE_WAITING_FOR_SIGNAL;
constexpr std::uint32_t STATES_BLOCKED =
    STATES_WAITING_ON_OBJECT | EXEC_STATE_DELAYING | EXEC_STATE_WAITING_FOR_TIME;

extern Objects_Information _Thread_Information;
extern Thread_Control* _Thread_Executing;
extern Thread_Control* _Thread_Heir;
extern Thread_Control* _Thread_Idle;
extern std::uint32_t _Thread_Ticks_per_timeslice;
extern const CPU_Port* _Port;
extern const rtems_configuration_table* _Configuration;

void _Thread_Initialize_scheduler();
void _Thread_Set_state(Thread_Control* t, std::uint32_t state);
void _Thread_Clear_state(Thread_Control* t, std::uint32_t state);
// Ends a wait (object, events, delay): off its queue and watchdog, readied
// unless suspended. timed_out tells the idle stall detector apart.
void _Thread_Unblock(Thread_Control* t, rtems_status_code code, bool timed_out);
void _Thread_Change_priority(Thread_Control* t, rtems_task_priority priority);
void _Thread_Yield_processor();
void _Thread_Reset_timeslice();
// Blocks the running task in state (with a time-out in ticks when non-zero).
void _Thread_Block_executing(std::uint32_t state, rtems_id wait_id, rtems_interval timeout);
// The running task may not block while a vector runs or dispatching is held.
inline bool _Thread_Cannot_block() {
  return _ISR_Nest_level != 0 || _Thread_Dispatch_disable_level != 0;
}
inline bool _Thread_Is_ready(const Thread_Control* t) { return t->current_state == STATES_READY; }
Thread_Control* _Thread_Get(rtems_id id);    // id 0 = running task
void _Thread_Timeout(rtems_id id, void* tcb);
void _Thread_Note_progress();                 // a wait ended other than by time-out
void _Thread_Reap_zombie();
[[noreturn]] void _Thread_Handler();
[[noreturn]] void _Thread_Switch_away_dying(Thread_Control* dying);
// Enters the task's freshly initialised context without saving the current one.
[[noreturn]] void _Thread_Restart_self(Thread_Control* self);
void _Thread_Process_signals(Thread_Control* t);

void _Thread_queue_Initialize(Thread_queue_Control* q, rtems_attribute attributes, std::uint32_t state);
void _Thread_queue_Enqueue(Thread_queue_Control* q, rtems_id wait_id, rtems_interval timeout);
Thread_Control* _Thread_queue_First(Thread_queue_Control* q);
// Hands the first waiter its result and readies it; null when none waits.
Thread_Control* _Thread_queue_Dequeue(Thread_queue_Control* q);
void _Thread_queue_Extract(Thread_Control* t);
void _Thread_queue_Requeue(Thread_Control* t);
// Wakes every waiter with code; returns how many.
std::uint32_t _Thread_queue_Flush(Thread_queue_Control* q, rtems_status_code code);
std::uint32_t _Thread_queue_Count(Thread_queue_Control* q);
std::uint32_t _Thread_queue_Ids(Thread_queue_Control* q, rtems_id* out, std::uint32_t capacity);

// ---- Directive critical section ---------------------------------------------

// Holds dispatching and the emulated level for one directive. Leaving puts
// the level back (pending vectors run at 0) and then dispatches if needed.
class Exec_critical {
 public:
  Exec_critical() {
    _Thread_Dispatch_disable_level = _Thread_Dispatch_disable_level + 1;
    level_ = _Port->isr_disable();
  }
  ~Exec_critical() { leave(); }
  Exec_critical(const Exec_critical&) = delete;
  Exec_critical& operator=(const Exec_critical&) = delete;
  // The level to restore when leaving (a mode change moves it).
  void set_saved_level(std::uint32_t level) { level_ = level; }
  void leave() {
    if (!held_) return;
    held_ = false;
    _Port->isr_enable(level_);
    _Thread_Enable_dispatch();
  }

 private:
  std::uint32_t level_;
  bool held_ = true;
};

// ---- User extensions --------------------------------------------------------

bool _User_extensions_Thread_create(Thread_Control* created);
void _User_extensions_Thread_start(Thread_Control* started);
void _User_extensions_Thread_restart(Thread_Control* restarted);
void _User_extensions_Thread_delete(Thread_Control* deleted);
void _User_extensions_Thread_switch(Thread_Control* executing, Thread_Control* heir);
void _User_extensions_Thread_begin(Thread_Control* executing);
void _User_extensions_Thread_exitted(Thread_Control* executing);
void _User_extensions_Fatal(std::uint32_t error);

// ---- Per-class start-up and look-ups for introspection --------------------

void _Thread_Manager_initialization(const rtems_configuration_table* config);
void _Semaphore_Manager_initialization(std::uint32_t maximum);
void _Message_queue_Manager_initialization(std::uint32_t maximum, std::uint32_t maximum_messages);
void _Partition_Manager_initialization(std::uint32_t maximum);
void _Region_Manager_initialization(std::uint32_t maximum);
void _Timer_Manager_initialization(std::uint32_t maximum);
void _Extension_Manager_initialization(std::uint32_t maximum, const rtems_extensions_table* user);
void _Thread_Create_idle();
void _Thread_Create_initialization_tasks(const rtems_configuration_table* config);

// Wait queue of a queue, semaphore or region id; null for anything else.
Thread_queue_Control* _Object_wait_queue(rtems_id id);
Thread_queue_Control* _Semaphore_wait_queue(Objects_Control* object);
Thread_queue_Control* _Message_queue_wait_queue(Objects_Control* object);
Thread_queue_Control* _Region_wait_queue(Objects_Control* object);

// Stack budget (the configured workspace size).
extern std::size_t _Stack_budget_free;

#endif
