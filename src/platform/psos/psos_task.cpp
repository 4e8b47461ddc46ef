/*
 * Maps pSOS+ task calls onto executive tasks. t_create sizes the stack and converts the priority.
 * t_start stores the mode and the four start arguments in the task's notepads and starts every
 * task through _psos_startup_wrapper, which applies the mode, reads the arguments and calls the
 * pSOS+ entry. t_restart refills only the arguments and passes entry 0, so the wrapper takes the
 * entry from the notepad saved at the first start.
 */
#include "exec/exec.h"
#include "platform/common/config_words.h"
#include "platform/common/std_out.h"
#include "platform/cpu/purify.h"
#include "platform/psos/psos.h"

namespace {

constexpr std::uint32_t psos_priority_base = 256;
constexpr std::uint32_t start_arg_count = 4;
const char entry_returned_text[] = "Task entry point function returned !!\n\r";

// Executive priority of a pSOS+ one, and back.
rtems_task_priority to_rtems_priority(std::uint32_t prio) { return psos_priority_base - prio; }
// The mapping is its own inverse: pSOS+ priority 200 becomes 56, and 56 maps back to 200.
std::uint32_t to_psos_priority(rtems_task_priority prio) { return psos_priority_base - prio; }

// Notepads 12 to 15 hold the start arguments (0 without any).
void set_start_args(rtems_id tid, const kword targs[4]) {
  // A null targs stores 0 in all four notepads.
  for (std::uint32_t i = 0; i < start_arg_count; ++i)
    rtems_task_set_note(tid, PSOS_NOTE_ARG0 + i, targs != nullptr ? targs[i] : 0);
}

// The executive entry of every task started by t_start; entry is the pSOS+
// entry point, or 0 on a restart, which finds it in its notepad.
void _psos_startup_wrapper(rtems_task_argument entry) {
  kword mode = 0;
  rtems_task_get_note(RTEMS_SELF, PSOS_NOTE_MODE, &mode);
  rtems_mode previous;
  // Uses all mode masks, so every mode bit is taken from the stored word.
  rtems_task_mode(static_cast<rtems_mode>(mode), RTEMS_ALL_MODE_MASKS, &previous);
  kword args[start_arg_count] = {};
  for (std::uint32_t i = 0; i < start_arg_count; ++i) rtems_task_get_note(RTEMS_SELF, PSOS_NOTE_ARG0 + i, &args[i]);
  if (entry != 0)
    rtems_task_set_note(RTEMS_SELF, PSOS_NOTE_ENTRY, entry);
  else
    rtems_task_get_note(RTEMS_SELF, PSOS_NOTE_ENTRY, &entry);
  reinterpret_cast<psos_task_entry>(entry)(args[0], args[1], args[2], args[3]);
  // Reached only when the entry returns; the message is written with a signal-safe call.
  std_err_write_signal_safe(entry_returned_text, sizeof entry_returned_text - 1);
}

}  // namespace

rtems_name _char4_to_rtemsname(const char* name) {
  // A null name packs to 0; otherwise exactly four bytes are read, so the name must be at least
  // four bytes long.
  if (name == nullptr) return 0;
  const unsigned char* c = reinterpret_cast<const unsigned char*>(name);
  return rtems_build_name(c[0], c[1], c[2], c[3]);
}

std::uint32_t t_create(const char* name, std::uint32_t prio, std::uint32_t sstack, std::uint32_t ustack,
                       std::uint32_t flags, std::uint32_t* tid) {
  // For example, ustack 1024 and sstack 512 give 1536 plus _Extra_Stacksize, which is raised to
  // _Minimum_Stacksize if it is smaller.
  std::size_t stack = std::size_t(ustack) + sstack + _Extra_Stacksize;
  if (stack < _Minimum_Stacksize) stack = _Minimum_Stacksize;
  rtems_name packed = _char4_to_rtemsname(name);
  rtems_status_code status =
      rtems_task_create(packed, to_rtems_priority(prio), stack, RTEMS_DEFAULT_MODES, flags, tid);
  // The packed name is kept in a notepad only while purify is running.
  if (status == RTEMS_SUCCESSFUL && purify_is_running()) rtems_task_set_note(*tid, PSOS_NOTE_NAME, packed);
  return status;
}

std::uint32_t t_start(std::uint32_t tid, std::uint32_t mode, psos_task_entry start_addr, const kword targs[4]) {
  // The mode and arguments are stored before the task starts, because the wrapper reads them
  // first.
  rtems_task_set_note(tid, PSOS_NOTE_MODE, mode);
  set_start_args(tid, targs);
  return rtems_task_start(tid, _psos_startup_wrapper, reinterpret_cast<kword>(start_addr));
}

std::uint32_t t_restart(std::uint32_t tid, const kword targs[4]) {
  set_start_args(tid, targs);
  // Argument 0 tells the wrapper to read the entry from its notepad; the mode notepad keeps the
  // value that t_start stored.
  return rtems_task_restart(tid, 0);
}

std::uint32_t t_delete(std::uint32_t tid) { return rtems_task_delete(tid); }
std::uint32_t t_suspend(std::uint32_t tid) { return rtems_task_suspend(tid); }
std::uint32_t t_resume(std::uint32_t tid) { return rtems_task_resume(tid); }

std::uint32_t t_ident(const char* name, std::uint32_t node, std::uint32_t* tid) {
  return rtems_task_ident(_char4_to_rtemsname(name), node, tid);
}

std::uint32_t t_setpri(std::uint32_t tid, std::uint32_t newprio, std::uint32_t* oldprio) {
  rtems_task_priority previous = 0;
  rtems_status_code status = rtems_task_set_priority(
      tid, newprio == 0 ? RTEMS_CURRENT_PRIORITY : to_rtems_priority(newprio), &previous);
  // The old priority is converted back to pSOS+ numbering and written only on success.
  if (status == RTEMS_SUCCESSFUL) *oldprio = to_psos_priority(previous);
  return status;
}

std::uint32_t t_mode(std::uint32_t mask, std::uint32_t new_mode, std::uint32_t* old_mode) {
  // The executive takes the new mode before the mask, the reverse of this call's order.
  return rtems_task_mode(new_mode, mask, old_mode);
}

std::uint32_t t_getreg(std::uint32_t tid, std::uint32_t regnum, kword* reg_value) {
  // regnum is passed straight through as a notepad index, so it shares its numbering with the
  // notepads used here for the mode, the entry and the arguments.
  return rtems_task_get_note(tid, regnum, reg_value);
}

std::uint32_t t_setreg(std::uint32_t tid, std::uint32_t regnum, kword reg_value) {
  return rtems_task_set_note(tid, regnum, reg_value);
}
