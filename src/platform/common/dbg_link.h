// Registration of debug-command hooks. The debug dispatcher serves these calls
// once it is linked in (from static construction on); a program without it
// gets a plain table that only keeps the registrations, so a hook can be found
// and run.
#ifndef KELDO_PLATFORM_COMMON_DBG_LINK_H
#define KELDO_PLATFORM_COMMON_DBG_LINK_H

#include <cstdint>

// Non-zero: the line was handled. Arguments: the whole line, the index of the
// next word, the command word.
typedef std::uint32_t (*cmd_proc_type)(char* line, int* index, char* cmdWord);
typedef void (*help_proc_type)();

constexpr std::uint32_t DBG_ERR_TABLE_FULL = 0x12001;

// One hook: name lower case, at most 6 characters.
struct s_cmd {
  char cmd_str[7];
  std::uint8_t duplicated_name;  // 1 when an earlier hook has the same name
  cmd_proc_type cmd_proc;
  help_proc_type help_proc;
};

// 0, or DBG_ERR_TABLE_FULL (reported as recoverable) when no slot is left.
std::uint32_t dbg_link(const char* name, help_proc_type help_proc, cmd_proc_type cmd_proc);
// The first hook of that name (compared lower case, first 6 characters), or null.
const s_cmd* dbg_find_link(const char* name);

// What serves dbg_link and dbg_find_link.
struct dbg_link_service {
  std::uint32_t (*link)(const char* name, help_proc_type help_proc, cmd_proc_type cmd_proc);
  const s_cmd* (*find)(const char* name);
};
// Installs service (null: the plain table).
void dbg_set_link_service(const dbg_link_service* service);

// A console line handed to the debug dispatcher (its dbg_input) from a layer
// below it; 0 while no dispatcher is installed.
typedef std::uint32_t (*dbg_input_proc)(char* cmd, char* context);
std::uint32_t dbg_run_line(char* cmd);
// Installs the dispatcher's entry (null: none).
void dbg_set_input_service(dbg_input_proc input);

#endif
