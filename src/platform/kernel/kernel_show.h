// Show and query commands of the debug console over the executive's object
// tables: tasks, message queues, semaphores, partitions, regions and their
// heaps, task stacks and call stacks. dbg_show_init registers them as a
// second hook "dbg"; the tool's start-up does not call it.
#ifndef KELDO_PLATFORM_KERNEL_KERNEL_SHOW_H
#define KELDO_PLATFORM_KERNEL_KERNEL_SHOW_H

#include <cstddef>
#include <cstdint>

#include "exec/kword.h"
#include "platform/kernel/kernel_api.h"

// Show limits: more objects than these are not shown.
constexpr unsigned SHOW_MAX_TASKS = 400;
constexpr unsigned SHOW_MAX_QUEUES = 120;
constexpr unsigned SHOW_MAX_SEMAPHORES = 3000;
constexpr unsigned SHOW_MAX_WAITERS = 400;
constexpr unsigned SHOW_MAX_MESSAGES = 100;
constexpr unsigned SHOW_MAX_CALLS = 100;

struct tcb_info_full {
  kword unotepad[8];
  kword snotepad[8];
  std::uint32_t ipriority;
  std::uint32_t imode;
  std::uint32_t evrcvd;
  kword ipc;    // initial instruction pointer: not kept by the executive, 0
  kword isp;    // initial stack pointer (top of the stack)
  kword asr;    // signal routine: none, 0
  std::uint32_t asrmode;
  std::uint32_t pasr;
};

struct task_full_data {
  task_limit_data row;
  tcb_info_full tcb_info;
  unsigned char stack_snap[256];    // stays empty
  unsigned char stack_snap2[512];   // stays empty
};

struct queue_data {
  std::uint32_t mqmax;   // maximum pending, 0 without a limit
  std::uint32_t mqlen;   // pending
  std::uint32_t limit;
  std::uint32_t resv;
  std::uint32_t qtype;   // 4 priority waiting, 0 FIFO
  std::uint32_t qglob;
};

struct queue_data_1 {
  char name[4];
  std::uint32_t tq_len;
  std::uint32_t qid;
  ::queue_data queue_data;
};

struct queue_limit_data {
  std::uint32_t pool_total;
  std::uint32_t pool_free;
  std::uint32_t count;
  queue_data_1 rows[SHOW_MAX_QUEUES];
};

struct queue_full_data {
  std::uint32_t tcb_count;
  std::uint32_t msg_count;
  queue_data_1 row;
  union {
    tcb_info_type tasks[SHOW_MAX_WAITERS];
    kword msgs[SHOW_MAX_MESSAGES][4];
  };
};

struct sem_limit_data {
  char name[4];
  std::uint32_t smid;
  std::uint32_t count;
  std::uint32_t tq_len;
  std::uint32_t qtype;
};

struct sem_full_data {
  sem_limit_data row;
  std::uint32_t tcb_count;
  tcb_info_type tasks[SHOW_MAX_WAITERS];
};

enum callStackFormat { fDefault = 0, fShort = 1 };
enum T_scanMem { free_in_region = 1, used_in_region = 2 };

// Called with each free (used) block's data address and size.
typedef void (*region_block_callback)(void* address, std::size_t size);

// Show commands: the command line and the index of the next word.
void dbg_show_task(char* line, int* index);
void dbg_show_queue(char* line, int* index);
void dbg_show_sem(char* line, int* index);
void dbg_show_partition(char* line, int* index);
void dbg_show_region(char* line, int* index);
void dbg_show_stack(char* line, int* index);
void dbg_show_backtrace(char* line, int* index);
void dbg_system_call(char* line, int* index);

// One task row, the rows of all tasks (sorted by name, ascending or not), one task in full.
void show_limit_task_info(const task_limit_data* row);
void show_sort_limit_task_info(bool ascending);
void show_full_task_info(const task_full_data* data);
// Walks a region's heap and prints it.
void HeapWalk(std::uint32_t rnid);
// Walks a named region's heap calling back for the free or used blocks; a
// corrupt block ends the walk. 1 when there is no such region, else 0.
std::uint32_t HeapWalkWithCallback(const char* name, T_scanMem which, region_block_callback callback);
std::uint32_t get_free_in_region(const char* name, region_block_callback callback);
std::uint32_t get_used_in_region(const char* name, region_block_callback callback);
void dbgPrintCallStack(const kword* ips, int count, callStackFormat format);

// Run "dbg qt", "dbg qq", "dbg qs" (with the name when given) through the
// debug dispatcher with gdb_print set for the call.
void query_task(const char* name);
void query_queue(const char* name);
void query_semaphore(const char* name);
void query_stack();
// Set while a query runs.
extern int gdb_print;

// The hook: registers "dbg" with dbg_link; its result.
std::uint32_t dbg_show_init();
void dbg_show_help();
std::uint32_t dbg_show_scan(char* line, int* index, char* cmdWord);

#endif
