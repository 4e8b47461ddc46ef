/*
 * Wraps pSOS+ calls on the running task: its id, notepads 0 to 7 only, its preemption mode, and
 * the name of any task. Each call either checks its argument first or ignores the underlying
 * call's status, and preemption is switched off and back on as a pair through the value
 * t_disable_preemption returns.
 */
#include "exec/exec.h"
#include "exec/exec_show.h"
#include "platform/kernel/kernel_api.h"
#include "platform/kernel/kernel_internal.h"
#include "platform/psos/psos.h"

namespace {

constexpr std::uint32_t fast_notepad_limit = 7;

}  // namespace

// Most significant byte first: packed 0x41424344 gives 'A','B','C','D'.
void krnl_unpack_name(rtems_name packed, char* name) {
  for (int i = 0; i < 4; ++i) name[i] = static_cast<char>(packed >> (24 - 8 * i));
}

std::uint32_t t_ident_fast(std::uint32_t* task_id) {
  // The status of t_ident is not checked; this always answers 0.
  t_ident(nullptr, 0, task_id);
  return 0;
}

std::uint32_t t_setreg_fast(std::uint32_t num, kword value) {
  if (num > fast_notepad_limit) return RTEMS_INVALID_NUMBER;
  t_setreg(0, num, value);
  return 0;
}

std::uint32_t t_getreg_fast(std::uint32_t num, kword* value) {
  if (num > fast_notepad_limit) return RTEMS_INVALID_NUMBER;
  t_getreg(0, num, value);
  return 0;
}

std::uint32_t t_disable_preemption(std::uint32_t* prev) { return t_mode(RTEMS_NO_PREEMPT, RTEMS_NO_PREEMPT, prev); }

std::uint32_t t_enable_preemption(std::uint32_t prev) {
  std::uint32_t ignored;
  // Only the no-preemption bit is taken from prev; every other mode bit stays as it is.
  return t_mode(RTEMS_NO_PREEMPT, prev, &ignored);
}

std::uint32_t t_ident_name(std::uint32_t task_id, char* name) {
  Exec_task_info info;
  if (exec_task_info(task_id, &info) != RTEMS_SUCCESSFUL) return RTEMS_INVALID_ID;
  krnl_unpack_name(info.name, name);
  return 0;
}

std::uint32_t os_api_init() { return 0; }
