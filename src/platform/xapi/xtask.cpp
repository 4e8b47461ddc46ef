/*
 * Builds the XAPI task layer on top of the executive. Each XAPI task owns a notepad block whose
 * address is kept in task register XAPI_EXEC_NOTEPAD_BLOCK. Its notepads hold the packed
 * four-character name, the load group and the task group. xt_create_group creates the task,
 * attaches a fresh block, stores the name and copies the groups from the calling task, with
 * optional create, delete and group-creation hooks around these steps. Other functions wrap start,
 * delete, suspend, resume and priority calls with reporting, keep a nestable critical section in
 * task register XAPI_EXEC_NOTEPAD_CRITICAL, and check event use against the task's reserved
 * events.
 */
#include <cstring>

#include "platform/common/os_calls.h"
#include "platform/kernel/kernel_api.h"
#include "platform/psos/psos.h"
#include "platform/xapi/xapi_event.h"
#include "platform/xapi/xapi_notepad.h"
#include "platform/xapi/xapi_report.h"
#include "platform/xapi/xapi_setup.h"
#include "platform/xapi/xapi_task.h"
#include "platform/xapi/xapi_timer.h"

namespace {

const char kSrc[] = "src/XAPI/xtask.c";

constexpr std::uint32_t acceptedModes = 0x700;  // no preemption, time slicing, no signals
// Accepted in mode arguments but dropped without a report.
constexpr std::uint32_t droppedMode = 0x10;
constexpr std::uint32_t noPreemption = 0x100;
constexpr std::uint32_t noSignals = 0x400;
// Flag bit that tells xt_create_group to give the create hook copies of the stack sizes, so the
// hook's changes do not reach t_create.
constexpr std::uint32_t hookGetsCopies = 0x80000000u;
// The critical word keeps the nesting depth in its low 31 bits. Its top bit records whether
// preemption was on before the outermost entry.
constexpr kword criticalCount = 0x7FFFFFFF;
constexpr kword criticalWasPreemptive = 0x80000000u;

T_xt_create_cb create_cb_g = nullptr;
T_xt_delete_cb delete_cb_g = nullptr;
T_xt_create_group_cb create_group_cb_g = nullptr;

// Indexed by T_task_group. xt_string_to_taskgroup searches it in order, and xt_taskgroup_to_string
// reads it by index.
const char* const taskGroupNames[TG_COUNT] = {
    "TG_UNSPECIFIED",   "TG_IDLE",          "TG_PLATFORM_NO_DELAY", "TG_PLATFORM",    "TG_MGMT_NO_DELAY",
    "TG_MGMT_CHANNELS", "TG_MGMT_DEBUG",    "TG_MGMT_PROTO",        "TG_MGMT_PHY",    "TG_MGMT_SYSTEM",
    "TG_PROTO_NO_DELAY", "TG_PROTO_USER",   "TG_PROTO_LL",          "TG_PROTO_PHY",   "TG_PROTO_CORE",
    "TG_VCE",           "TG_LEGACY_MGMT",   "TG_LEGACY_ZORV",       "TG_LEGACY_SYNC"};

// The four name characters in memory order, as one notepad word.
kword packName(const char* name) {
  // Zero filling pads names shorter than four characters with NULs.
  char chars[sizeof(kword)] = {};
  if (name != nullptr) std::strncpy(chars, name, 4);
  kword word = 0;
  // Copying bytes instead of shifting keeps memory order, so unpackName gets the same characters
  // back on either byte order.
  std::memcpy(&word, chars, sizeof word);
  return word;
}

void unpackName(kword word, char name[5]) {
  std::memcpy(name, &word, 4);
  name[4] = '\0';
}

// Boot parameters of the parameter store; none is set in this tool, so every
// look-up finds nothing.
bool bootParameter(const char* /*name*/, std::uint32_t* /*value*/) { return false; }

// Gives a task a fresh block, releasing the one it had.
std::uint32_t attachBlock(std::uint32_t tid) {
  T_xapi_notepad_block* old = nullptr;
  std::uint32_t rc = xapi_task_block(tid, &old);
  if (rc != 0) return rc;
  // The old block is freed before the new one is allocated.
  xapi_free_notepad(old);
  T_xapi_notepad_block* block = nullptr;
  rc = xapi_allocate_notepad(&block);
  if (rc != 0) {
    // After a failed allocation the register is cleared, so it no longer holds the address of the
    // freed block.
    t_setreg(tid, XAPI_EXEC_NOTEPAD_BLOCK, 0);
    return rc;
  }
  return t_setreg(tid, XAPI_EXEC_NOTEPAD_BLOCK, reinterpret_cast<kword>(block));
}

T_task_group clampGroup(kword group) {
  // Values past the last named group read as TG_UNSPECIFIED.
  return group > TG_LEGACY_SYNC ? TG_UNSPECIFIED : static_cast<T_task_group>(group);
}

// Gives the new task the creator's load group and its task group.
std::uint32_t inheritGroups(const char* name, std::uint32_t tid, std::uint32_t priority, T_task_group group) {
  T_xapi_notepad_block* creator = nullptr;
  // Task id 0 names the calling task, which here is the creator.
  xapi_task_block(0, &creator);
  // A creator without a block passes nothing on, and the new task's notepads are left as they are.
  if (creator == nullptr) return XAPI_OK;
  kword load = creator->notepads()[load_group_notepad];
  // An unspecified group is taken from the creator after clamping.
  if (group == TG_UNSPECIFIED) group = clampGroup(creator->notepads()[task_group_notepad]);
  std::uint32_t rc = xt_setreg_int(tid, load_group_notepad, load);
  if (rc == 0) rc = xt_setreg_int(tid, task_group_notepad, group);
  if (rc == 0 && create_group_cb_g != nullptr)
    create_group_cb_g(name, tid, priority, static_cast<std::uint32_t>(load), group);
  return rc;
}

}  // namespace

std::uint32_t xt_create_group(const char* name, std::uint32_t priority, std::uint32_t sup_stack,
                              std::uint32_t usr_stack, std::uint32_t flags, std::uint32_t* task_id,
                              T_task_group taskgroup) {
  if (taskgroup > TG_LEGACY_SYNC) {
    // An out-of-range group is only a notification; creation goes on with TG_UNSPECIFIED.
    xapi_report(kSrc, __LINE__, taskgroup, XAPI_NOTIFY, "xcrg", "Illegal task group");
    taskgroup = TG_UNSPECIFIED;
  }
  if (create_cb_g != nullptr) {
    // Priority is always handed to the hook as a copy, so the hook cannot change the priority
    // given to t_create, while flags is always passed by address. Without hookGetsCopies, the hook
    // edits the stack sizes that t_create receives.
    std::uint32_t prio = priority, sup = sup_stack, usr = usr_stack;
    if (flags & hookGetsCopies) {
      create_cb_g(name, &prio, &sup, &usr, &flags);
    } else {
      create_cb_g(name, &prio, &sup_stack, &usr_stack, &flags);
    }
  }
  std::uint32_t tid = 0;
  // Each later step runs only if every earlier one succeeded.
  std::uint32_t rc = t_create(name, priority, sup_stack, usr_stack, flags, &tid);
  if (rc == 0) rc = attachBlock(tid);
  if (rc == 0) rc = xt_setreg_int(tid, task_name_notepad, packName(name));
  if (rc == 0) rc = inheritGroups(name, tid, priority, taskgroup);
  *task_id = tid;
  if (rc != 0) xapi_report(kSrc, __LINE__, rc, XAPI_NON_RECOV, "xtcr", nullptr);
  return rc;
}

std::uint32_t xt_create(const char* name, std::uint32_t priority, std::uint32_t sup_stack, std::uint32_t usr_stack,
                        std::uint32_t flags, std::uint32_t* task_id) {
  return xt_create_group(name, priority, sup_stack, usr_stack, flags, task_id, TG_UNSPECIFIED);
}

std::uint32_t xt_start(std::uint32_t task_id, std::uint32_t mode, T_xapi_task_entry start_address,
                       const kword task_args[4]) {
  // Bits outside the accepted set and droppedMode are reported, but the start goes on. Example:
  // mode 0x110 loses 0x10 without a report, keeps 0x100, and becomes 0x500 once noSignals is
  // added.
  if (mode & ~(acceptedModes | droppedMode)) {
    xapi_report(kSrc, __LINE__, XAPI_ERR_INVALID_ARGUMENT, XAPI_NOTIFY, "xtst", nullptr);
  }
  mode &= acceptedModes;
  std::uint32_t param = 0;
  // The boot parameters could clear and then set mode bits; here neither is ever found.
  if (bootParameter("xtmask", &param)) mode &= ~param;
  if (bootParameter("xtmode", &param)) mode |= param;
  // Signals are always disabled, whatever the caller asked for.
  mode |= noSignals;
  if (mode & noPreemption) xt_set_rel_affinity(task_id, 0);
  std::uint32_t rc = t_start(task_id, mode, start_address, task_args);
  if (rc != 0) xapi_report(kSrc, __LINE__, rc, XAPI_NON_RECOV, "xtst", nullptr);
  return rc;
}

std::uint32_t xt_delete(std::uint32_t task_id) {
  std::uint32_t self = 0;
  t_ident_fast(&self);
  // Another task is suspended before its block is freed; a self-delete or id 0 skips this. An
  // invalid id ends the call without a report.
  if (task_id != 0 && task_id != self) {
    std::uint32_t rc = t_suspend(task_id);
    if (rc == RTEMS_INVALID_ID) return rc;
  }
  // The delete hook always receives a real task id, never 0.
  if (delete_cb_g != nullptr) delete_cb_g(task_id != 0 ? task_id : self);
  T_xapi_notepad_block* block = nullptr;
  if (xapi_task_block(task_id, &block) == 0 && block != nullptr) {
    xapi_free_notepad(block);
    t_setreg(task_id, XAPI_EXEC_NOTEPAD_BLOCK, 0);
  }
  std::uint32_t rc = t_delete(task_id);
  if (rc != 0) xapi_report(kSrc, __LINE__, rc, XAPI_NON_RECOV, "xtde", nullptr);
  return rc;
}

std::uint32_t xt_suspend(std::uint32_t task_id) {
  std::uint32_t rc = t_suspend(task_id);
  if (rc != 0) xapi_report(kSrc, __LINE__, rc, XAPI_NON_RECOV, "xtsp", nullptr);
  return rc;
}

std::uint32_t xt_resume(std::uint32_t task_id) {
  std::uint32_t rc = t_resume(task_id);
  // A task that was not suspended gives RTEMS_INCORRECT_STATE, which is returned but not reported.
  if (rc != 0 && rc != RTEMS_INCORRECT_STATE) xapi_report(kSrc, __LINE__, rc, XAPI_NON_RECOV, "xtrs", nullptr);
  return rc;
}

std::uint32_t xt_setpri(std::uint32_t task_id_i, std::uint32_t new_prio_i) {
  std::uint32_t old = 0;
  std::uint32_t rc = t_setpri(task_id_i, new_prio_i, &old);
  if (rc != 0) xapi_report(kSrc, __LINE__, rc, XAPI_RECOV, "xtps", nullptr);
  return rc;
}

std::uint32_t xt_getpri(std::uint32_t task_id_i, std::uint32_t* prio_l) {
  // Calls t_setpri with 0 as the new priority and hands back its old-priority output as the
  // priority.
  std::uint32_t rc = t_setpri(task_id_i, 0, prio_l);
  if (rc != 0) xapi_report(kSrc, __LINE__, rc, XAPI_RECOV, "xtps", nullptr);
  return rc;
}

std::uint32_t xapi_t_ident(const char* name, std::uint32_t node, std::uint32_t* task_id) {
  std::uint32_t rc = t_ident(name, node, task_id);
  if (rc != 0) {
    char info[5] = {};
    if (name != nullptr) std::strncpy(info, name, 4);
    // The report carries the first four characters of the name.
    xapi_report(kSrc, __LINE__, rc, XAPI_RECOV, "xtid", info);
  }
  return rc;
}

std::uint32_t xt_ident_logical(const char* name, std::uint32_t node, T_logical_task_id* logical_task_id) {
  std::uint32_t tid = 0;
  std::uint32_t rc = t_ident(name, node, &tid);
  T_xapi_notepad_block* block = nullptr;
  if (rc == 0) rc = xapi_task_block(tid, &block);
  // A task found without a block is given one before its logical id is read.
  if (rc == 0 && block == nullptr) {
    rc = attachBlock(tid);
    if (rc == 0) rc = xapi_task_block(tid, &block);
  }
  if (rc == 0) xapi_get_notepad_taskinfo(block, logical_task_id);
  return rc;
}

std::uint32_t xt_make_xapitask(std::uint32_t task_id) {
  std::uint32_t rc = attachBlock(task_id);
  if (rc != 0) xapi_report(kSrc, __LINE__, rc, XAPI_NON_RECOV, "xmxt", nullptr);
  return rc;
}

std::uint32_t xt_ident_name(std::uint32_t task_id, std::uint32_t node, char name[5]) {
  // Only node 0 is accepted; any other node is reported and its code returned.
  if (node != 0) return xapi_report(kSrc, __LINE__, RTEMS_INVALID_NODE, XAPI_RECOV, "xtin", nullptr);
  xapi_get_taskname(task_id, name);
  return XAPI_OK;
}

// Affinity is not kept and the call always succeeds; xapi_get_number_of_cores reports one core.
std::uint32_t xt_set_rel_affinity(std::uint32_t, std::uint32_t) { return XAPI_OK; }

std::uint32_t xapi_get_number_of_cores() { return 1; }

void xapi_init_xt_create_cb(T_xt_create_cb cb) { create_cb_g = cb; }
void xapi_init_xt_delete_cb(T_xt_delete_cb cb) { delete_cb_g = cb; }
void xapi_init_xt_create_group_cb(T_xt_create_group_cb cb) { create_group_cb_g = cb; }

std::uint32_t xapi_set_taskname(std::uint32_t tid, const char* taskname) {
  return xt_setreg_int(tid, task_name_notepad, packName(taskname));
}

std::uint32_t xapi_get_taskname(std::uint32_t tid, char taskname[5]) {
  kword word = 0;
  if (xt_getreg_int(tid, task_name_notepad, &word) != 0) {
    std::strcpy(taskname, "????");
  } else {
    unpackName(word, taskname);
  }
  return XAPI_OK;
}

std::uint32_t xt_setloadgroup(std::uint32_t taskid, std::uint32_t group) {
  return xt_setreg(taskid, load_group_notepad, group);
}

std::uint32_t xt_getloadgroup(std::uint32_t taskid, std::uint32_t* group) {
  kword word = 0;
  std::uint32_t rc = xt_getreg(taskid, load_group_notepad, &word);
  *group = static_cast<std::uint32_t>(word);
  return rc;
}

std::uint32_t xt_settaskgroup(std::uint32_t taskid, T_task_group group) {
  return xt_setreg(taskid, task_group_notepad, group);
}

std::uint32_t xt_gettaskgroup(std::uint32_t taskid, T_task_group* group) {
  kword word = 0;
  std::uint32_t rc = xt_getreg(taskid, task_group_notepad, &word);
  *group = clampGroup(word);
  return rc;
}

// The task argument is ignored; the calling task's block is read directly.
std::uint32_t xapi_getloadgroup(std::uint32_t, std::uint32_t* group) {
  T_xapi_notepad_block* block = nullptr;
  xapi_task_block(0, &block);
  if (block == nullptr) return XAPI_ERR_NO_BLOCK;
  *group = static_cast<std::uint32_t>(block->notepads()[load_group_notepad]);
  return XAPI_OK;
}

std::uint32_t xapi_gettaskgroup(std::uint32_t, T_task_group* group) {
  T_xapi_notepad_block* block = nullptr;
  xapi_task_block(0, &block);
  if (block == nullptr) return XAPI_ERR_NO_BLOCK;
  *group = clampGroup(block->notepads()[task_group_notepad]);
  return XAPI_OK;
}

std::uint32_t xapi_getloadgroup_notepad() { return load_group_notepad; }
std::uint32_t xapi_gettaskgroup_notepad() { return task_group_notepad; }

std::uint32_t xt_string_to_taskgroup(const char* str, T_task_group* tgroup) {
  for (std::uint32_t g = 0; g < TG_COUNT; ++g) {
    // Each table name is compared as a prefix of str, in table order, so the first name that
    // starts str wins. Example: "TG_MGMT_PHY2" gives TG_MGMT_PHY.
    if (std::strncmp(str, taskGroupNames[g], std::strlen(taskGroupNames[g])) == 0) {
      *tgroup = static_cast<T_task_group>(g);
      return XAPI_OK;
    }
  }
  *tgroup = TG_UNSPECIFIED;
  return XAPI_ERR_NOT_FOUND;
}

const char* xt_taskgroup_to_string(T_task_group group) {
  // Out-of-range groups give the text "NULL".
  return group < TG_COUNT ? taskGroupNames[group] : "NULL";
}

void xt_entercritical() {
  if (!os_calls_allowed()) return;
  kword word = 0;
  std::uint32_t rc = t_getreg_fast(XAPI_EXEC_NOTEPAD_CRITICAL, &word);
  if (rc != 0) {
    xapi_report(kSrc, __LINE__, rc, XAPI_RECOV, "xten", nullptr);
    return;
  }
  // Only the outermost entry disables preemption and records in the top bit whether it was on.
  // Example: from a preemptive task the first entry stores 0x80000001 and a second one stores
  // 0x80000002.
  if ((word & criticalCount) == 0) {
    std::uint32_t prev = 0;
    t_disable_preemption(&prev);
    word = (prev & noPreemption) ? 0 : criticalWasPreemptive;
  }
  t_setreg_fast(XAPI_EXEC_NOTEPAD_CRITICAL, word + 1);
}

void xt_exitcritical() {
  if (!os_calls_allowed()) return;
  kword word = 0;
  std::uint32_t rc = t_getreg_fast(XAPI_EXEC_NOTEPAD_CRITICAL, &word);
  if (rc != 0) {
    xapi_report(kSrc, __LINE__, rc, XAPI_RECOV, "xtex", nullptr);
    return;
  }
  kword count = word & criticalCount;
  // Preemption is enabled again only when leaving the outermost level of a section that found it
  // on. Example: 0x80000001 enables it and leaves 0x80000000, whose count of 0 the next entry
  // overwrites.
  if (count == 1 && (word & criticalWasPreemptive)) t_enable_preemption(0);
  // An exit with no open section changes nothing.
  if (count != 0) t_setreg_fast(XAPI_EXEC_NOTEPAD_CRITICAL, word - 1);
}

void xt_big_orva_lock() { xt_entercritical(); }
void xt_big_orva_unlock() { xt_exitcritical(); }

void check_no_timer_task(const char* func) {
  std::uint32_t self = 0;
  t_ident_fast(&self);
  // A call from the timer task is reported as recoverable; the caller is not stopped.
  if (xapi_isTimerTask(self)) xapi_report(kSrc, __LINE__, XAPI_ERR_NOT_ALLOWED, XAPI_RECOV, func, nullptr);
}

void check_non_allocated_events(const char* func, std::uint32_t task_id, std::uint32_t events,
                                std::uint32_t global_events) {
  // Task id 0 means the calling task.
  if (task_id == 0) t_ident_fast(&task_id);
  kword group = TG_UNSPECIFIED;
  // Tasks in TG_LEGACY_ZORV are never checked.
  if (xt_getreg_int(task_id, task_group_notepad, &group) == 0 && group == TG_LEGACY_ZORV) return;
  std::uint32_t local = events & XEV_LOCAL_EVENTS;
  kword mask = 0;
  if (t_getreg(task_id, XAPI_EXEC_NOTEPAD_EVENTS, &mask) == 0) {
    // Local events missing from the task's reserved mask are reported and then reserved for the
    // task.
    std::uint32_t uncovered = local & ~static_cast<std::uint32_t>(mask);
    if (uncovered != 0) {
      xapi_reportf(kSrc, __LINE__, XAPI_ERR_EVENT_NOT_ALLOCATED, XAPI_NOTIFY, func, "tid=%lx event=%lx",
                   static_cast<unsigned long>(task_id), static_cast<unsigned long>(uncovered));
      xev_reserve(task_id, uncovered);
    }
    // If any non-local event bit is in the mask, the global check is skipped; a failed mask read
    // goes straight to the global check.
    if ((events & ~XEV_LOCAL_EVENTS) & mask) return;
  }
  // Global events are taken from bit 20 upwards and compared with global_events.
  std::uint32_t global = events >> 20;
  if (global & ~global_events) {
    xapi_reportf(kSrc, __LINE__, XAPI_ERR_EVENT_NOT_ALLOCATED, XAPI_NOTIFY, func, "tid=%lx global event=%lx",
                 static_cast<unsigned long>(task_id), static_cast<unsigned long>(global));
  }
}

void check_intr_disabled(const char*) {}
