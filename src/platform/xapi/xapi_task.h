// XAPI tasks: creation in task groups, logical task ids, names, load and task
// groups, the per-task XAPI notepads, critical sections and the big lock.
// Task ids are executive task ids; 0 means the running task where allowed.
#ifndef KELDO_PLATFORM_XAPI_XAPI_TASK_H
#define KELDO_PLATFORM_XAPI_XAPI_TASK_H

#include <cstdint>

#include "exec/kword.h"

// A task's notepad-block index and how often that block was released, so a
// stale id of a deleted task differs from the id of the block's next owner.
struct T_logical_task_id {
  std::uint16_t task_id;
  std::uint16_t pluscode;
};
static_assert(sizeof(T_logical_task_id) == 4, "two 16-bit halves, no padding");

enum T_task_group : std::uint32_t {
  TG_UNSPECIFIED = 0,
  TG_IDLE = 1,
  TG_PLATFORM_NO_DELAY = 2,
  TG_PLATFORM = 3,
  TG_MGMT_NO_DELAY = 4,
  TG_MGMT_CHANNELS = 5,
  TG_MGMT_DEBUG = 6,
  TG_MGMT_PROTO = 7,
  TG_MGMT_PHY = 8,
  TG_MGMT_SYSTEM = 9,
  TG_PROTO_NO_DELAY = 10,
  TG_PROTO_USER = 11,
  TG_PROTO_LL = 12,
  TG_PROTO_PHY = 13,
  TG_PROTO_CORE = 14,
  TG_VCE = 15,
  TG_LEGACY_MGMT = 16,
  TG_LEGACY_ZORV = 17,
  TG_LEGACY_SYNC = 18,
  TG_COUNT = 19
};

// Entry of a task started by xt_start: the four start argument words.
typedef void (*T_xapi_task_entry)(kword, kword, kword, kword);

typedef void (*T_xt_create_cb)(const char* name, std::uint32_t* priority, std::uint32_t* sup_stack,
                               std::uint32_t* usr_stack, std::uint32_t* flags);
typedef void (*T_xt_delete_cb)(std::uint32_t task_id);
typedef void (*T_xt_create_group_cb)(const char* name, std::uint32_t task_id, std::uint32_t priority,
                                     std::uint32_t load_group, T_task_group task_group);

// Tasks.
std::uint32_t xt_create_group(const char* name, std::uint32_t priority, std::uint32_t sup_stack,
                              std::uint32_t usr_stack, std::uint32_t flags, std::uint32_t* task_id,
                              T_task_group taskgroup);
std::uint32_t xt_create(const char* name, std::uint32_t priority, std::uint32_t sup_stack,
                        std::uint32_t usr_stack, std::uint32_t flags, std::uint32_t* task_id);
std::uint32_t xt_start(std::uint32_t task_id, std::uint32_t mode, T_xapi_task_entry start_address,
                       const kword task_args[4]);
std::uint32_t xt_delete(std::uint32_t task_id);
std::uint32_t xt_suspend(std::uint32_t task_id);
std::uint32_t xt_resume(std::uint32_t task_id);
std::uint32_t xt_setpri(std::uint32_t task_id_i, std::uint32_t new_prio_i);
std::uint32_t xt_getpri(std::uint32_t task_id_i, std::uint32_t* prio_l);
std::uint32_t xapi_t_ident(const char* name, std::uint32_t node, std::uint32_t* task_id);
std::uint32_t xt_ident_logical(const char* name, std::uint32_t node, T_logical_task_id* logical_task_id);
std::uint32_t xt_make_xapitask(std::uint32_t task_id);
std::uint32_t xt_ident_name(std::uint32_t task_id, std::uint32_t node, char name[5]);
std::uint32_t xt_set_rel_affinity(std::uint32_t tid, std::uint32_t coremask);
std::uint32_t xapi_get_number_of_cores();
void xapi_init_xt_create_cb(T_xt_create_cb cb);
void xapi_init_xt_delete_cb(T_xt_delete_cb cb);
void xapi_init_xt_create_group_cb(T_xt_create_group_cb cb);

// Names, load groups and task groups.
std::uint32_t xapi_set_taskname(std::uint32_t tid, const char* taskname);
std::uint32_t xapi_get_taskname(std::uint32_t tid, char taskname[5]);
std::uint32_t xt_setloadgroup(std::uint32_t taskid, std::uint32_t group);
std::uint32_t xt_getloadgroup(std::uint32_t taskid, std::uint32_t* group);
std::uint32_t xt_settaskgroup(std::uint32_t taskid, T_task_group group);
std::uint32_t xt_gettaskgroup(std::uint32_t taskid, T_task_group* group);
std::uint32_t xapi_getloadgroup(std::uint32_t taskid, std::uint32_t* group);
std::uint32_t xapi_gettaskgroup(std::uint32_t taskid, T_task_group* group);
std::uint32_t xapi_getloadgroup_notepad();
std::uint32_t xapi_gettaskgroup_notepad();
std::uint32_t xt_string_to_taskgroup(const char* str, T_task_group* tgroup);
const char* xt_taskgroup_to_string(T_task_group group);

// XAPI notepads: per-task registers beyond the executive's, reserved by index.
std::uint32_t xt_allocreg(std::uint32_t* regnum);
std::uint32_t xt_getreg(std::uint32_t tid, std::uint32_t regnum, kword* regvalue);
std::uint32_t xt_setreg(std::uint32_t tid, std::uint32_t regnum, kword regvalue);
std::uint32_t xt_getreg_int(std::uint32_t tid, std::uint32_t regnum, kword* regvalue);
std::uint32_t xt_setreg_int(std::uint32_t tid, std::uint32_t regnum, kword regvalue);
std::uint32_t xapi_log_call();
void print_callstack();

// Critical sections: preemption of the running task off, nested.
void xt_entercritical();
void xt_exitcritical();
void xt_big_orva_lock();
void xt_big_orva_unlock();

// Consistency checks.
void check_no_timer_task(const char* func);
void check_non_allocated_events(const char* func, std::uint32_t task_id, std::uint32_t events,
                                std::uint32_t global_events);
void check_intr_disabled(const char* func);

#endif
