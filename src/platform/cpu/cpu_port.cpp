// The host CPU port: user contexts switched with swapcontext in one thread,
// the emulated interrupt level, task stacks, idle body and fatal end.
#include "platform/cpu/cpu_port.h"

#include <strings.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>

#include "exec/exec_show.h"
#include "platform/common/config_words.h"
#include "platform/common/owned_mem.h"

#if defined(KELDO_SANITIZE)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#include <sanitizer/lsan_interface.h>
#endif

// The emulated interrupt level, shared by every context of the one thread: pending vectors run
// only while it is CPU_LEVEL_OPEN, and volatile keeps every access in memory.
volatile std::uint32_t pix_IRQ_Level = CPU_LEVEL_OPEN;

namespace {

// A fatal code that is a whole multiple of 256 would read as success (or
// as another code) in an exit status.
constexpr std::uint32_t FATAL_ALWAYS_EXIT = 258;
// Used where error % 256 is 0, e.g. 512, whose status would otherwise read 0.
constexpr int FATAL_EXIT_FOR_WRAPPED_CODE = 1;
// One millisecond of host sleep per idle pass while _Idle_Sleeps is set.
constexpr useconds_t IDLE_SLEEP_US = 1000;

// Set by _CPU_Initialize; the idle body calls it each pass, so initialization must come first.
void (*thread_dispatch_routine)() = nullptr;
rtems_cpu_table cpu_table_copy;
sigset_t empty_sigmask;
// Installed by cpu_install_pending_vectors; both stay null until then, which
// cpu_call_pending_if_open checks.
volatile std::uint32_t* pending_count = nullptr;
void (*run_pending)() = nullptr;
// 1 from announce_switch until the incoming context runs switched_in; read by
// isKrnlContextSwitching.
volatile int krnl_is_ctxt_switching = 0;
T_osctxt_callback contextswitchcallback = nullptr;
// The notepad index read from both tasks and handed to the switch hook.
std::uint32_t ctxtNotepad = 0;

// A compiler-only barrier: all contexts share one thread, so no hardware fence is needed, only the
// ordering of memory accesses around level changes.
void compiler_fence() { std::atomic_signal_fence(std::memory_order_seq_cst); }

// Stacks of deleted tasks kept for the next task of the same stack size:
// every database open starts and every close deletes a task, and a fresh
// mapping costs three host calls and a page fault per page touched.
struct Spare_stack {
  // Start of the usable area, one page above the guard page.
  void* area;
  std::size_t usable;
};
constexpr std::size_t SPARE_STACKS = 4;
Spare_stack spare_stacks[SPARE_STACKS];
std::size_t spare_count = 0;
// Guards spare_stacks and spare_count in take_spare_stack and keep_spare_stack.
std::mutex spare_lock;

// Takes only an exact size match; the last entry moves into the freed slot, so the order is not
// kept. Null when none fits.
void* take_spare_stack(std::size_t usable) {
  std::lock_guard<std::mutex> guard(spare_lock);
  for (std::size_t i = 0; i < spare_count; ++i) {
    if (spare_stacks[i].usable != usable) continue;
    void* area = spare_stacks[i].area;
    spare_stacks[i] = spare_stacks[--spare_count];
    return area;
  }
  return nullptr;
}

// False when four are kept already; the caller then unmaps the stack.
bool keep_spare_stack(void* area, std::size_t usable) {
  std::lock_guard<std::mutex> guard(spare_lock);
  if (spare_count == SPARE_STACKS) return false;
  spare_stacks[spare_count++] = Spare_stack{area, usable};
  return true;
}

// A new mapping with a guard page below the usable area.
void* map_stack(std::size_t usable, std::size_t page) {
  // The lowest page of the mapping becomes PROT_NONE, so running off the stack faults; the pointer
  // returned is one page up, and _CPU_Stack_free steps back that page to unmap.
  void* base = mmap(nullptr, usable + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (base == MAP_FAILED) return nullptr;
  if (mprotect(base, page, PROT_NONE) != 0) {
    munmap(base, usable + page);
    return nullptr;
  }
  return static_cast<char*>(base) + page;
}

// The default switch hook: it forwards both task ids and notepad values to the callback from
// setContextSwitchCallback, and does nothing when none is set.
void switchcb(Thread_Control* outgoing, Thread_Control* incoming) {
  if (contextswitchcallback == nullptr) return;
  contextswitchcallback(exec_task_id(outgoing), exec_task_id(incoming),
                        exec_task_notepad(outgoing, ctxtNotepad), exec_task_notepad(incoming, ctxtNotepad));
}

void announce_switch() {
  krnl_is_ctxt_switching = 1;
  if (_CPU_Context_switch_callback != nullptr)
    _CPU_Context_switch_callback(_Thread_Outgoing_get(), _Thread_Executing_get());
}

// What every context does first when it runs again (or for the first time).
void switched_in(Context_Control* self) {
  krnl_is_ctxt_switching = 0;
  errno = self->saved_errno;
  _CPU_ISR_Set_level(self->isr_level);
}

#if defined(KELDO_SANITIZE)
// A fresh context may start on a stack whose old frames were abandoned (a
// task that restarted itself); their poisoned red zones must not outlive them.
void unpoison_below(Context_Control* self) {
  // Leaves 256 bytes below the current frame untouched, so this function's own live frame is not
  // unpoisoned.
  constexpr std::uintptr_t own_frame_margin = 256;
  const std::uintptr_t low = reinterpret_cast<std::uintptr_t>(self->stack_low);
  const std::uintptr_t limit = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) - own_frame_margin;
  if (limit > low) __asan_unpoison_memory_region(self->stack_low, limit - low);
}
#endif

// makecontext passes only int arguments, so the 64-bit context address arrives split:
// 0x00007f0012345678 comes as 0x7f00 and 0x12345678. A task whose entry point returns ends in a
// fatal error.
void trampoline(int high, int low) {
  const std::uintptr_t address =
      (static_cast<std::uintptr_t>(static_cast<unsigned>(high)) << 32) | static_cast<unsigned>(low);
  Context_Control* self = reinterpret_cast<Context_Control*>(address);
#if defined(KELDO_SANITIZE)
  // Completes the fiber switch begun by the switching context; a fresh start has no fake stack to
  // restore.
  __sanitizer_finish_switch_fiber(nullptr, nullptr, nullptr);
  unpoison_below(self);
#endif
  switched_in(self);
  _CPU_Context_Break();
  self->entry_point();
  _CPU_Fatal_error(RTEMS_TASK_EXITTED);
}

// Null on allocation failure, not an exception.
Context_Control* context_allocate() { return new (std::nothrow) Context_Control(); }

void context_free(Context_Control* context) { delete context; }

std::size_t page_size() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

void idle_body() { _CPU_Internal_threads_Idle_thread_body(); }

// Positional aggregate initialization: the entries must follow the member order of CPU_Port.
const CPU_Port port_table = {
    _CPU_Initialize,    context_allocate,        context_free,      _CPU_Context_Initialize,
    _CPU_Context_switch, _CPU_Context_restore,   _CPU_Stack_allocate, _CPU_Stack_free,
    _CPU_ISR_Disable,   _CPU_ISR_Enable,         _CPU_ISR_Set_level, _CPU_ISR_Get_level,
    _CPU_Context_registers, _CPU_Fatal_error,    idle_body,
};

}  // namespace

CPU_Context_switch_hook _CPU_Context_switch_callback = switchcb;

void cpu_port_install() { _CPU_Port_install(&port_table); }

void cpu_install_pending_vectors(volatile std::uint32_t* count, void (*run)()) {
  pending_count = count;
  run_pending = run;
}

// The fence comes first, so the level just written is the one read; vectors run only when the
// level is open, a counter and routine are installed and the count is non-zero.
void cpu_call_pending_if_open() {
  compiler_fence();
  if (pix_IRQ_Level == CPU_LEVEL_OPEN && pending_count != nullptr && *pending_count != 0 &&
      run_pending != nullptr)
    run_pending();
}

// A null table is fatal. The empty mask is given to every new context, so tasks start with no
// signal blocked.
void _CPU_Initialize(const rtems_cpu_table* cpu_table, void (*thread_dispatch)()) {
  if (cpu_table == nullptr) _CPU_Fatal_error(RTEMS_NOT_CONFIGURED);
  thread_dispatch_routine = thread_dispatch;
  cpu_table_copy = *cpu_table;
  sigemptyset(&empty_sigmask);
}

void _CPU_Context_Initialize(Context_Control* context, void* stack_base, std::size_t size,
                             std::uint32_t new_level, void (*entry_point)()) {
  // getcontext gives makecontext a filled base; the stack and link must be set before makecontext.
  getcontext(&context->uc);
  context->uc.uc_stack.ss_sp = stack_base;
  context->uc.uc_stack.ss_size = size;
  context->uc.uc_stack.ss_flags = 0;
  context->uc.uc_link = nullptr;
  context->uc.uc_sigmask = empty_sigmask;
  context->isr_level = new_level;
  context->saved_errno = 0;
  context->entry_point = entry_point;
  context->stack_low = stack_base;
  context->stack_size = size;
  context->fake_stack = nullptr;
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(context);
  makecontext(&context->uc, reinterpret_cast<void (*)()>(trampoline), 2,
              static_cast<int>(static_cast<unsigned>(address >> 32)),
              static_cast<int>(static_cast<unsigned>(address & 0xFFFFFFFFu)));
#if defined(__x86_64__)
  // A zero frame pointer ends a backtrace's walk at once, since frame 0 lies below any stack.
  context->uc.uc_mcontext.gregs[REG_RBP] = 0;   // a backtrace of a fresh task ends here
#elif defined(__aarch64__)
  context->uc.uc_mcontext.regs[29] = 0;
#endif
}

// errno and the level are saved before swapcontext; when it returns, this context has been
// switched back in and switched_in restores them.
void _CPU_Context_switch(Context_Control* current, Context_Control* next) {
  announce_switch();
  current->saved_errno = errno;
  current->isr_level = pix_IRQ_Level;
#if defined(KELDO_SANITIZE)
  // fake_stack receives this context's state, to be handed back when it resumes.
  __sanitizer_start_switch_fiber(&current->fake_stack, next->stack_low, next->stack_size);
#endif
  swapcontext(&current->uc, &next->uc);
#if defined(KELDO_SANITIZE)
  __sanitizer_finish_switch_fiber(current->fake_stack, nullptr, nullptr);
#endif
  _CPU_Context_Break();
  switched_in(current);
}

// The context left behind is never resumed (a dying task, a task restarting
// itself, the start-up stack), so nothing of it is saved.
void _CPU_Context_restore(Context_Control* next) {
  announce_switch();
#if defined(KELDO_SANITIZE)
  __sanitizer_start_switch_fiber(nullptr, next->stack_low, next->stack_size);
#endif
  setcontext(&next->uc);
  // setcontext returns only when it fails.
  std::abort();
}

void _CPU_Internal_threads_Idle_thread_body() {
  for (;;) {
    if (_Idle_Sleeps != 0) usleep(IDLE_SLEEP_US);
    _Thread_Idle_pass();
    thread_dispatch_routine();
  }
}

void _CPU_Fatal_error(std::uint32_t error) {
  // The exit status keeps only the low 8 bits, so 258 reads as 2 and 512 is mapped to 1; without
  // RTEMS_NODEBUG, other codes abort.
  if (error == FATAL_ALWAYS_EXIT || std::getenv("RTEMS_NODEBUG") != nullptr)
    std::exit(error % 256 == 0 ? FATAL_EXIT_FOR_WRAPPED_CODE : static_cast<int>(error));
  std::abort();
}

// ffs counts from 1; this is 0-based, and -1 for 0: 0x8 gives 3.
int _CPU_ffs(std::uint32_t value) { return value == 0 ? -1 : ffs(static_cast<int>(value)) - 1; }

void _CPU_Install_interrupt_stack() {}
void _CPU_Save_float_context() {}
void _CPU_Restore_float_context() {}

// Not inlined, with a memory clobber: the compiler must assume that memory changed across each
// call.
__attribute__((noinline)) void _CPU_Context_Break() { __asm__ volatile("" ::: "memory"); }

// Returns the previous level, for _CPU_ISR_Enable to restore, so nested disables unwind correctly.
std::uint32_t _CPU_ISR_Disable() {
  const std::uint32_t level = pix_IRQ_Level;
  pix_IRQ_Level = CPU_LEVEL_CLOSED;
  compiler_fence();
  return level;
}

void _CPU_ISR_Enable(std::uint32_t level) { _CPU_ISR_Set_level(level); }

// Reopening the level may run pending vectors before this returns.
void _CPU_ISR_Set_level(std::uint32_t level) {
  compiler_fence();
  pix_IRQ_Level = level;
  cpu_call_pending_if_open();
}

std::uint32_t _CPU_ISR_Get_level() { return pix_IRQ_Level; }

// The size is at least the minimum, times the factor, rounded up to whole pages: with 4096-byte
// pages, 10000 becomes 12288. The guard page is not counted in *actual.
void* _CPU_Stack_allocate(std::size_t size, std::size_t* actual) {
  const std::size_t page = page_size();
  std::size_t usable = (size > CPU_STACK_MINIMUM_SIZE ? size : CPU_STACK_MINIMUM_SIZE) * EXEC_STACK_SANITIZE_FACTOR;
  usable = (usable + page - 1) / page * page;
  void* area = take_spare_stack(usable);
  if (area == nullptr) area = map_stack(usable, page);
  if (area == nullptr) return nullptr;
#if defined(KELDO_SANITIZE)
  __asan_unpoison_memory_region(area, usable);
  // The leak check scans the thread's own stack only: what a task's frames
  // still point at must not count as leaked.
  __lsan_register_root_region(area, usable);
#endif
  owned_mem_add(area, usable, OWNED_TASK_STACK);
  *actual = usable;
  return area;
}

// size must be the *actual from _CPU_Stack_allocate: spares are matched by exact size, and the
// unmap adds the guard page.
void _CPU_Stack_free(void* area, std::size_t size) {
  if (area == nullptr) return;
  owned_mem_remove(area);
#if defined(KELDO_SANITIZE)
  __asan_unpoison_memory_region(area, size);
  __lsan_unregister_root_region(area, size);
#endif
  if (keep_spare_stack(area, size)) return;
  const std::size_t page = page_size();
  munmap(static_cast<char*>(area) - page, size + page);
}

// On other architectures all three are 0, so a backtrace holds only an ip of 0.
void _CPU_Context_registers(const Context_Control* context, kword* sp, kword* ip, kword* fp) {
#if defined(__x86_64__)
  const greg_t* g = context->uc.uc_mcontext.gregs;
  *sp = static_cast<kword>(g[REG_RSP]);
  *ip = static_cast<kword>(g[REG_RIP]);
  *fp = static_cast<kword>(g[REG_RBP]);
#elif defined(__aarch64__)
  *sp = static_cast<kword>(context->uc.uc_mcontext.sp);
  *ip = static_cast<kword>(context->uc.uc_mcontext.pc);
  *fp = static_cast<kword>(context->uc.uc_mcontext.regs[29]);
#else
  *sp = *ip = *fp = 0;
#endif
}

// Replaces any earlier callback; null turns the hook off.
void setContextSwitchCallback(T_osctxt_callback callback, std::uint32_t notepad) {
  contextswitchcallback = callback;
  ctxtNotepad = notepad;
}

int isKrnlContextSwitching() { return krnl_is_ctxt_switching; }
