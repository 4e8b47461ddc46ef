/*
 * Keeps a fixed table of per-task notepad registers: one array of xapi_nr_tasks blocks, each a
 * header followed by xapi_nr_notepads kwords, handed out from a free list under disabled
 * interrupts. A task reaches its block through its kernel register XAPI_EXEC_NOTEPAD_BLOCK.
 * Register indexes come from the counter in xt_allocreg, and five of them are taken at start-up
 * for this layer's own use. xapi_init has to run first: it sets both counts that
 * xapi_init_notepads uses, and would overwrite the notepad count raised here.
 */
#include <cstdio>
#include <cstring>

#include "platform/board/board_intr.h"
#include "platform/common/dbg_output.h"
#include "platform/common/host_standins.h"
#include "platform/common/trc_printer.h"
#include "platform/kernel/kernel_api.h"
#include "platform/psos/psos.h"
#include "platform/xapi/xapi_debug.h"
#include "platform/xapi/xapi_memory.h"
#include "platform/xapi/xapi_notepad.h"
#include "platform/xapi/xapi_report.h"
#include "platform/xapi/xapi_setup.h"

namespace {

const char kSrc[] = "src/XAPI/notepad.c";
constexpr std::uint32_t xapiOwnNotepads = 8;  // added to the caller's count by xapi_init_notepads
// The top bit of the backtrace register marks a backtrace being printed; the lower bits count the
// backtraces still wanted.
constexpr kword backtraceBusy = 0x80000000u;

unsigned char* blocks_g = nullptr;           // the array of xapi_nr_tasks blocks
T_xapi_notepad_block* freeBlocks_g = nullptr;
std::uint32_t nextNotepad_g = 0;             // next index xt_allocreg hands out

// Register regnum of a task's block, or why there is none.
std::uint32_t notepadOf(std::uint32_t tid, std::uint32_t regnum, kword** reg) {
  // The index is checked before the task is looked up, so a bad index gives XAPI_ERR_NOTEPAD
  // without a kernel call.
  if (regnum >= xapi_nr_notepads) return XAPI_ERR_NOTEPAD;
  T_xapi_notepad_block* block = nullptr;
  std::uint32_t rc = xapi_task_block(tid, &block);
  if (rc != 0) return rc;
  if (block == nullptr) return XAPI_ERR_NOTEPAD;
  *reg = &block->notepads()[regnum];
  return XAPI_OK;
}

}  // namespace

std::uint32_t load_group_notepad = 0;
std::uint32_t task_name_notepad = 0;
std::uint32_t task_group_notepad = 0;
std::uint32_t callstatistics_notepad = 0;
std::uint32_t backtracelog_notepad = 0;

std::size_t xapi_notepad_block_size() {
  // Header plus one kword per register. Blocks are laid back to back, so block i starts at i times
  // this size.
  return sizeof(T_xapi_notepad_block) + xapi_nr_notepads * sizeof(kword);
}

T_xapi_notepad_block* xapi_notepad_block(std::uint32_t index) {
  if (blocks_g == nullptr || index >= xapi_nr_tasks) return nullptr;
  return reinterpret_cast<T_xapi_notepad_block*>(blocks_g + index * xapi_notepad_block_size());
}

std::uint32_t xapi_init_notepads() {
  // Makes room for this layer's own registers on top of the count the caller asked for.
  xapi_nr_notepads += xapiOwnNotepads;
  void* mem = nullptr;
  std::uint32_t rc = xm_getmem(xapi_nr_tasks * xapi_notepad_block_size(), &mem);
  if (rc != 0) return rc;
  std::memset(mem, 0, xapi_nr_tasks * xapi_notepad_block_size());
  blocks_g = static_cast<unsigned char*>(mem);
  freeBlocks_g = nullptr;
  // Counting down makes block 0 the head of the free list, so blocks are taken in ascending order.
  // Each block's task_id is its own index.
  for (std::uint32_t i = xapi_nr_tasks; i-- > 0;) {
    T_xapi_notepad_block* block = xapi_notepad_block(i);
    block->logical_id.task_id = static_cast<std::uint16_t>(i);
    block->next = freeBlocks_g;
    freeBlocks_g = block;
  }
  std::uint32_t* reserved[] = {&load_group_notepad, &task_name_notepad, &task_group_notepad,
                               &callstatistics_notepad, &backtracelog_notepad};
  // If no index was handed out earlier, these five get 0 to 4. The first failure stops
  // initialisation.
  for (std::uint32_t* index : reserved) {
    rc = xt_allocreg(index);
    if (rc != 0) return rc;
  }
  return XAPI_OK;
}

std::uint32_t xapi_allocate_notepad(T_xapi_notepad_block** notepad_ptr) {
  board_disable_intrs();
  T_xapi_notepad_block* block = freeBlocks_g;
  if (block != nullptr) {
    freeBlocks_g = block->next;
    block->next = nullptr;
  }
  board_enable_intrs();
  *notepad_ptr = block;
  return block != nullptr ? XAPI_OK : XAPI_ERR_RESOURCE;
}

void xapi_free_notepad(T_xapi_notepad_block* notepad_ptr) {
  if (notepad_ptr == nullptr) return;
  board_disable_intrs();
  // The id changes on every free, so a logical id read during the previous use no longer matches
  // the block's next occupant. task_id stays as it is.
  ++notepad_ptr->logical_id.pluscode;
  std::memset(notepad_ptr->notepads(), 0, xapi_nr_notepads * sizeof(kword));
  notepad_ptr->next = freeBlocks_g;
  freeBlocks_g = notepad_ptr;
  board_enable_intrs();
}

std::uint32_t xapi_get_notepad_taskinfo(T_xapi_notepad_block* notepad_ptr, T_logical_task_id* logical_task_id) {
  *logical_task_id = notepad_ptr->logical_id;
  return XAPI_OK;
}

std::uint32_t xapi_task_block(std::uint32_t tid, T_xapi_notepad_block** block) {
  kword address = 0;
  // tid 0 means the calling task and takes the fast read. The block pointer is stored even when
  // the read fails.
  std::uint32_t rc = tid == 0 ? t_getreg_fast(XAPI_EXEC_NOTEPAD_BLOCK, &address)
                              : t_getreg(tid, XAPI_EXEC_NOTEPAD_BLOCK, &address);
  *block = reinterpret_cast<T_xapi_notepad_block*>(address);
  return rc;
}

std::uint32_t xt_allocreg(std::uint32_t* regnum) {
  board_disable_intrs();
  bool left = nextNotepad_g < xapi_nr_notepads;
  *regnum = left ? nextNotepad_g++ : xapi_nr_notepads;
  board_enable_intrs();
  if (left) return XAPI_OK;
  // Running out is reported as non-recoverable.
  return xapi_report(kSrc, __LINE__, XAPI_ERR_NO_NOTEPAD, XAPI_NON_RECOV, "ntpg", nullptr);
}

std::uint32_t xt_getreg_int(std::uint32_t tid, std::uint32_t regnum, kword* regvalue) {
  kword* reg = nullptr;
  std::uint32_t rc = notepadOf(tid, regnum, &reg);
  if (rc == 0) *regvalue = *reg;
  return rc;
}

std::uint32_t xt_setreg_int(std::uint32_t tid, std::uint32_t regnum, kword regvalue) {
  kword* reg = nullptr;
  std::uint32_t rc = notepadOf(tid, regnum, &reg);
  if (rc == 0) *reg = regvalue;
  return rc;
}

std::uint32_t xt_getreg(std::uint32_t tid, std::uint32_t regnum, kword* regvalue) {
  std::uint32_t rc = xt_getreg_int(tid, regnum, regvalue);
  // Unlike the _int variants, a failure is also reported as non-recoverable.
  if (rc != 0) xapi_report(kSrc, __LINE__, rc, XAPI_NON_RECOV, "ntpg", nullptr);
  return rc;
}

std::uint32_t xt_setreg(std::uint32_t tid, std::uint32_t regnum, kword regvalue) {
  std::uint32_t rc = xt_setreg_int(tid, regnum, regvalue);
  if (rc != 0) xapi_report(kSrc, __LINE__, rc, XAPI_NON_RECOV, "ntps", nullptr);
  return rc;
}

std::uint32_t xapi_log_call() {
  // A task without a block has nothing to count in; the reads then fail and are left at that.
  kword calls = 0;
  if (xt_getreg_int(0, callstatistics_notepad, &calls) != 0) return XAPI_OK;
  xt_setreg_int(0, callstatistics_notepad, calls + 1);
  kword pending = 0;
  xt_getreg_int(0, backtracelog_notepad, &pending);
  // A value of 3 becomes 2 with the busy bit set while printing, then plain 2. The busy bit keeps
  // a call made during the print from starting another one. The register is read again because it
  // may have changed meanwhile.
  if (pending > 0 && pending < backtraceBusy) {
    xt_setreg_int(0, backtracelog_notepad, (pending - 1) | backtraceBusy);
    print_callstack();
    xt_getreg_int(0, backtracelog_notepad, &pending);
    xt_setreg_int(0, backtracelog_notepad, pending & ~backtraceBusy);
  }
  return XAPI_OK;
}

void print_callstack() {
  constexpr unsigned long depth = 15;
  std::uintptr_t stack[depth] = {};
  krnl_cpu_get_callstack(stack, 3, depth);
  // Each line is at most "0x", 16 digits and "\n\r", 20 characters, within the 24 allowed.
  char text[depth * 24 + 1] = "";
  std::size_t used = 0;
  for (unsigned long i = 0; i < depth; ++i) {
    used += std::snprintf(text + used, sizeof text - used, "0x%lx\n\r", static_cast<unsigned long>(stack[i]));
    // The first zero entry is printed and ends the list.
    if (stack[i] == 0) break;
  }
  trc_def_printf("%s\n\r", text);
}

// ---- listings and notepads holding addresses

namespace {

// Bit n: notepad n keeps an address (only the first 64 notepads can be marked).
std::uint64_t addressNotepads_g = 0;

}  // namespace

void xapi_notepad_mark_address(std::uint32_t regnum) {
  if (regnum < 64) addressNotepads_g |= std::uint64_t(1) << regnum;
}

bool xapi_notepad_holds_address(std::uint32_t regnum) {
  return regnum < 64 && (addressNotepads_g & (std::uint64_t(1) << regnum)) != 0;
}

void xapi_notepad_print_reserved() {
  dbg_printf("Load group        : %ld\n\r", static_cast<long>(load_group_notepad));
  dbg_printf("Taskname          : %ld\n\r", static_cast<long>(task_name_notepad));
  dbg_printf("Task group        : %ld\n\r", static_cast<long>(task_group_notepad));
  dbg_printf("Callstatictics    : %ld\n\r", static_cast<long>(callstatistics_notepad));
  dbg_printf("Backtrace logging : %ld\n\r", static_cast<long>(backtracelog_notepad));
}

void xapi_print_all_tasks_notepad(std::uint32_t notepadnr) {
  if (notepadnr >= xapi_nr_notepads) return;
  for (std::uint32_t i = 0; i < xapi_nr_tasks; ++i) {
    T_xapi_notepad_block* block = xapi_notepad_block(i);
    kword* pads = block->notepads();
    // Blocks whose task-name register is 0 are skipped. The name is the register's first 4 bytes.
    if (pads[task_name_notepad] == 0) continue;
    char name[5];
    std::memcpy(name, &pads[task_name_notepad], 4);
    name[4] = '\0';
    const kword value = pads[notepadnr];
    dbg_printf("%3ld %4s %10ld(0x%08lx)\n\r", static_cast<long>(i), name, static_cast<long>(value),
               static_cast<unsigned long>(value));
    // Call statistics are read and cleared: listing them resets each task's count.
    if (notepadnr == callstatistics_notepad) pads[notepadnr] = 0;
  }
}
