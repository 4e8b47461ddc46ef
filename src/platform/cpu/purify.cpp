/*
 * Gives a memory debugger the names it binds to: its protocol constants, hooks that do nothing,
 * locks made by raising the emulated interrupt level, and thread ids taken from current_tcb.
 * activate_purify installs context_switch_callback as the switch hook only when purify_is_running
 * reports a debugger, and here purify_is_running always returns 0.
 */
#include "platform/cpu/purify.h"

#include "platform/cpu/cpu_port.h"

extern "C" {

const int pure_use_locking = 1;
const int pure_thread_switch_protocol = 2;
const int pure_thread_init_protocol = 1;
Thread_Control* current_tcb = nullptr;

int purify_is_running() { return 0; }
void pure_name_thread(const char*) {}
void pure_init_threads() {}
void pure_notice_context_switch(kword) {}

int pure_lock_size() { return sizeof(std::uint32_t); }

void pure_initialize_lock(std::uint32_t* lock) { *lock = 0; }

int pure_get_lock(std::uint32_t* lock, int /*wait_for_lock*/) {
  // One host thread: closing the emulated level is all the exclusion there is.
  *lock = _CPU_ISR_Disable();
  return 1;
}

void pure_release_lock(std::uint32_t* lock) { _CPU_ISR_Enable(*lock); }

int pure_thread_id_size() { return sizeof(kword); }

// The id is the address held in current_tcb. Only context_switch_callback sets it, so before the
// first switch the id is null.
void pure_thread_id(kword* id_p) { *id_p = reinterpret_cast<kword>(current_tcb); }

int pure_thread_id_equal(const kword* id1_p, const kword* id2_p) { return *id1_p == *id2_p; }

}  // extern "C"

namespace {
bool pure_threads_started = false;  // the debugger hears of threads once
}  // namespace

void context_switch_callback(Thread_Control* /*outgoing*/, Thread_Control* incoming) {
  if (!pure_threads_started) {
    pure_threads_started = true;
    pure_init_threads();
  }
  current_tcb = incoming;
  pure_notice_context_switch(reinterpret_cast<kword>(incoming));
}

void activate_purify() {
  if (purify_is_running()) _CPU_Context_switch_callback = context_switch_callback;
}
