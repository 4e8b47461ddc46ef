/*
 * Detects blown task stacks and reports how much of each stack has been used.
 * Stack_check_Initialize registers a set of executive extensions. When a task is created, its
 * whole stack is filled with a fill word. When it begins, a pattern is copied to a fixed offset
 * above the stack's low end. At each switch, the outgoing task's pattern is compared, and any
 * damage is reported as a fatal error. Stack_check_Dump_usage finds each task's deepest use by
 * scanning upward from the low end for the first word that no longer holds the fill.
 */
#include "platform/cpu/stack_check.h"

#include <cinttypes>
#include <cstring>

#include "exec/exec_show.h"
#include "platform/common/dbg_output.h"
#include "platform/common/trc_printer.h"
#include "platform/cpu/host_pages.h"

// Fill, pattern and scan touch stack words that the address checker may still
// mark from a task that used the same memory before; they are the checker's
// own business, so it is told to keep out of them. Volatile accesses keep the
// compiler from turning the loops into library calls that it would check.
#define STACK_CHECK_RAW __attribute__((no_sanitize("address")))

// Addresses print at least eight digits wide and take the whole host word.
#define STACK_CHECK_ADDRESS "0x%08" PRIxPTR

Stack_check_Control Stack_check_Pattern;
Thread_Control* Stack_check_Blown_task = nullptr;
int stack_check_initialized = 0;

namespace {

// ~kword(0) / 0xFF has the value 1 in every byte, so multiplying by the fill byte repeats that
// byte through the word. For example, with a 4-byte kword and a fill byte of, say, 0xA5:
// 0x01010101 * 0xA5 = 0xA5A5A5A5.
constexpr kword fillWord = ~kword(0) / 0xFF * STACK_CHECK_FILL_BYTE;

// Only the create, switch, begin and fatal entries are used; they carry the whole check.
const rtems_extensions_table Stack_check_Extension_table = {
    Stack_check_Create_extension,
    nullptr,  // task start
    nullptr,  // task restart
    nullptr,  // task delete
    Stack_check_Switch_extension,
    Stack_check_Begin_extension,
    nullptr,  // task exited
    Stack_check_Fatal_extension,
};

// Index 0 is the short table and index 1 the detailed one, matching detail after
// Stack_check_Dump_usage reduces it to 0 or 1.
const char* const usageHeader[2] = {
    "   ID         NAME         LOW        HIGH      TOTAL     MAX USED    MIN AVAILABLE     MAX SP\r\n",
    "   ID         NAME         LOW        HIGH      TOTAL     MAX USED     USED      MIN AVAILABLE   "
    "AVAILABLE       MAX SP             SP         OVERFLOW?\r\n",
};

// Names print as their four characters, first one from the top byte.
struct Name_text {
  char c[4];
};

// Each shift brings one byte to the bottom, and char() keeps its low 8 bits. The array has no
// terminator, so it is printed through %8.4s, which reads at most four characters.
Name_text name_text(rtems_name name) {
  return {{char(name >> 24), char(name >> 16), char(name >> 8), char(name)}};
}

struct Task_stack {
  void* area;
  std::size_t size;
};

// If exec_task_stack leaves the fields unset, the result stays {nullptr, 0}. Callers test area for
// null before touching memory.
Task_stack stack_of(Thread_Control* task) {
  Task_stack stack = {nullptr, 0};
  exec_task_stack(task, &stack.area, &stack.size);
  return stack;
}

// Every task created fills its whole stack, so the fill goes out sixteen
// bytes a store (after single words up to a 16-byte boundary), on pages
// mapped ahead of it.
typedef kword Fill_pair __attribute__((vector_size(2 * sizeof(kword))));

// Writes single words until the address is a multiple of sizeof(Fill_pair), then pairs, then the
// remaining words. For example, with an 8-byte kword, area ending in 0x08 and size 40: one word
// reaches a 16-byte boundary, (5 - 1) / 2 = 2 pairs cover 32 bytes, and no words remain. Bytes
// past the last whole word are not filled.
STACK_CHECK_RAW void stack_check_dope_stack(void* area, std::size_t size) {
  host_pages_populate(area, size);
  volatile kword* word = static_cast<volatile kword*>(area);
  volatile kword* const end = word + size / sizeof(kword);
  while (word < end && reinterpret_cast<std::uintptr_t>(word) % sizeof(Fill_pair) != 0) *word++ = fillWord;
  volatile Fill_pair* pair = reinterpret_cast<volatile Fill_pair*>(word);
  volatile Fill_pair* const pairs_end = pair + (end - word) / 2;
  const Fill_pair fill = {fillWord, fillWord};
  while (pair < pairs_end) *pair++ = fill;
  for (word = reinterpret_cast<volatile kword*>(pair); word < end; ++word) *word = fillWord;
}

unsigned char* pattern_address(void* area) {
  return static_cast<unsigned char*>(area) + STACK_CHECK_PATTERN_OFFSET;
}

// Copies the pattern byte by byte to STACK_CHECK_PATTERN_OFFSET above the low end, so a task that
// runs that deep overwrites it.
STACK_CHECK_RAW void stack_check_copy_pattern(void* area) {
  volatile unsigned char* to = pattern_address(area);
  const unsigned char* from = reinterpret_cast<const unsigned char*>(Stack_check_Pattern.pattern);
  for (std::size_t i = 0; i < STACK_CHECK_PATTERN_SIZE; ++i) to[i] = from[i];
}

// Stops at the first differing byte; the switch extension treats any difference as a blown stack.
STACK_CHECK_RAW bool stack_check_pattern_intact(void* area) {
  const volatile unsigned char* at = pattern_address(area);
  const unsigned char* want = reinterpret_cast<const unsigned char*>(Stack_check_Pattern.pattern);
  for (std::size_t i = 0; i < STACK_CHECK_PATTERN_SIZE; ++i) {
    if (at[i] != want[i]) return false;
  }
  return true;
}

// Prints the task's id, name, inclusive stack range (low to low + size - 1) and where the pattern
// lies. It then raises STACK_CHECK_FATAL_ERROR and does not return.
[[noreturn]] void Stack_check_report_blown_task(Thread_Control* task) {
  Task_stack stack = stack_of(task);
  kword low = reinterpret_cast<kword>(stack.area);
  Name_text name = name_text(exec_task_name(task));
  trc_def_printf("BLOWN STACK!!! Offending task(%p): id=0x%08x; name=%8.4s", static_cast<void*>(task),
                 exec_task_id(task), name.c);
  trc_def_printf("\r\n");
  trc_def_printf("  stack covers range " STACK_CHECK_ADDRESS " - " STACK_CHECK_ADDRESS " (%d bytes)\r\n", low,
                 low + stack.size - 1, int(stack.size));
  trc_def_printf("  Damaged pattern begins at " STACK_CHECK_ADDRESS " and is %d bytes long\r\n",
                 low + STACK_CHECK_PATTERN_OFFSET, int(STACK_CHECK_PATTERN_SIZE));
  rtems_fatal_error_occurred(STACK_CHECK_FATAL_ERROR);
}

// Rows of the stack table (literals, so the compiler checks the arguments).
#define STACK_CHECK_ROW0                                                  \
  "0x%08x %8.4s  " STACK_CHECK_ADDRESS "  " STACK_CHECK_ADDRESS          \
  "  %8d  %8d      %8d         " STACK_CHECK_ADDRESS "\r\n"
#define STACK_CHECK_ROW1                                                  \
  "0x%08x %8.4s  " STACK_CHECK_ADDRESS "  " STACK_CHECK_ADDRESS          \
  "  %8d  %8d    %8d      %8d       %8d        " STACK_CHECK_ADDRESS       \
  "       " STACK_CHECK_ADDRESS "       %s"

// One row of the stack table.
void Stack_check_Dump_threads_usage(const Exec_task_info& task, int detail) {
  kword low = reinterpret_cast<kword>(task.stack_area);
  kword high = low + task.stack_size - 1;
  kword sp = task.saved_sp;
  // The total leaves out STACK_CHECK_USABLE_OFFSET.
  int total = int(task.stack_size - STACK_CHECK_USABLE_OFFSET);
  const void* mark = Stack_check_find_high_water_mark(task.stack_area, task.stack_size);
  kword mark_address = reinterpret_cast<kword>(mark);
  // Use is counted from the top of the stack down to the high-water mark. For example, low 0x1000,
  // size 0x1000 and mark 0x1C00 give 0x2000 - 0x1C00 = 1024 bytes. With no mark, use is 0.
  int used = mark ? int(low + task.stack_size - mark_address) : 0;
  Name_text name = name_text(task.name);
  if (detail == 0) {
    dbg_printf(STACK_CHECK_ROW0, task.id, name.c, low, high, total, used, total - used, mark_address);
    return;
  }
  // Takes STACK_CHECK_USABLE_OFFSET off total - used once more. When the result is not above zero,
  // the OVERFLOW? column reads yes.
  int min_available = total - used - int(STACK_CHECK_USABLE_OFFSET);
  // The current columns come from task.saved_sp: high - sp + 1 bytes in use, and total - (high -
  // sp) available.
  dbg_printf(STACK_CHECK_ROW1, task.id, name.c, low, high, total, used, int(high - sp + 1),
             min_available, total - int(high - sp), mark_address, sp,
             min_available > 0 ? "no\r\n" : "yes\r\n");
}

}  // namespace

// stack_check_initialized makes repeat calls return at once. The pattern is set before the
// extension is created, because the begin and switch extensions read it.
void Stack_check_Initialize() {
  if (stack_check_initialized) return;
  static const std::uint32_t pattern[4] = {0xFEEDF00D, 0x0BAD0D06, 0xDEADF00D, 0x600D0D06};
  std::memcpy(Stack_check_Pattern.pattern, pattern, sizeof pattern);
  rtems_id id = 0;
  rtems_extension_create(rtems_build_name('S', 'T', 'C', 'K'), &Stack_check_Extension_table, &id);
  Stack_check_Blown_task = nullptr;
  if (Thread_Control* running = _Thread_Executing_get()) Stack_check_Create_extension(running, running);
  stack_check_initialized = 1;
}

// Fills the new task's whole stack so the high-water scan can later find the first word the task
// wrote. It skips a task created as itself and always returns true.
bool Stack_check_Create_extension(Thread_Control* running, Thread_Control* created) {
  if (created == running) return true;
  Task_stack stack = stack_of(created);
  if (stack.area != nullptr) stack_check_dope_stack(stack.area, stack.size);
  return true;
}

// Tasks with id 0 are left alone. For the others, the pattern is written over the fill at its
// offset.
void Stack_check_Begin_extension(Thread_Control* task) {
  if (exec_task_id(task) == 0) return;
  Task_stack stack = stack_of(task);
  if (stack.area != nullptr) stack_check_copy_pattern(stack.area);
}

// Checks only the outgoing task. A damaged pattern records that task in Stack_check_Blown_task
// before the fatal report.
void Stack_check_Switch_extension(Thread_Control* executing, Thread_Control* /*heir*/) {
  if (executing == nullptr || exec_task_id(executing) == 0) return;
  Task_stack stack = stack_of(executing);
  if (stack.area == nullptr || stack_check_pattern_intact(stack.area)) return;
  Stack_check_Blown_task = executing;
  Stack_check_report_blown_task(executing);
}

// Only an error of 0 prints the short usage table.
void Stack_check_Fatal_extension(std::uint32_t error) {
  if (error == 0) Stack_check_Dump_usage(0);
}

// Scans upward from STACK_CHECK_SCAN_OFFSET above the low end and returns the first word that
// differs from fillWord. Returns null when every word still holds the fill or the stack is no
// larger than the offset. For example, size 4096, offset 16 and an 8-byte kword give 510 words to
// scan.
STACK_CHECK_RAW const void* Stack_check_find_high_water_mark(const void* area, std::size_t size) {
  const unsigned char* scan_start = static_cast<const unsigned char*>(area) + STACK_CHECK_SCAN_OFFSET;
  const volatile kword* word = reinterpret_cast<const volatile kword*>(scan_start);
  std::size_t words = size > STACK_CHECK_SCAN_OFFSET ? (size - STACK_CHECK_SCAN_OFFSET) / sizeof(kword) : 0;
  for (std::size_t i = 0; i < words; ++i) {
    if (word[i] != fillWord) return const_cast<const kword*>(word + i);
  }
  return nullptr;
}

// Prints a row for each occupied slot from 1 to exec_task_table_size that has a stack. The running
// task gets a row of its own when no slot held it and exec_tcb_info finds it.
void Stack_check_Dump_usage(int detail) {
  if (!stack_check_initialized) return;
  detail = detail ? 1 : 0;
  dbg_printf("%s", usageHeader[detail]);
  Thread_Control* running = _Thread_Executing_get();
  bool met_running = false;
  Exec_task_info task;
  for (std::uint32_t index = 1; index <= exec_task_table_size(); ++index) {
    if (!exec_task_slot(index, &task) || task.stack_area == nullptr) continue;
    met_running = met_running || task.tcb == running;
    Stack_check_Dump_threads_usage(task, detail);
  }
  if (!met_running && running != nullptr && exec_tcb_info(running, &task) == RTEMS_SUCCESSFUL &&
      task.stack_area != nullptr) {
    Stack_check_Dump_threads_usage(task, detail);
  }
}
