// The node's debug console. Modules register named command sets (hooks) with
// dbg_link; dbg_input hands a console line to the hooks named by its first
// word; dbg_printf (dbg_format.h) prints through an exchangeable sink. Once
// started, the dispatcher also serves dbg_link and dbg_printf of the lowest
// layer, and operating-system calls are allowed from then on.
#ifndef KELDO_PLATFORM_TRACE_DBG_DISPATCH_H
#define KELDO_PLATFORM_TRACE_DBG_DISPATCH_H

#include <cstdint>

#include "platform/common/dbg_link.h"

// A console sink: a text and its length.
typedef int (*output_proc_type)(char* text, int length);

// Result codes of the "dbg" hook's partial scan.
enum action_type { A_QUERY_TASK = 0, A_QUERY_QUEUE, A_QUERY_SEM, A_MEM_DUMP, A_ERR_FATAL, A_ERR_WARNING, A_NONE };

struct action_record {
  ::action_type action_type;
  unsigned char action_info[12];  // a memory dump: end address and width
};

// A row of a table-driven command set.
struct TnD_command_def {
  const char* name;
  const char* parameters;
  const char* description;
  cmd_proc_type ptrToFun;
};

struct TnD_command_help_format {
  const char* prefix;
  unsigned maxSpaceBeforeColumn;
};

// Semaphores "DBGP" (dbg_printf) and "DBGL" (dbg_link); 0 before dbg_init.
extern std::uint32_t dbg_printf_sem;
extern std::uint32_t dbg_link_sem;
// Bit 0 "simout": memory dumps as set-memory commands.
extern unsigned long output_flags;

// Allows operating-system calls, takes the hook table (nbr_of_hooks entries)
// from region 0, sets every sink to output_proc, creates the semaphores and
// registers the hook "dbg". The region's status when it has no room, else
// the creation status of "DBGL".
std::uint32_t dbg_init(unsigned nbr_of_hooks, output_proc_type output_proc);
// Serves dbg_printf and dbg_link of the lowest layer from now on; dbg_init
// does it too.
void dbg_install_services();

// context: a module-name buffer of at least 32 bytes (module mode) or null.
// What the handling hook returned; 0 when none did.
std::uint32_t dbg_input(char* cmd, char* context);

unsigned long set_techsupport_mode(unsigned long mode);
unsigned long set_techsupport_taskid(unsigned long taskid);

// The sink's answer; nothing and 0 for a text over 512 characters.
int dbg_prints_length(const char* text, int length);
int dbg_prints(const char* text);
// Hands the text to the current sink; 0 without one.
int dbg_output(char* buffer, int length);
void dbg_draw_line();
std::uint32_t dbg_print_progress_bar_and_percentage(unsigned current_value, unsigned max_value, unsigned bar_size);

// Output redirection into a file, and to a technical-support sink.
int print_std_file(char* buffer, int length);
void redirect_output(const char* path);
void restore_output();
int enableDbgOutputRedirectionToTechSupport(output_proc_type sink);
int disableDbgOutputRedirectionToTechSupport();
int dispatchRegisterDbgOutputCallback(output_proc_type sink);

// Table-driven command sets.
std::uint32_t process_TnD_command_def(const TnD_command_def* table, unsigned count, char* line, int* index,
                                      char* cmdWord);
std::uint32_t help_TnD_command_def(const TnD_command_def* table, unsigned count, const char* prefix,
                                   unsigned maxSpaceBeforeColumn);

// The hook "dbg".
void dbg_help();
std::uint32_t dbg_scan(char* line, int* index, char* cmdWord);
bool dbg_scan_partial(char* line, int* index, char* cmdWord, action_record* action);

#endif
