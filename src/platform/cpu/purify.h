// Adapter that lets a memory debugger follow the emulated tasks: the debugger
// binds to these names, takes its locks by raising the emulated level and is
// told of every task switch. The host build links no such debugger, so
// purify_is_running() reports none and the port's own switch hook stays.
#ifndef KELDO_PLATFORM_CPU_PURIFY_H
#define KELDO_PLATFORM_CPU_PURIFY_H

#include <cstdint>

#include "exec/exec.h"
#include "exec/kword.h"

extern "C" {

// Read by the debugger: how it should lock, switch and start threads.
extern const int pure_use_locking;             // 1
extern const int pure_thread_switch_protocol;  // 2
extern const int pure_thread_init_protocol;    // 1

// The task the debugger sees running.
extern Thread_Control* current_tcb;

// The debugger's side; without a debugger linked the last three do nothing.
int purify_is_running();
void pure_name_thread(const char* name);
void pure_init_threads();
void pure_notice_context_switch(kword thread_id);

// Called by the debugger. A lock word holds the emulated level it replaced.
int pure_lock_size();
void pure_initialize_lock(std::uint32_t* lock);
int pure_get_lock(std::uint32_t* lock, int wait_for_lock);
void pure_release_lock(std::uint32_t* lock);
// Thread ids are control-block addresses, one project word wide.
int pure_thread_id_size();
void pure_thread_id(kword* id_p);
int pure_thread_id_equal(const kword* id1_p, const kword* id2_p);

}  // extern "C"

// Hands task switches to the debugger when one runs; otherwise does nothing.
void activate_purify();

// The switch hook activate_purify installs.
void context_switch_callback(Thread_Control* outgoing, Thread_Control* incoming);

#endif
