// Scheduling and dispatching: 256 FIFO ready chains with a bitmap, the heir,
// blocking and unblocking, thread queues, the task entry trampoline, IDLE.
#include <cstdio>

#include "exec/exec_internal.h"
#include "platform/common/proc_end.h"
#include "platform/common/std_out.h"

// The dispatch level starts at 1, and _Thread_Enable_dispatch calls _Thread_Dispatch only when it
// takes the level from 1 to 0, so nothing switches before that first drop.
volatile std::uint32_t _ISR_Nest_level = 0;
volatile std::uint32_t _Thread_Dispatch_disable_level = 1;  // until multitasking starts
// Set whenever the heir may differ from the executing thread; _Thread_Dispatch clears it before
// each switch and loops while it is set.
volatile bool _Context_Switch_necessary = false;
// Cleared by _Thread_Process_signals; while set, it makes _Thread_Enable_dispatch dispatch even
// without a pending switch.
volatile bool _ISR_Signals_to_thread_executing = false;

Thread_Control* _Thread_Executing = nullptr;
Thread_Control* _Thread_Heir = nullptr;
Thread_Control* _Thread_Idle = nullptr;
std::uint32_t _Thread_Ticks_per_timeslice = 0;

namespace {

// Lower numbers are more urgent: highest_ready takes the lowest set bit, and thread_ready compares
// with <. Each level has one FIFO chain, and bit p of the bitmap is set exactly while chain p is
// non-empty.
constexpr std::uint32_t PRIORITY_LEVELS = 256;
Chain_Control ready_chains[PRIORITY_LEVELS];
std::uint64_t ready_bitmap[PRIORITY_LEVELS / 64];

Thread_Control* outgoing = nullptr;
// Only one dying thread is held at a time; _Thread_Reap_zombie frees it once the CPU runs on
// another stack.
Thread_Control* zombie = nullptr;   // deleted itself; its stack is freed after the switch

Thread_Control* thread_of_ready_node(Chain_Node* n) {
  return _Chain_Owner<Thread_Control>(n, offsetof(Thread_Control, Node));
}
Thread_Control* thread_of_wait_node(Chain_Node* n) {
  return _Chain_Owner<Thread_Control>(n, offsetof(Thread_Control, Wait_node));
}

// Appends at the tail, so threads of equal priority run in arrival order. For example, p = 70 sets
// bit 6 of word 1.
void ready_insert(Thread_Control* t) {
  const std::uint32_t p = t->current_priority;
  _Chain_Append(&ready_chains[p], &t->Node);
  ready_bitmap[p / 64] |= std::uint64_t(1) << (p % 64);
}

// Uses current_priority to find the chain, so callers must remove before changing the priority.
// _Thread_Change_priority does it in that order.
void ready_remove(Thread_Control* t) {
  const std::uint32_t p = t->current_priority;
  _Chain_Extract(&t->Node);
  if (_Chain_Is_empty(&ready_chains[p])) ready_bitmap[p / 64] &= ~(std::uint64_t(1) << (p % 64));
}

// Scans the four words from most urgent upward; ctz gives the lowest set bit. For example, word 0
// empty and word 1 = 0x40 give p = 64 + 6 = 70. Returns the head of that chain, which is the
// thread ready longest at that level, or nullptr when nothing is ready.
Thread_Control* highest_ready() {
  for (std::uint32_t w = 0; w < PRIORITY_LEVELS / 64; ++w) {
    if (ready_bitmap[w] != 0) {
      const std::uint32_t p = w * 64 + static_cast<std::uint32_t>(__builtin_ctzll(ready_bitmap[w]));
      return thread_of_ready_node(_Chain_First(&ready_chains[p]));
    }
  }
  return nullptr;
}

bool is_preemptible(const Thread_Control* t) { return (t->modes & RTEMS_NO_PREEMPT) == 0; }

// The heir changes only for a strictly more urgent thread, so an equal-priority thread waits its
// turn. A switch is flagged only if the executing thread can be preempted or has itself stopped
// being ready.
void thread_ready(Thread_Control* t) {
  ready_insert(t);
  if (_Thread_Heir == nullptr || t->current_priority < _Thread_Heir->current_priority) {
    _Thread_Heir = t;
    Thread_Control* executing = _Thread_Executing;
    if (executing != nullptr && (is_preemptible(executing) || !_Thread_Is_ready(executing)))
      _Context_Switch_necessary = true;
  }
}

}  // namespace

// Must run before any thread is made ready, since the chains and bitmap start from here.
void _Thread_Initialize_scheduler() {
  for (auto& chain : ready_chains) _Chain_Initialize_empty(&chain);
  for (auto& word : ready_bitmap) word = 0;
}

Thread_Control* _Thread_Executing_get() { return _Thread_Executing; }
Thread_Control* _Thread_Heir_get() { return _Thread_Heir; }
Thread_Control* _Thread_Outgoing_get() { return outgoing; }

Thread_Control* _Thread_Get(rtems_id id) {
  if (id == RTEMS_SELF) return _Thread_Executing;
  return reinterpret_cast<Thread_Control*>(_Objects_Get(&_Thread_Information, id));
}

// A thread already not ready only gains more state bits. A ready thread gets state as its whole
// state word and leaves its chain. The heir is recomputed if it was the heir, and a switch is
// flagged if it was running.
void _Thread_Set_state(Thread_Control* t, std::uint32_t state) {
  if (!_Thread_Is_ready(t)) {
    t->current_state |= state;
    return;
  }
  t->current_state = state;
  ready_remove(t);
  if (t == _Thread_Heir) _Thread_Heir = highest_ready();
  if (t == _Thread_Executing) _Context_Switch_necessary = true;
}

// Does nothing if none of the bits are set. The thread rejoins the ready chains only once
// _Thread_Is_ready holds, so other remaining bits keep it blocked.
void _Thread_Clear_state(Thread_Control* t, std::uint32_t state) {
  if ((t->current_state & state) == 0) return;
  t->current_state &= ~state;
  if (_Thread_Is_ready(t)) thread_ready(t);
}

// For a blocked thread, only the number changes, and it moves within a priority-ordered wait queue
// so that queue stays sorted. For a ready thread, it is removed at the old level, appended at the
// tail of the new level, and the heir is fully recomputed. Lowering the running thread's priority
// can therefore hand the CPU away, but only if it is preemptible.
void _Thread_Change_priority(Thread_Control* t, rtems_task_priority priority) {
  if (t->current_priority == priority) return;
  if (!_Thread_Is_ready(t)) {
    t->current_priority = priority;
    if (t->Wait.queue != nullptr && t->Wait.queue->priority_discipline) _Thread_queue_Requeue(t);
    return;
  }
  ready_remove(t);
  t->current_priority = priority;
  ready_insert(t);
  _Thread_Heir = highest_ready();
  if (_Thread_Executing != _Thread_Heir && is_preemptible(_Thread_Executing))
    _Context_Switch_necessary = true;
}

// Rotates the running thread to the tail of its level. If it was the heir, the new head becomes
// heir, which may be itself when it is alone. A more urgent heir stays as it is.
void _Thread_Yield_processor() {
  Thread_Control* executing = _Thread_Executing;
  Chain_Control* chain = &ready_chains[executing->current_priority];
  if (!_Chain_Has_only_one(chain)) {
    _Chain_Extract(&executing->Node);
    _Chain_Append(chain, &executing->Node);
    if (_Thread_Heir == executing) _Thread_Heir = thread_of_ready_node(_Chain_First(chain));
    _Context_Switch_necessary = true;
  } else if (_Thread_Heir != executing) {
    _Context_Switch_necessary = true;
  }
}

// Unlike a yield, a thread alone at its level returns without flagging a switch.
void _Thread_Reset_timeslice() {
  Thread_Control* executing = _Thread_Executing;
  if (_Chain_Has_only_one(&ready_chains[executing->current_priority])) return;
  _Thread_Yield_processor();
}

// Stores a success code before blocking so that whoever unblocks the thread overwrites it. A
// timeout of 0 arms no timer, so the wait has no limit.
void _Thread_Block_executing(std::uint32_t state, rtems_id wait_id, rtems_interval timeout) {
  Thread_Control* executing = _Thread_Executing;
  executing->Wait.id = wait_id;
  executing->Wait.return_code = RTEMS_SUCCESSFUL;
  if (timeout != 0) _Watchdog_Insert_ticks(&executing->Timer, timeout);
  _Thread_Set_state(executing, state);
}

// Leaves any wait queue, cancels the timer, then records the outcome. Only a wake that is not a
// timeout resets the IDLE stall count. The thread becomes ready only if no state bits outside
// STATES_BLOCKED remain.
void _Thread_Unblock(Thread_Control* t, rtems_status_code code, bool timed_out) {
  if (t->Wait.queue != nullptr) _Thread_queue_Extract(t);
  _Watchdog_Remove(&t->Timer);
  t->Wait.return_code = code;
  t->Wait.id = 0;
  if (!timed_out) _Thread_Note_progress();
  _Thread_Clear_state(t, STATES_BLOCKED);
}

// Watchdog routine: waiting on an object ends in RTEMS_TIMEOUT, while any other blocked wait, such
// as a plain delay, ends in success.
void _Thread_Timeout(rtems_id, void* tcb) {
  Thread_Control* t = static_cast<Thread_Control*>(tcb);
  const bool on_object = (t->current_state & STATES_WAITING_ON_OBJECT) != 0;
  _Thread_Unblock(t, on_object ? RTEMS_TIMEOUT : RTEMS_SUCCESSFUL, true);
}

// ---- Thread queues ------------------------------------------------------------

void _Thread_queue_Initialize(Thread_queue_Control* q, rtems_attribute attributes, std::uint32_t state) {
  // RTEMS_PRIORITY in the attributes gives priority order; otherwise the queue is FIFO. state is
  // the blocking state that Enqueue applies.
  _Chain_Initialize_empty(&q->queue);
  q->priority_discipline = (attributes & RTEMS_PRIORITY) != 0;
  q->state = state;
}

// Priority order inserts before the first waiter with a strictly larger number, so equals stay
// FIFO. For example, new 10 into 5, 10, 10, 20 lands before 20.
static void thread_queue_insert(Thread_queue_Control* q, Thread_Control* t) {
  Chain_Node* before = _Chain_Tail(&q->queue);
  if (q->priority_discipline) {
    for (Chain_Node* n = _Chain_First(&q->queue); n != _Chain_Tail(&q->queue); n = n->next) {
      if (thread_of_wait_node(n)->current_priority > t->current_priority) {
        before = n;
        break;
      }
    }
  }
  _Chain_Insert_before(before, &t->Wait_node);
  t->Wait.queue = q;
}

// The thread is queued before it is blocked, so it is already on q when Set_state removes it from
// the ready chains.
void _Thread_queue_Enqueue(Thread_queue_Control* q, rtems_id wait_id, rtems_interval timeout) {
  thread_queue_insert(q, _Thread_Executing);
  _Thread_Block_executing(q->state, wait_id, timeout);
}

Thread_Control* _Thread_queue_First(Thread_queue_Control* q) {
  return _Chain_Is_empty(&q->queue) ? nullptr : thread_of_wait_node(_Chain_First(&q->queue));
}

// Serves the head. Unblocking takes it off the queue, and an empty queue returns nullptr.
Thread_Control* _Thread_queue_Dequeue(Thread_queue_Control* q) {
  Thread_Control* t = _Thread_queue_First(q);
  if (t != nullptr) _Thread_Unblock(t, RTEMS_SUCCESSFUL, false);
  return t;
}

// Only unlinks; the thread's state and timer are left to the caller.
void _Thread_queue_Extract(Thread_Control* t) {
  _Chain_Extract(&t->Wait_node);
  t->Wait.queue = nullptr;
}

void _Thread_queue_Requeue(Thread_Control* t) {
  Thread_queue_Control* q = t->Wait.queue;
  _Thread_queue_Extract(t);
  thread_queue_insert(q, t);
}

// Each unblock removes the head, so the loop ends when the queue is empty; returns how many were
// woken.
std::uint32_t _Thread_queue_Flush(Thread_queue_Control* q, rtems_status_code code) {
  std::uint32_t count = 0;
  while (Thread_Control* t = _Thread_queue_First(q)) {
    _Thread_Unblock(t, code, false);
    ++count;
  }
  return count;
}

std::uint32_t _Thread_queue_Count(Thread_queue_Control* q) {
  std::uint32_t count = 0;
  for (Chain_Node* n = _Chain_First(&q->queue); n != _Chain_Tail(&q->queue); n = n->next) ++count;
  return count;
}

// Copies ids in queue order, up to capacity, so the result can be smaller than
// _Thread_queue_Count.
std::uint32_t _Thread_queue_Ids(Thread_queue_Control* q, rtems_id* out, std::uint32_t capacity) {
  std::uint32_t count = 0;
  for (Chain_Node* n = _Chain_First(&q->queue); n != _Chain_Tail(&q->queue) && count < capacity;
       n = n->next)
    out[count++] = thread_of_wait_node(n)->Object.id;
  return count;
}

// ---- Dispatching ----------------------------------------------------------------

void _Thread_Disable_dispatch() { _Thread_Dispatch_disable_level = _Thread_Dispatch_disable_level + 1; }

// Drops one level without ever calling _Thread_Dispatch, and stops at 0.
void _Thread_Unnest_dispatch() {
  const std::uint32_t level = _Thread_Dispatch_disable_level;
  if (level != 0) _Thread_Dispatch_disable_level = level - 1;
}

// A call at level 0 is a no-op. A dispatch happens only on the 1-to-0 step, and only if a switch
// or signals are pending.
void _Thread_Enable_dispatch() {
  const std::uint32_t level = _Thread_Dispatch_disable_level;
  if (level == 0) return;
  _Thread_Dispatch_disable_level = level - 1;
  if (level == 1 &&
      (_Context_Switch_necessary || _ISR_Signals_to_thread_executing))
    _Thread_Dispatch();
}

// Vectors that were pending run when the level is put back at the end and
// may ready a more urgent task; the outer loop serves it at once.
void _Thread_Dispatch() {
  Thread_Control* executing = _Thread_Executing;
  do {
    // Interrupts stay off while heir and flag are read, so a vector cannot change them between the
    // read and the switch.
    const std::uint32_t level = _Port->isr_disable();
    while (_Context_Switch_necessary) {
      Thread_Control* heir = _Thread_Heir;
      // Level 1 during the switch keeps any nested enable from dispatching again.
      _Thread_Dispatch_disable_level = 1;
      _Context_Switch_necessary = false;
      if (heir == executing) continue;
      _Thread_Executing = heir;
      outgoing = executing;
      heir->cpu_time_budget = _Thread_Ticks_per_timeslice;
      _User_extensions_Thread_switch(executing, heir);
      // Returns only when some later dispatch switches back to this thread; executing is then
      // reloaded from the global.
      _Port->context_switch(executing->Registers, heir->Registers);
      executing = _Thread_Executing;
      // The dying thread's stack is freed here, after execution has left it.
      _Thread_Reap_zombie();
    }
    // Level 0 and interrupts come back together. Vectors pending until now may set the flag, which
    // the do-while serves.
    _Thread_Dispatch_disable_level = 0;
    _Port->isr_enable(level);
  } while (_Context_Switch_necessary);
  // Signals are handled for whichever thread finally runs.
  _Thread_Process_signals(executing);
}

void _Thread_Process_signals(Thread_Control* t) {
  _ISR_Signals_to_thread_executing = false;
  // Pending signals stay pending while ASR is masked or no handler is set.
  if (t->signals_pending == 0 || (t->modes & RTEMS_NO_ASR) != 0 || t->asr_handler == nullptr) return;
  const rtems_signal_set signals = t->signals_pending;
  // Cleared before the handler so signals sent during it are kept for the next pass.
  t->signals_pending = 0;
  rtems_mode previous = 0;
  // The handler runs in the task's asr_mode_set, and the previous modes are restored afterwards.
  rtems_task_mode(t->asr_mode_set, RTEMS_ALL_MODE_MASKS, &previous);
  t->asr_handler(signals);
  rtems_task_mode(previous, RTEMS_ALL_MODE_MASKS, &previous);
}

// No-op without a zombie. Otherwise it frees the context and stack, returns the charged stack
// budget, and releases the object slot.
void _Thread_Reap_zombie() {
  Thread_Control* dead = zombie;
  if (dead == nullptr) return;
  zombie = nullptr;
  _Port->context_free(dead->Registers);
  _Port->stack_free(dead->Stack.area, dead->Stack.size);
  _Stack_budget_free += dead->stack_charged;
  dead->Registers = nullptr;
  dead->Stack = {0, nullptr};
  dead->stack_charged = 0;
  _Objects_Release(&_Thread_Information, _Objects_Index(dead->Object.id));
}

// Never returns: the dying context is discarded and the heir's restored. The heir reaps the zombie
// where it resumes, either in _Thread_Dispatch or in _Thread_Handler.
void _Thread_Switch_away_dying(Thread_Control* dying) {
  _Port->isr_disable();
  zombie = dying;
  _Thread_Dispatch_disable_level = 1;
  _Context_Switch_necessary = false;
  Thread_Control* heir = _Thread_Heir;
  _Thread_Executing = heir;
  outgoing = dying;
  heir->cpu_time_budget = _Thread_Ticks_per_timeslice;
  _User_extensions_Thread_switch(dying, heir);
  _Port->context_restore(heir->Registers);
  __builtin_unreachable();
}

// Resumes the context saved in self->Registers without saving the current one, leaving the
// dispatch level at 1.
void _Thread_Restart_self(Thread_Control* self) {
  _Port->isr_disable();
  _Thread_Dispatch_disable_level = 1;
  outgoing = self;
  _Port->context_restore(self->Registers);
  __builtin_unreachable();
}

// The first code a new task runs. The level is 1 from the switch that started it, so it enables
// dispatching only after reaping and the begin extensions.
void _Thread_Handler() {
  Thread_Control* executing = _Thread_Executing;
  _Thread_Reap_zombie();
  _User_extensions_Thread_begin(executing);
  _Thread_Enable_dispatch();
  executing->entry_point(executing->argument);
  _User_extensions_Thread_exitted(executing);
  // The init task returning is fatal; any other task deletes itself, and a return from that delete
  // is fatal.
  if (executing->is_init_task) {
    std_err_printf("Initialization task returned\n");
    rtems_fatal_error_occurred(RTEMS_TASK_EXITTED);
  }
  rtems_task_delete(RTEMS_SELF);
  rtems_fatal_error_occurred(RTEMS_INTERNAL_ERROR);
}

// ---- IDLE ---------------------------------------------------------------------------

namespace {

// One hour of node time at 100 ticks per second.
constexpr std::uint32_t IDLE_STALL_TICKS = 360000;
// Hooks beyond this count are dropped by exec_add_tick_hook.
constexpr std::size_t MAX_TICK_HOOKS = 8;

void default_tick_hook() { rtems_clock_tick(); }

void default_stuck_handler() {
  std_err_printf("all tasks blocked\n");
  proc_exit(3);
}

// Starts with one hook that ticks the clock.
Exec_tick_hook tick_hooks[MAX_TICK_HOOKS] = {default_tick_hook};
std::size_t tick_hook_count = 1;
bool idle_advance = true;
// Ticks advanced by IDLE since the last progress; _Thread_Note_progress resets it.
std::uint32_t idle_advanced_ticks = 0;
Exec_stuck_handler stuck_handler = default_stuck_handler;
Exec_pending_vector_hook pending_vector_hook = nullptr;

// Nothing but IDLE can run (a task of IDLE's priority queues behind it).
bool only_idle_ready() {
  // A thread at IDLE's own priority makes the chain hold two, which counts as another ready
  // thread.
  return _Thread_Heir == _Thread_Idle && _Chain_Has_only_one(&ready_chains[_Thread_Idle->current_priority]);
}

void advance_time(rtems_interval ticks) {
  // Dispatching is held so that a task readied by a tick does not run inside the loop; the loop
  // stops at the first tick after which IDLE is no longer alone.
  _Thread_Disable_dispatch();
  for (rtems_interval i = 0; i < ticks && only_idle_ready(); ++i) {
    for (std::size_t h = 0; h < tick_hook_count; ++h) tick_hooks[h]();
    ++idle_advanced_ticks;
  }
  // Unnest drops the level without calling _Thread_Dispatch from here.
  _Thread_Unnest_dispatch();
}

}  // namespace

void exec_add_tick_hook(Exec_tick_hook hook) {
  // A null hook is ignored, and a hook beyond MAX_TICK_HOOKS is silently dropped.
  if (hook != nullptr && tick_hook_count < MAX_TICK_HOOKS) tick_hooks[tick_hook_count++] = hook;
}
// Also removes the default clock hook, so advancing time runs only the hooks added afterwards.
void exec_clear_tick_hooks() { tick_hook_count = 0; }
void exec_set_idle_advance(bool on) { idle_advance = on; }
void exec_set_stuck_handler(Exec_stuck_handler handler) {
  // Null restores the default, which prints and exits with status 3.
  stuck_handler = handler != nullptr ? handler : default_stuck_handler;
}
void exec_set_pending_vector_hook(Exec_pending_vector_hook hook) { pending_vector_hook = hook; }

void _Thread_Note_progress() { idle_advanced_ticks = 0; }
void exec_note_progress() { _Thread_Note_progress(); }

// IDLE runs at level 0 so that vectors can come in; each step that reads or
// changes executive state holds the level briefly.
void _Thread_Idle_pass() {
  std::uint32_t level = _Port->isr_disable();
  const bool others_ready = !only_idle_ready();
  // A task at IDLE's priority is still behind IDLE in the chain; yielding puts IDLE behind it.
  if (others_ready && _Thread_Heir == _Thread_Idle) _Thread_Yield_processor();
  _Port->isr_enable(level);
  if (others_ready) return;
  // A hook returning true means a vector was served, so IDLE returns to look again.
  if (pending_vector_hook != nullptr && pending_vector_hook()) return;
  level = _Port->isr_disable();
  const bool still_alone = only_idle_ready();
  // 0 means no watchdog is pending or advancing is off.
  const rtems_interval ticks = idle_advance ? _Watchdog_Ticks_to_first() : 0;
  _Port->isr_enable(level);
  if (!still_alone) return;
  // Jumps straight to the next expiry. For example, a first delta of 50 advances 50 ticks, until
  // 360000 ticks pass without progress; then the count resets and the stuck handler runs.
  if (ticks != 0 && idle_advanced_ticks < IDLE_STALL_TICKS) {
    advance_time(ticks);
    return;
  }
  idle_advanced_ticks = 0;
  stuck_handler();
}
