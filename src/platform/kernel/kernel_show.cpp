/*
 * Implements the debug console's kernel-object commands. dbg_show_scan matches a command word
 * against showCommands and runs its handler with the line and the index of the next word. Each
 * handler reads the executive's object tables slot by slot, fills a row struct and prints it with
 * dbg_printf. All handlers share the union psos_debug_data, so its contents last only until the
 * next command writes another member, and commands must not overlap. Regions can also be walked
 * block by block to print their heap or to call back for free or used blocks. runQuery issues the
 * same commands as text lines, with gdb_print set around the call.
 */
#include "platform/kernel/kernel_show.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "exec/exec_show.h"
#include "platform/common/dbg_link.h"
#include "platform/common/dbg_output.h"
#include "platform/common/dbg_scan.h"
#include "platform/cpu/backtrace.h"
#include "platform/cpu/stack_check.h"
#include "platform/kernel/kernel_internal.h"
#include "platform/psos/psos.h"

// Set to 1 only while runQuery's dbg_run_line call runs, and back to 0 afterwards.
int gdb_print = 0;

namespace {

// Reported as both the total and the free size of the system pool in the queue list; no
// measurement is taken.
constexpr std::uint32_t sysPoolSize = 0xFFFF;
// Capacity handed to exec_region_walk for the shared block table, in HeapWalk, usedBlocks and
// HeapWalkWithCallback alike.
constexpr unsigned maxHeapBlocks = 4096;
// Stored as the qtype of any queue or semaphore with RTEMS_PRIORITY set; qtypeText prints PRIO for
// it and FIFO for anything else.
constexpr std::uint32_t priorityWaiting = 4;
// Skipped at the start of each block handed to a callback, e.g. with a four-byte kword a 64-byte
// block at A is reported as A+8 with size 56.
constexpr std::size_t heapBlockOverhead = 2 * sizeof(kword);  // back and front flag
constexpr int heapRuleLength = 45;

// Printed for every failed lookup, and also for a name word longer than four characters.
const char notFound[] = "Named Object not found. \r\n";


// One work area shared by the show commands, which run one at a time.
union Work_area {
  task_limit_data tasks[SHOW_MAX_TASKS];
  task_full_data task;
  queue_limit_data queues;
  queue_full_data queue;
  sem_limit_data sems[SHOW_MAX_SEMAPHORES];
  sem_full_data sem;
  Exec_heap_block blocks[maxHeapBlocks];
  kword calls[SHOW_MAX_CALLS];
};
// Lives in static storage rather than on the console task's stack, sized by its largest member;
// each command writes only the member it needs, overwriting what the last command left.
Work_area psos_debug_data;

// Narrows to unsigned long so the %lx and %lu formats get the type they expect.
unsigned long ul(std::uint64_t v) { return static_cast<unsigned long>(v); }
unsigned long addr(const void* p) { return static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(p)); }

// A name word of the line: at most four characters, else false.
bool nameWord(char* line, int* index, char (&name)[5]) {
  char word[DBG_SCANSTR_SIZE];
  // Rejects a failed scan and any word of five or more characters, e.g. "TASK1", so the strcpy
  // always fits four characters plus the terminator.
  if (dbg_scanstr(line, index, word) != 0 || std::strlen(word) > 4) return false;
  std::strcpy(name, word);
  return true;
}

// The optional name word: none gives an empty name; a word that cannot be a
// name gives false.
bool optionalName(char* line, int* index, char (&name)[5]) {
  name[0] = '\0';
  char word[DBG_SCANSTR_SIZE];
  // get_substrings gets *index by value, so it only peeks; a zero result means no word is left,
  // and nameWord then consumes the word.
  if (get_substrings(line, word, *index, sizeof word) == 0) return true;
  return nameWord(line, index, name);
}

// The four name characters with a terminator, for "%s".
struct Name_text {
  char c[5];
  explicit Name_text(rtems_name packed) {
    // The unpacked name is four bytes with no terminator; c[4] adds it. A temporary Name_text
    // lives to the end of the full expression, so its .c stays valid inside a dbg_printf call.
    krnl_unpack_name(packed, c);
    c[4] = '\0';
  }
};

// The id and view of the named object of one class; 0 after "Named Object
// not found." when there is none.
template <class Info>
rtems_id namedObject(const char* name, Exec_object_class cls, rtems_status_code (*view)(rtems_id, Info*), Info* info) {
  const rtems_id id = exec_find_object(_char4_to_rtemsname(name), cls);
  // A missing id and a failed view both count as not found; 0 is the not-found result callers test
  // for.
  if (id == 0 || view(id, info) != RTEMS_SUCCESSFUL) {
    dbg_printf(notFound);
    return 0;
  }
  return id;
}

std::uint32_t qtype(rtems_attribute attributes) { return (attributes & RTEMS_PRIORITY) != 0 ? priorityWaiting : 0; }
const char* qtypeText(std::uint32_t type) { return type == priorityWaiting ? "PRIO\r\n" : "FIFO\r\n"; }

// The waiting tasks of an object into tasks; their number.
std::uint32_t waitersOf(rtems_id id, tcb_info_type* tasks) {
  rtems_id ids[SHOW_MAX_WAITERS];
  // The waiters land in tasks, which must hold SHOW_MAX_WAITERS entries; a task whose info cannot
  // be read keeps name 0.
  std::uint32_t n = exec_object_waiters(id, ids, SHOW_MAX_WAITERS);
  for (std::uint32_t i = 0; i < n; ++i) {
    Exec_task_info info;
    tasks[i].tid = ids[i];
    tasks[i].name = exec_task_info(ids[i], &info) == RTEMS_SUCCESSFUL ? info.name : 0;
  }
  return n;
}

void printWaiters(const tcb_info_type* tasks, std::uint32_t count) {
  dbg_printf(" Task Queue:\r\n");
  for (std::uint32_t i = 0; i < count; ++i) {
    dbg_printf("\t%s-#%08lx\r\n", Name_text(tasks[i].name).c, ul(tasks[i].tid));
  }
}

// ---- tasks

void printWaitTail(const task_limit_data* row) {
  // A negative tick count stands for an unlimited wait.
  if (row->ticks < 0) {
    dbg_printf("forever\r\n");
  } else {
    dbg_printf("%ld\r\n", static_cast<long>(row->ticks));
  }
}

const char* awaitedName(const task_limit_data* row, char (&text)[5]) {
  // For queue and semaphore waits, data carries the packed name of the awaited object.
  krnl_unpack_name(row->data, text);
  text[4] = '\0';
  return text;
}

void printTaskHeader() { dbg_printf("Name\tTID\tPri\tMode\tStatus\tSusp?\tParameters\t   Ticks\r\n"); }

std::uint32_t collectTasks() {
  std::uint32_t n = 0;
  const std::uint32_t slots = exec_task_table_size();
  // Slots run from 1 to the table size inclusive. Empty slots and failed rows are skipped, so rows
  // stay packed from index 0, and collection stops at SHOW_MAX_TASKS.
  for (std::uint32_t i = 1; i <= slots && n < SHOW_MAX_TASKS; ++i) {
    Exec_task_info info;
    if (exec_task_slot(i, &info) && get_task_row(info.id, &psos_debug_data.tasks[n]) == 0) ++n;
  }
  return n;
}

void fillFullTask(const Exec_task_info& info, task_full_data* data) {
  // Zeroing first leaves every field not set below at 0, including ipc, asr, asrmode, pasr and
  // both stack snapshots.
  std::memset(data, 0, sizeof *data);
  get_task_row(info.id, &data->row);
  tcb_info_full& t = data->tcb_info;
  // Notepads 0 to 7 become the user notepads and 8 to 15 the system ones.
  for (int i = 0; i < 8; ++i) {
    t.unotepad[i] = info.notepads[i];
    t.snotepad[i] = info.notepads[8 + i];
  }
  // Negated, then cut to eight bits: an initial priority of 1 gives 0xFF, and 10 gives 0xF6.
  t.ipriority = static_cast<std::uint8_t>(-static_cast<int>(info.initial_priority));
  // Only the bits above the lowest eight survive, e.g. initial modes 0x0100 give 1.
  t.imode = info.initial_modes >> 8;
  t.evrcvd = info.events_pending;
  // The stack's top is its base plus its size, e.g. 0x1000 + 0x800 gives 0x1800.
  t.isp = reinterpret_cast<kword>(info.stack_area) + info.stack_size;
}

void printNotepads(const char* label, const kword* pads) {
  dbg_printf("%s %08lx %08lx %08lx %08lx %08lx %08lx %08lx %08lx\r\n", label, ul(pads[0]), ul(pads[1]), ul(pads[2]),
             ul(pads[3]), ul(pads[4]), ul(pads[5]), ul(pads[6]), ul(pads[7]));
}

// ---- regions

bool regionByName(const char* name, Exec_region_info* info) {
  const rtems_id id = exec_find_object(_char4_to_rtemsname(name), EXEC_CLASS_REGION);
  if (id == 0) return false;
  // The name resolves to an id first; the slots are then scanned for the info whose id matches. On
  // false, info holds whatever the last slot read left.
  const std::uint32_t slots = exec_object_table_size(EXEC_CLASS_REGION);
  for (std::uint32_t i = 1; i <= slots; ++i) {
    if (exec_region_slot(i, info) && info->id == id) return true;
  }
  return false;
}

std::uint32_t usedBlocks(rtems_id id) {
  // Overwrites the shared block table, so dbg_show_region prints the row before HeapWalk walks the
  // same region again.
  const std::uint32_t n = exec_region_walk(id, psos_debug_data.blocks, maxHeapBlocks);
  return static_cast<std::uint32_t>(
      std::count_if(psos_debug_data.blocks, psos_debug_data.blocks + n, [](const Exec_heap_block& b) { return b.used; }));
}

void printRegionRow(const Exec_region_info& r) {
  // The DO? and Qtype columns are fixed text, NO and FIFO, for every region.
  dbg_printf("%s-#%08lx %08lx %08lx %08lx %08lx %04x  NO  FIFO\r\n", Name_text(r.name).c, ul(r.id), addr(r.start),
             ul(r.length), ul(r.page_size), ul(usedBlocks(r.id)), static_cast<unsigned>(r.waiters));
}

// ---- the hook

struct Show_command {
  const char* word;
  void (*run)(char* line, int* index);
  const char* help;
};

// dbg_show_scan matches the word exactly and runs the first entry that matches; dbg_show_help
// prints the help texts in this order.
const Show_command showCommands[] = {
    {"qt", dbg_show_task, "qt [sn|<task>]                         : Show tasks (sn: sorted by name).\r\n"},
    {"qq", dbg_show_queue, "qq [<queue>]                           : Show message queues.\r\n"},
    {"qs", dbg_show_sem, "qs [<sema>]                            : Show semaphores.\r\n"},
    {"qp", dbg_show_partition, "qp                                     : Show partitions.\r\n"},
    {"qr", dbg_show_region, "qr [<region>]                          : Show regions (with a name: its heap).\r\n"},
    {"qk", dbg_show_stack, "qk [detail]                            : Show task stacks.\r\n"},
    {"qb", dbg_show_backtrace, "qb <task>                              : Show the call stack of a task.\r\n"},
    {"qc", dbg_system_call, "qc t_suspend|t_resume <task>           : Suspend or resume a task.\r\n"},
};

void runQuery(const char* command, const char* name) {
  char line[DBG_SCANSTR_SIZE];
  // A null name gives e.g. "dbg qt", and "ROOT" gives "dbg qt ROOT"; snprintf cuts any text longer
  // than the buffer.
  std::snprintf(line, sizeof line, "dbg %s%s%s", command, name != nullptr ? " " : "", name != nullptr ? name : "");
  gdb_print = 1;
  dbg_run_line(line);
  gdb_print = 0;
}

}  // namespace

void show_limit_task_info(const task_limit_data* row) {
  // The name has four characters and no terminator, hence %.4s.
  dbg_printf("%.4s-#%08lx\t%02x\t%hu\t", row->name, ul(row->tid), static_cast<unsigned>(row->pri), row->mode);
  char text[5];
  const char susp = row->susp;
  // Masking the suspended bit lets a suspended waiting task still reach its wait case; the Susp?
  // column shows the suspension.
  switch (row->status & ~TASK_STATUS_SUSPENDED) {
    case TASK_STATUS_READY:
      if (susp == 'Y') {
        dbg_printf("Ready\t%c\t\t\t\r\n", susp);
      } else {
        // The printed value is ticks times the task count, e.g. 5 ticks with 12 tasks prints 60.
        dbg_printf("Ready\t%c\t\t\t   %ld\r\n", susp, static_cast<long>(row->ticks) * static_cast<long>(get_nroftasks()));
      }
      return;
    case TASK_STATUS_QWAIT: dbg_printf("Qwait\t%c\tQ = %s\t   ", susp, awaitedName(row, text)); break;
    case TASK_STATUS_SWAIT: dbg_printf("Swait\t%c\tS = %s\t   ", susp, awaitedName(row, text)); break;
    case TASK_STATUS_EVWAIT: dbg_printf("Evwait\t%c\tEVENTS = %8lx  ", susp, ul(row->data)); break;
    case TASK_STATUS_WKAFTER: dbg_printf("Wkafter\t%c\t\t\t   ", susp); break;
    default:
      // Only an exact running status prints Running; any status matching no case prints the error
      // line.
      dbg_printf(row->status == TASK_STATUS_RUNNING ? "Running\r\n" : "*** ERROR ***\r\n");
      return;
  }
  // Each wait case falls through to here to print its timeout.
  printWaitTail(row);
}

void show_sort_limit_task_info(bool ascending) {
  const std::uint32_t n = collectTasks();
  task_limit_data* rows = psos_debug_data.tasks;
  // Names compare as four raw bytes; std::sort is not stable, so rows with equal names come out in
  // no fixed order, and false reverses the order.
  std::sort(rows, rows + n, [ascending](const task_limit_data& a, const task_limit_data& b) {
    int c = std::memcmp(a.name, b.name, sizeof a.name);
    return ascending ? c < 0 : c > 0;
  });
  dbg_printf("No of tasks %d\r\n", static_cast<int>(n));
  printTaskHeader();
  for (std::uint32_t i = 0; i < n; ++i) show_limit_task_info(&rows[i]);
}

void show_full_task_info(const task_full_data* data) {
  show_limit_task_info(&data->row);
  dbg_printf(data->row.status == TASK_STATUS_RUNNING ? "RUNNING TASK - CONTEXT UNAVAILABLE\r\n"
                                                     : "NOT IMPLEMENTED - CONTEXT UNAVAILABLE\r\n");
  const tcb_info_full& t = data->tcb_info;
  printNotepads("UNP=", t.unotepad);
  printNotepads("SNP=", t.snotepad);
  dbg_printf("Initial IP= %08lx  Initial priority= %02x  ASR= %08lx\r\n", ul(t.ipc), static_cast<unsigned>(t.ipriority),
             ul(t.asr));
  dbg_printf("Initial SP= %08lx  Mode= %04x  ASR mode= %04x\r\n", ul(t.isp), static_cast<unsigned>(t.imode),
             static_cast<unsigned>(t.asrmode));
  dbg_printf("Pending ASR= %08lx  Pending events= %08lx\r\n", ul(t.pasr), ul(t.evrcvd));
}

void dbg_show_task(char* line, int* index) {
  char word[DBG_SCANSTR_SIZE];
  // With no further word, all tasks are listed in slot order.
  if (get_substrings(line, word, *index, sizeof word) == 0) {
    const std::uint32_t n = collectTasks();
    printTaskHeader();
    for (std::uint32_t i = 0; i < n; ++i) show_limit_task_info(&psos_debug_data.tasks[i]);
    return;
  }
  // "sn" is checked before any name, so a task named sn cannot be shown by name.
  if (std::strcmp(word, "sn") == 0) {
    show_sort_limit_task_info(true);
    return;
  }
  char name[5];
  Exec_task_info info;
  // The peeked word is read again, this time advancing the index.
  Thread_Control* tcb = nameWord(line, index, name) ? find_task(name) : nullptr;
  if (tcb == nullptr || exec_tcb_info(tcb, &info) != RTEMS_SUCCESSFUL) {
    dbg_printf(notFound);
    return;
  }
  fillFullTask(info, &psos_debug_data.task);
  show_full_task_info(&psos_debug_data.task);
}

void dbg_show_queue(char* line, int* index) {
  char name[5];
  // False here only for a word longer than four characters, which is reported as not found.
  if (!optionalName(line, index, name)) {
    dbg_printf(notFound);
    return;
  }
  auto rowOf = [](const Exec_queue_info& q, queue_data_1& row) {
    krnl_unpack_name(q.name, row.name);
    row.tq_len = q.waiters;
    row.qid = q.id;
    // mqmax and limit both take the maximum pending count; resv and qglob stay 0.
    row.queue_data = {q.maximum_pending, q.pending, q.maximum_pending, 0, qtype(q.attributes), 0};
  };
  auto printRow = [](const queue_data_1& r) {
    // Free room is limit minus pending, e.g. 10 and 3 give 7; a limit of 0 gives 0 rather than
    // wrapping.
    const std::uint32_t room = r.queue_data.mqmax != 0 ? r.queue_data.mqmax - r.queue_data.mqlen : 0;
    dbg_printf(" %.4s-#%08lx  %08lx  %08lx  %08lx  %08lx\t ", r.name, ul(r.qid), ul(r.tq_len), ul(r.queue_data.mqlen),
               ul(r.queue_data.mqmax), ul(room));
    dbg_printf("%s", qtypeText(r.queue_data.qtype));
  };
  if (name[0] == '\0') {
    queue_limit_data& all = psos_debug_data.queues;
    all.pool_total = all.pool_free = sysPoolSize;
    all.count = 0;
    const std::uint32_t slots = exec_object_table_size(EXEC_CLASS_QUEUE);
    // Queues beyond SHOW_MAX_QUEUES are dropped.
    for (std::uint32_t i = 1; i <= slots && all.count < SHOW_MAX_QUEUES; ++i) {
      Exec_queue_info q;
      if (exec_queue_slot(i, &q)) rowOf(q, all.rows[all.count++]);
    }
    dbg_printf(" Name\tQID\t TQ Len    MQ Len    MQ Limit  Mgb       Qtype\r\n");
    for (std::uint32_t i = 0; i < all.count; ++i) printRow(all.rows[i]);
    dbg_printf("\r\nSys-pool total = %08lx\r\n", ul(all.pool_total));
    dbg_printf("Sys-pool free  = %08lx\r\n", ul(all.pool_free));
    return;
  }
  Exec_queue_info q;
  const rtems_id id = namedObject(name, EXEC_CLASS_QUEUE, exec_queue_info, &q);
  if (id == 0) return;
  queue_full_data& full = psos_debug_data.queue;
  rowOf(q, full.row);
  printRow(full.row);
  full.tcb_count = waitersOf(id, full.tasks);
  // Messages are listed only when no task waits on the queue.
  if (full.tcb_count != 0) {
    printWaiters(full.tasks, full.tcb_count);
    return;
  }
  // At most SHOW_MAX_MESSAGES messages are read, and each prints its first four words.
  rtems_message msgs[SHOW_MAX_MESSAGES];
  full.msg_count = exec_queue_messages(id, msgs, SHOW_MAX_MESSAGES);
  if (full.msg_count == 0) return;
  dbg_printf(" Message Queue:\r\n");
  for (std::uint32_t i = 0; i < full.msg_count; ++i) {
    const kword* w = msgs[i].words;
    dbg_printf("\t%08lx %08lx %08lx %08lx\r\n", ul(w[0]), ul(w[1]), ul(w[2]), ul(w[3]));
  }
}

void dbg_show_sem(char* line, int* index) {
  char name[5];
  if (!optionalName(line, index, name)) {
    dbg_printf(notFound);
    return;
  }
  auto rowOf = [](const Exec_semaphore_info& s, sem_limit_data& row) {
    krnl_unpack_name(s.name, row.name);
    // The unpacked characters are read into the new aggregate before it replaces row, so the name
    // survives the whole-row assignment.
    row = {{row.name[0], row.name[1], row.name[2], row.name[3]}, s.id, s.count, s.waiters, qtype(s.attributes)};
  };
  auto printRow = [](const sem_limit_data& r) {
    dbg_printf(" %.4s-#%08lx\t%08lx\t%08lx\t", r.name, ul(r.smid), ul(r.count), ul(r.tq_len));
    dbg_printf("%s", qtypeText(r.qtype));
  };
  // The header comes before the lookup, so a missing named semaphore prints the header and then
  // the not-found line.
  dbg_printf(" Name\tSMID\tCount\t\tTQ Len\t\tQtype\r\n");
  if (name[0] == '\0') {
    std::uint32_t n = 0;
    const std::uint32_t slots = exec_object_table_size(EXEC_CLASS_SEMAPHORE);
    for (std::uint32_t i = 1; i <= slots && n < SHOW_MAX_SEMAPHORES; ++i) {
      Exec_semaphore_info s;
      if (exec_semaphore_slot(i, &s)) rowOf(s, psos_debug_data.sems[n++]);
    }
    for (std::uint32_t i = 0; i < n; ++i) printRow(psos_debug_data.sems[i]);
    return;
  }
  Exec_semaphore_info s;
  const rtems_id id = namedObject(name, EXEC_CLASS_SEMAPHORE, exec_semaphore_info, &s);
  if (id == 0) return;
  sem_full_data& full = psos_debug_data.sem;
  rowOf(s, full.row);
  printRow(full.row);
  full.tcb_count = waitersOf(id, full.tasks);
  // Printed even with no waiters, as the bare " Task Queue:" line.
  printWaiters(full.tasks, full.tcb_count);
}

void dbg_show_partition(char*, int*) {
  dbg_printf("Name  PTID    Buff Size #Buffers #Used     DO?  Address\r\n");
  const std::uint32_t slots = exec_object_table_size(EXEC_CLASS_PARTITION);
  for (std::uint32_t i = 1; i <= slots; ++i) {
    Exec_partition_info p;
    if (!exec_partition_slot(i, &p)) continue;
    // Buffer count is length over buffer size, e.g. 4096 / 256 gives 16; a zero buffer size gives
    // 0.
    const std::size_t buffers = p.buffer_size != 0 ? p.length / p.buffer_size : 0;
    dbg_printf("%s-#%08lx %08lx %08lx %08lx  NO  %08lx\r\n", Name_text(p.name).c, ul(p.id), ul(p.buffer_size),
               ul(buffers), ul(p.buffers_used), addr(p.start));
  }
}

void dbg_show_region(char* line, int* index) {
  char name[5];
  if (!optionalName(line, index, name)) {
    dbg_printf(notFound);
    return;
  }
  Exec_region_info r;
  if (name[0] != '\0') {
    // Resolved before any header, so a missing region prints only the not-found line.
    if (!regionByName(name, &r)) {
      dbg_printf(notFound);
      return;
    }
  }
  dbg_printf("                                 Unit     Used     TQ\r\n");
  dbg_printf("Name  ID       Address  Length   Size     blocks    Len  DO?  Qtype\r\n");
  if (name[0] != '\0') {
    printRegionRow(r);
    HeapWalk(r.id);
    return;
  }
  const std::uint32_t slots = exec_object_table_size(EXEC_CLASS_REGION);
  for (std::uint32_t i = 1; i <= slots; ++i) {
    if (exec_region_slot(i, &r)) printRegionRow(r);
  }
}

void HeapWalk(std::uint32_t rnid) {
  const std::uint32_t n = exec_region_walk(rnid, psos_debug_data.blocks, maxHeapBlocks);
  dbg_printf("Region Information\n\r\n\r");
  dbg_printf("start address   length        status\n\r");
  char rule[heapRuleLength + 1];
  std::memset(rule, '=', heapRuleLength);
  rule[heapRuleLength] = '\0';
  dbg_printf("%s\n\r", rule);
  std::size_t used = 0, free = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    const Exec_heap_block& b = psos_debug_data.blocks[i];
    dbg_printf("    %08lx  %8lx", addr(b.address), ul(b.size));
    dbg_printf(b.used ? "        In Use" : "        Free");
    // A block whose flags disagree is still printed and added to the totals.
    if (!b.front_flag_ok) dbg_printf("    ERROR : Front and back flags don't match");
    dbg_printf("\n\r");
    (b.used ? used : free) += b.size;
  }
  dbg_printf("Total used bytes : %8lx\n\r", ul(used));
  dbg_printf("Total free bytes : %8lx\n\r", ul(free));
}

std::uint32_t HeapWalkWithCallback(const char* name, T_scanMem which, region_block_callback callback) {
  Exec_region_info r;
  if (!regionByName(name, &r)) return 1;
  const std::uint32_t n = exec_region_walk(r.id, psos_debug_data.blocks, maxHeapBlocks);
  for (std::uint32_t i = 0; i < n; ++i) {
    const Exec_heap_block& b = psos_debug_data.blocks[i];
    // The first block with mismatched flags ends the walk, yet the result is still 0.
    if (!b.front_flag_ok) break;
    // used_in_region selects used blocks; any other value selects free ones.
    if (b.used == (which == used_in_region)) {
      callback(static_cast<char*>(b.address) + heapBlockOverhead, b.size - heapBlockOverhead);
    }
  }
  return 0;
}

std::uint32_t get_free_in_region(const char* name, region_block_callback callback) {
  return HeapWalkWithCallback(name, free_in_region, callback);
}

std::uint32_t get_used_in_region(const char* name, region_block_callback callback) {
  return HeapWalkWithCallback(name, used_in_region, callback);
}

void dbg_show_stack(char* line, int* index) {
  char word[DBG_SCANSTR_SIZE];
  if (get_substrings(line, word, *index, sizeof word) == 0) {
    // No word gives the summary (0), "detail" the detailed dump (1); any other word is a syntax
    // error.
    Stack_check_Dump_usage(0);
  } else if (std::strcmp(word, "detail") == 0) {
    Stack_check_Dump_usage(1);
  } else {
    dbg_printf("Wrong syntax\r\n");
  }
}

void dbgPrintCallStack(const kword* ips, int count, callStackFormat format) {
  dbg_printf("\r\nCallstack:\r\n");
  // A count of zero or less prints None and the loop below runs no times.
  if (count <= 0) dbg_printf("\tNone\r\n");
  // The console's formatter takes "0" with "%p" (it pads the address); the
  // compiler's format check does not know that.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
  for (int i = 0; i < count; ++i) {
    const void* ip = reinterpret_cast<const void*>(ips[i]);
    // fShort prints bare addresses; any other format prints indexed lines.
    if (format == fShort) {
      dbg_printf("0x%08p\r\n", ip);
    } else {
      dbg_printf("\tip[%02d]: 0x%08p\r\n", i, ip);
    }
  }
#pragma GCC diagnostic pop
}

void dbg_show_backtrace(char* line, int* index) {
  char name[5];
  if (!nameWord(line, index, name)) {
    dbg_printf(notFound);
    return;
  }
  Thread_Control* tcb = find_task(name);
  // tid stays 0 and status RTEMS_INVALID_ID when no task has the name, and both appear in the
  // failure line.
  const std::uint32_t tid = tcb != nullptr ? exec_task_id(tcb) : 0;
  Exec_task_info info;
  rtems_status_code status = tcb != nullptr ? exec_tcb_info(tcb, &info) : RTEMS_INVALID_ID;
  if (status != RTEMS_SUCCESSFUL) {
    dbg_printf("Failed to obtain state for task id 0x%lu %d\r\n", ul(tid), static_cast<int>(status));
    return;
  }
  kword* ips = psos_debug_data.calls;
  // count goes in as the capacity of the shared call table and comes back as the number of
  // addresses found.
  int count = SHOW_MAX_CALLS;
  if (info.is_executing) {
    const kword low = reinterpret_cast<kword>(info.stack_area);
    // For the executing task, the walk starts from this function's own return address and frame,
    // bounded by the task's stack range from low to low plus its size.
    count = backtrace_from(reinterpret_cast<kword>(__builtin_return_address(0)),
                           reinterpret_cast<kword>(__builtin_frame_address(0)), low, low + info.stack_size, ips, count);
  } else {
    // Otherwise the task's saved context is walked within its stack area.
    _CPU_Context_get_backtrace(exec_task_context(tcb), info.stack_area, info.stack_size, ips, &count);
  }
  dbgPrintCallStack(ips, count, fDefault);
}

void dbg_system_call(char* line, int* index) {
  char call[DBG_SCANSTR_SIZE];
  // suspend is true only for t_suspend; anything but t_suspend or t_resume is rejected.
  const bool suspend = dbg_scanstr(line, index, call) == 0 && std::strcmp(call, "t_suspend") == 0;
  if (!suspend && std::strcmp(call, "t_resume") != 0) {
    dbg_printf("System call not supported\r\n");
    return;
  }
  char name[5];
  Thread_Control* tcb = nameWord(line, index, name) ? find_task(name) : nullptr;
  if (tcb == nullptr) {
    dbg_printf(notFound);
    return;
  }
  const std::uint32_t tid = exec_task_id(tcb);
  // The call's result code is printed as a signed number.
  dbg_printf("Result = %ld\n", static_cast<long>(suspend ? t_suspend(tid) : t_resume(tid)));
}

void query_task(const char* name) { runQuery("qt", name); }
void query_queue(const char* name) { runQuery("qq", name); }
void query_semaphore(const char* name) { runQuery("qs", name); }
// Dumps the stack summary directly, without the dispatcher and without setting gdb_print.
void query_stack() { Stack_check_Dump_usage(0); }

std::uint32_t dbg_show_init() { return dbg_link("dbg", dbg_show_help, dbg_show_scan); }

void dbg_show_help() {
  dbg_printf("\n\r------------- Kernel Objects ------------\n\r");
  for (const Show_command& c : showCommands) dbg_printf("%s", c.help);
}

std::uint32_t dbg_show_scan(char* line, int* index, char* cmdWord) {
  for (const Show_command& c : showCommands) {
    // Matching is exact and case-sensitive; 1 tells the caller the word was handled, 0 leaves it
    // to other hooks.
    if (std::strcmp(cmdWord, c.word) != 0) continue;
    c.run(line, index);
    return 1;
  }
  return 0;
}
