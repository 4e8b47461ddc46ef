/*
 * Runs the node's debug console. It keeps a table of hooks, each a lowercase name with a help and
 * a command procedure, sorted by name in a segment that dbg_init takes from region 0. dbg_input
 * reads the module word from the line, or from the module-mode context, and dispatchModule offers
 * the line to each hook of that name until one returns non-zero. Text goes to the exchangeable
 * sink dbg_output_shell: redirect_output points it at a file and restore_output returns it to the
 * sink dbg_init was given. Before dbg_init, max_links is 0, so every registration is refused with
 * DBG_ERR_TABLE_FULL.
 */
#include "platform/trace/dbg_dispatch.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/common/cmd_args.h"
#include "platform/common/dbg_output.h"
#include "platform/common/err_service.h"
#include "platform/common/os_calls.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/fsapi/fs_stream.h"
#include "platform/fsapi/fsapi.h"
#include "platform/psos/psos.h"
#include "platform/trace/dbg_format.h"
#include "platform/trace/dbg_scan.h"
#include "platform/trace/trace_files.h"
#include "platform/xapi/xapi_notepad.h"
#include "platform/xapi/xapi_task.h"

// Both semaphores stay 0 until dbg_init creates them. LinkLock skips the lock while dbg_link_sem
// is 0.
std::uint32_t dbg_printf_sem = 0;
std::uint32_t dbg_link_sem = 0;
unsigned long output_flags = 0;

namespace {

constexpr int nameSize = 7;           // hook names: 6 characters
constexpr int moduleWordSize = 32;    // 31 characters
constexpr std::uint32_t semPriorityWaiting = 4;
constexpr std::uint32_t regionNoWait = 1;
constexpr unsigned maxPrintLength = 512;
constexpr unsigned maxTnDLine = 256;
constexpr int tndFormatSize = 64;
constexpr int tndColumnSize = 64;
constexpr unsigned long simoutFlag = 1;
constexpr std::uint32_t imbalanceType = 0x10007;
constexpr kword criticalCountMask = 0x7FFFFFFF;  // bit 31 tells whether preemption was on

// max_links entries come from the region. The first nr_commands are in use, sorted by name, with
// all entries of one name next to each other.
s_cmd* cmd_array = nullptr;
unsigned max_links = 0;
unsigned nr_commands = 0;

// dbg_output writes only to dbg_output_shell. orig_dbg_output is what restore_output returns to.
// dbg_output_tsup is the technical-support sink, saved in dbg_output_backup_on_ts_redirection
// while a redirection to technical support is on; a non-null backup also blocks file redirection.
output_proc_type dbg_output_shell = nullptr;
output_proc_type dbg_output_tsup = nullptr;
output_proc_type orig_dbg_output = nullptr;
output_proc_type dbg_output_backup_on_ts_redirection = nullptr;
// Descriptor of the redirection file, or -1 when there is none.
int error_fd = -1;
unsigned long tech_support_mode = 0;
unsigned long tech_support_task = 0;

// "DBGL" round registrations, once operating-system calls are allowed.
struct LinkLock {
  // taken is true only when the semaphore was actually obtained, so only then does release signal
  // it. An early release makes the destructor do nothing.
  LinkLock() : taken(os_calls_allowed() && dbg_link_sem != 0 && sm_p(dbg_link_sem, 0, 0) == 0) {}
  ~LinkLock() { release(); }
  void release() {
    if (taken) sm_v(dbg_link_sem);
    taken = false;
  }
  bool taken;
};

// Cuts the name to 6 characters and lowercases it, so "Dispatch" is stored and looked up as
// "dispat". A null name gives the empty name.
void hookName(const char* name, char (&out)[nameSize]) {
  int i = 0;
  for (; i < nameSize - 1 && name != nullptr && name[i] != '\0'; ++i) {
    out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
  }
  out[i] = '\0';
}

// Entries of one name stay together, in registration order; the names are
// sorted byte by byte.
unsigned insertPosition(const char* name, std::uint8_t& duplicated) {
  // With the names abc, dbg, dbg, xyz, a new "dbg" goes to position 3, after the last dbg, and is
  // marked duplicated. A new "cmd" goes to position 1, before the first greater name.
  unsigned last = nr_commands;
  duplicated = 0;
  for (unsigned i = 0; i < nr_commands; ++i) {
    if (std::strcmp(cmd_array[i].cmd_str, name) == 0) {
      duplicated = 1;
      last = i + 1;
    }
  }
  if (duplicated) return last;
  for (unsigned i = 0; i < nr_commands; ++i) {
    if (std::strcmp(cmd_array[i].cmd_str, name) > 0) return i;
  }
  return nr_commands;
}

std::uint32_t linkEntry(const char* name, help_proc_type help_proc, cmd_proc_type cmd_proc) {
  LinkLock lock;
  if (nr_commands >= max_links) {
    // The lock is released before the report, so err_report runs without DBGL held.
    lock.release();
    static const char text[] = "No free dbg_link space";
    err_report(DBG_ERR_TABLE_FULL, ERR_CLASS_RECOV, "dbg", __FILE__, __LINE__, text, sizeof text - 1);
    return DBG_ERR_TABLE_FULL;
  }
  char stored[nameSize];
  hookName(name, stored);
  std::uint8_t duplicated = 0;
  unsigned at = insertPosition(stored, duplicated);
  // Moves the tail up one entry. The capacity check above leaves room for entry nr_commands.
  std::memmove(cmd_array + at + 1, cmd_array + at, (nr_commands - at) * sizeof(s_cmd));
  s_cmd& entry = cmd_array[at];
  std::memcpy(entry.cmd_str, stored, sizeof stored);
  // Every entry after the first of a name carries duplicated_name, which printTopics uses to list
  // each name once.
  entry.duplicated_name = duplicated;
  entry.cmd_proc = cmd_proc;
  entry.help_proc = help_proc;
  ++nr_commands;
  return 0;
}

// Applies the same truncation and lowercasing as registration, so the first entry of the name is
// found. Returns null when there is none.
const s_cmd* findEntry(const char* name) {
  char wanted[nameSize];
  hookName(name, wanted);
  for (unsigned i = 0; i < nr_commands; ++i) {
    if (std::strcmp(cmd_array[i].cmd_str, wanted) == 0) return &cmd_array[i];
  }
  return nullptr;
}

// Registration and lookup as handed to the lowest layer by dbg_install_services.
const dbg_link_service dispatcherLinks = {linkEntry, findEntry};

// A module name into a context or word buffer of moduleWordSize bytes.
void copyModuleWord(char* out, const char* word) {
  int i = 0;
  // Longer module names are cut to 31 characters.
  for (; i < moduleWordSize - 1 && word[i] != '\0'; ++i) out[i] = word[i];
  out[i] = '\0';
}

void lowerWord(char* word) {
  for (; *word != '\0'; ++word) *word = static_cast<char>(std::tolower(static_cast<unsigned char>(*word)));
}

void printTopics() {
  dbg_printf("\n\rFollowing topics are available :\n\r");
  unsigned listed = 0;
  for (unsigned i = 0; i < nr_commands; ++i) {
    const s_cmd& entry = cmd_array[i];
    // Skips empty names and every entry but the first of a name. A new row starts after each 5
    // names, each in a 12-column field.
    if (entry.cmd_str[0] == '\0' || entry.duplicated_name != 0) continue;
    if (listed++ % 5 == 0) dbg_printf("\n\r");
    dbg_printf("%-12s", entry.cmd_str);
  }
  dbg_printf("\n\r\n\r");
}

std::uint32_t dispatchHelp(const char* line) {
  char topic[moduleWordSize];
  // The line's second word picks the topic. With no second word, or with "all", the topic list is
  // printed instead. Every hook of the topic's name that has a help procedure prints its help, and
  // the result is 0 either way.
  if (get_substrings(line, topic, 1, sizeof topic) == 1 && std::strcmp(topic, "all") != 0) {
    lowerWord(topic);
    for (unsigned i = 0; i < nr_commands; ++i) {
      if (std::strcmp(cmd_array[i].cmd_str, topic) == 0 && cmd_array[i].help_proc != nullptr) {
        cmd_array[i].help_proc();
      }
    }
  } else {
    printTopics();
  }
  return 0;
}

// The running task's critical-section nesting, read only once it may be.
kword criticalNesting() {
  kword value = 0;
  if (os_calls_allowed()) t_getreg(0, XAPI_EXEC_NOTEPAD_CRITICAL, &value);
  // Dropping bit 31 compares only the nesting count, not the preemption state. Before
  // operating-system calls are allowed, both readings are 0.
  return value & criticalCountMask;
}

std::uint32_t runCommand(const s_cmd& entry, char* line, int index, char* cmdWord) {
  kword before = criticalNesting();
  // index is passed by value, so each hook of the same name scans from the same starting word.
  std::uint32_t rc = entry.cmd_proc(line, &index, cmdWord);
  kword after = criticalNesting();
  // A hook that leaves the nesting changed is reported, but its result still stands.
  if (before != after) {
    err_printf(imbalanceType, ERR_CLASS_NOTIFY_ONLY, "DBGP", __FILE__, __LINE__,
               "command '%s' has imbalanced preemption locks (0x%lx->0x%lx) (for example xt_enter/exitcritical)",
               line, static_cast<unsigned long>(before), static_cast<unsigned long>(after));
  }
  return rc;
}

bool isHelpRequest(const char* line, const char* cmdWord, int index) {
  if (std::strcmp(cmdWord, "help") != 0) return false;
  char next[moduleWordSize];
  return get_substrings(line, next, index, sizeof next) == 0 || std::strcmp(next, "all") == 0;
}

// Offers the line to every hook of the module word, in table order.
std::uint32_t dispatchModule(char* line, char* context, const char* module) {
  // In module mode the line carries no module word: word 0 is the command and its arguments start
  // at word 1. Otherwise word 0 is the module, word 1 the command, and the arguments start at word
  // 2.
  bool moduleMode = context != nullptr && context[0] != '\0';
  std::uint32_t result = 0;
  for (unsigned i = 0; i < nr_commands; ++i) {
    const s_cmd& entry = cmd_array[i];
    if (std::strcmp(entry.cmd_str, module) != 0 || entry.cmd_proc == nullptr) continue;
    char cmdWord[DBG_SCANSTR_SIZE];
    int index = moduleMode ? 1 : 2;
    bool hasWord = get_substrings(line, cmdWord, moduleMode ? 0 : 1, sizeof cmdWord) == 1;
    // In module mode, "exit" leaves the mode by clearing context.
    if (moduleMode && std::strcmp(cmdWord, "exit") == 0) {
      context[0] = '\0';
      return 1;
    }
    // A bare module word, given a context buffer, enters module mode: later lines go to this
    // module without repeating its name.
    if (!moduleMode && !hasWord && context != nullptr) {
      copyModuleWord(context, module);
      return 1;
    }
    // Help is given by every hook of the name, so the loop goes on after each one.
    if (isHelpRequest(line, cmdWord, index)) {
      if (entry.help_proc != nullptr) entry.help_proc();
      result = 1;
      continue;
    }
    // A zero result tries the next hook of the same name; the first non-zero result ends the
    // dispatch. With no hook of the name, 0 comes back.
    result = runCommand(entry, line, index, cmdWord);
    if (result != 0) return result;
  }
  return result;
}

void dbgSetOptions(char* line, int* index) {
  char option[DBG_SCANSTR_SIZE];
  // With no option word, the simout state is shown. An option other than simout is ignored.
  if (dbg_scanstr(line, index, option) != 0) {
    dbg_printf("simout = %s\r\n", (output_flags & simoutFlag) ? "on" : "off");
    return;
  }
  if (std::strcmp(option, "simout") != 0) return;
  // Whatever is_on_str does not accept as on clears the bit.
  if (is_on_str(line, index)) {
    output_flags |= simoutFlag;
  } else {
    output_flags &= ~simoutFlag;
  }
}

void dbgSetShellPriority(char* line, int* index) {
  int priority = 0;
  std::uint32_t old = 0;
  // A scan failure or a rejected priority prints one message and changes nothing.
  if (dbg_scanint(line, index, &priority) != 0 || t_setpri(0, static_cast<std::uint32_t>(priority), &old) != 0) {
    dbg_printf("Incorrect argument list. \r\n");
    return;
  }
  dbg_printf("Priority of shell task changed from %d to %d\r\n", static_cast<int>(old), priority);
}

void dbgRedirect(char* line, int* index) {
  char path[DBG_SCANSTR_SIZE];
  if (dbg_scanstr(line, index, path) != 0) {
    dbg_printf("parse error\n\r");
    return;
  }
  redirect_output(path);
}

void dbgPrint(char* line) {
  // Echoes what follows the first blank after "print", blank included. "dbg print hello" prints "
  // hello", and a bare "print" prints an empty line.
  const char* word = std::strstr(line, "print");
  const char* blank = word != nullptr ? std::strchr(word, ' ') : nullptr;
  dbg_printf("%s\n\r", blank != nullptr ? blank : "");
}

// The first failure of the redirection's file: said on the console once the
// output comes back, so that a file short of its lines is known as such.
int redirectFailure_g = 0;

void noteRedirectFailure(int rc) {
  // Later failures do not overwrite the first one, which restore_output reports.
  if (redirectFailure_g == 0) redirectFailure_g = rc;
}

void closeRedirectFile() {
  if (error_fd < 0) return;
  if (const int rc = FSclose(error_fd); rc != FS_OK) noteRedirectFailure(rc);
  // error_fd is reset even when the close fails, so print_std_file drops any later text.
  error_fd = -1;
}

// The hook "dbg": command words compared by prefix, in this order.
enum DbgCommand { cmdOptions, cmdPriority, cmdRedirect, cmdCloseRedirect, cmdPrint, cmdStats };
// compared is the count of characters checked, so "fl" matches any word beginning with fl. The
// first matching row in table order wins.
const struct {
  const char* word;
  std::size_t compared;
  DbgCommand command;
} dbgCommands[] = {
    {"fl", 2, cmdOptions},           {"setp_shell", 10, cmdPriority}, {"redirect", 8, cmdRedirect},
    {"close_redirect", 13, cmdCloseRedirect}, {"print", 5, cmdPrint}, {"dispatch_stats", 14, cmdStats},
};

const char* const dbgHelpLines[] = {
    "\n\r--- [] optional, {} mandatory parameters.",
    "\n\r--- All values are specified in hex.\n\r",
    "\n\r------------ Debug Options ------------\n\r",
    "fl [<option> {on | off}]               : Show/Set options.\n\r",
    "    <option> = simout\n\r",
    "    <option> = registeredCb\n\r",
    "setp_shell <prio>                      : Set priority of the shell\n\r",
    "redirect <file>                        : redirect debug output to file\n\r",
    "close_redirect                         : stop redirection\n\r",
    "print <string>                         : print string\n\r",
    "prtTask                                : print dbg_printf task block\n\r",
    "dispatch_stats                         : print statistics about dispatch module\n\r",
};

// The engine and the registry serve the lowest layer's entry points from
// static construction on: before dbg_init the engine has no sink and the
// table no room, as on the node.
struct InstallServices {
  // Runs during static initialization, so dbg_printf and dbg_link of the lowest layer already work
  // before dbg_init, which installs them again.
  InstallServices() { dbg_install_services(); }
} installServices;

void criticalEnter() { xt_entercritical(); }
void criticalExit() { xt_exitcritical(); }

}  // namespace

void dbg_install_services() {
  dbg_set_vprintf(dbg_vprintf);
  dbg_set_link_service(&dispatcherLinks);
  dbg_set_input_service(dbg_input);
  // CmdArgs gets a pair of procedures that call xt_entercritical and xt_exitcritical.
  CmdArgs::setCriticalSection(criticalEnter, criticalExit);
}

std::uint32_t dbg_init(unsigned nbr_of_hooks, output_proc_type output_proc) {
  pmd_mode_disable();
  dbg_install_services();
  void* table = nullptr;
  // The segment is taken without waiting. On failure nothing is set, and max_links keeps its old
  // value.
  std::uint32_t rc = rn_getseg(0, static_cast<std::uint32_t>(nbr_of_hooks * sizeof(s_cmd)), regionNoWait, 0, &table);
  if (rc != 0) return rc;
  cmd_array = static_cast<s_cmd*>(table);
  max_links = nbr_of_hooks;
  nr_commands = 0;
  // All three sinks start at output_proc, so both restore_output and the end of a
  // technical-support redirection come back to it.
  dbg_output_tsup = dbg_output_shell = orig_dbg_output = output_proc;
  sm_create("DBGP", 1, semPriorityWaiting, &dbg_printf_sem);
  rc = sm_create("DBGL", 1, semPriorityWaiting, &dbg_link_sem);
  // "dbg" is registered once DBGL exists, so this registration takes the lock. The table is empty
  // at this point, so it lands at position 0.
  dbg_link("dbg", dbg_help, dbg_scan);
  return rc;
}

std::uint32_t dbg_input(char* cmd, char* context) {
  char module[moduleWordSize];
  if (context != nullptr && context[0] != '\0') {
    copyModuleWord(module, context);
  } else if (get_substrings(cmd, module, 0, sizeof module) == 0) {
    // An empty line has no word and is ignored with 0.
    return 0;
  }
  lowerWord(module);
  // "help" is lowercased first, so any case of it is answered by the dispatcher and never reaches
  // a hook named "help".
  if (std::strcmp(module, "help") == 0) return dispatchHelp(cmd);
  return dispatchModule(cmd, context, module);
}

unsigned long set_techsupport_mode(unsigned long mode) {
  unsigned long before = tech_support_mode;
  tech_support_mode = mode;
  return before;
}

unsigned long set_techsupport_taskid(unsigned long taskid) {
  // Task id 0 turns the mode off and leaves the stored task id as it was. Both paths return the
  // previous mode.
  if (taskid == 0) return set_techsupport_mode(0);
  tech_support_task = taskid;
  return set_techsupport_mode(1);
}

int dbg_output(char* buffer, int length) {
  if (dbg_output_shell == nullptr) return 0;
  return dbg_output_shell(buffer, length);
}

int dbg_prints_length(const char* text, int length) {
  // Lengths from 0 to 512 are passed on. A length of 513 or a negative length returns 0 with no
  // output.
  if (length < 0 || static_cast<unsigned>(length) > maxPrintLength) return 0;
  return dbg_output(const_cast<char*>(text), length);
}

int dbg_prints(const char* text) { return dbg_prints_length(text, static_cast<int>(std::strlen(text))); }

void dbg_draw_line() {
  // 72 dashes and the terminator.
  char line[73];
  std::memset(line, '-', sizeof line - 1);
  line[sizeof line - 1] = '\0';
  dbg_printf("%s\r\n", line);
}

std::uint32_t dbg_print_progress_bar_and_percentage(unsigned current_value, unsigned max_value, unsigned bar_size) {
  if (max_value == 0) return err_printf(1, ERR_CLASS_NOTIFY_ONLY, "DBGP", __FILE__, __LINE__, "max_value cannot be 0\r\n");
  if (current_value > max_value) {
    return err_printf(1, ERR_CLASS_NOTIFY_ONLY, "DBGP", __FILE__, __LINE__,
                      "current_value (%d) cannot be greater than max_value (%d)\r\n", static_cast<int>(current_value),
                      static_cast<int>(max_value));
  }
  // The 64-bit products keep current_value*100 and bar_size*percent from overflowing. With current
  // 3, max 8 and bar 20, percent is 37, filled is 7 and 13 blank columns follow: "[#######
  // ] ( 37%)".
  unsigned percent = static_cast<unsigned>(std::uint64_t(current_value) * 100 / max_value);
  unsigned filled = static_cast<unsigned>(std::uint64_t(bar_size) * percent / 100);
  dbg_printf("[");
  for (unsigned i = 0; i < filled; ++i) dbg_printf("#");
  // The remaining width as a blank field: "%<n>s" of an empty text.
  char format[8];
  // When the bar is full, the width is 0, giving "%0s", which prints nothing.
  std::snprintf(format, sizeof format, "%%%ds", static_cast<int>(bar_size - filled));
  dbg_printf(format, "");
  dbg_printf("] (%3d%%)", static_cast<int>(percent));
  return 0;
}

int print_std_file(char* buffer, int length) {
  // Always returns 0. A failed write is only remembered, for restore_output to report.
  if (error_fd < 0 || length <= 0) return 0;
  if (const int rc = fsWriteAll(error_fd, buffer, static_cast<unsigned long>(length))) noteRedirectFailure(rc);
  return 0;
}

void redirect_output(const char* path) {
  // While technical-support redirection is on, file redirection is ignored.
  if (dbg_output_backup_on_ts_redirection != nullptr) return;
  // Any previous redirection file is closed first. If the open fails, the function returns with
  // error_fd at -1.
  closeRedirectFile();
  int fd = fs_open_at_end(path);
  if (fd < 0) return;
  error_fd = fd;
  // From here on, dbg_output writes into the file through print_std_file.
  dbg_output_shell = print_std_file;
}

void restore_output() {
  if (dbg_output_backup_on_ts_redirection != nullptr) return;
  // The sink goes back to orig_dbg_output even when dispatchRegisterDbgOutputCallback replaced the
  // sink in the meantime.
  dbg_output_shell = orig_dbg_output;
  if (error_fd >= 0) {
    closeRedirectFile();
    // A failed sync also counts as lost output.
    if (const int rc = FSsync(); rc != FS_OK) noteRedirectFailure(rc);
  }
  if (redirectFailure_g != 0) {
    // The failure is reported once, through the restored sink, and cleared for the next
    // redirection.
    dbg_printf("redirected output lost: %s\n", fsErrorText(redirectFailure_g).c_str());
    redirectFailure_g = 0;
  }
}

int enableDbgOutputRedirectionToTechSupport(output_proc_type sink) {
  // Only one technical-support sink is held at a time: a second enable returns 0 until a disable.
  if (sink == nullptr || dbg_output_backup_on_ts_redirection != nullptr) return 0;
  dbg_output_backup_on_ts_redirection = dbg_output_tsup;
  dbg_output_tsup = sink;
  return 1;
}

int disableDbgOutputRedirectionToTechSupport() {
  if (dbg_output_backup_on_ts_redirection == nullptr) return 0;
  dbg_output_tsup = dbg_output_backup_on_ts_redirection;
  dbg_output_backup_on_ts_redirection = nullptr;
  return 1;
}

int dispatchRegisterDbgOutputCallback(output_proc_type sink) {
  // Replaces both the shell and the technical-support sinks, but not orig_dbg_output.
  if (sink != nullptr) dbg_output_tsup = dbg_output_shell = sink;
  return 0;
}

std::uint32_t process_TnD_command_def(const TnD_command_def* table, unsigned count, char* line, int* index,
                                      char* cmdWord) {
  // An empty command word, or a line over 256 characters, is left unhandled with 0.
  if (cmdWord == nullptr || cmdWord[0] == '\0' || std::strlen(line) > maxTnDLine) return 0;
  for (unsigned i = 0; i < count; ++i) {
    // A row's name must be a prefix of cmdWord, and the first match wins. With "set" listed before
    // "setall", the word "setall" runs "set".
    if (std::strncmp(cmdWord, table[i].name, std::strlen(table[i].name)) == 0) {
      return table[i].ptrToFun(line, index, cmdWord);
    }
  }
  return 0;
}

std::uint32_t help_TnD_command_def(const TnD_command_def* table, unsigned count, const char* prefix,
                                   unsigned maxSpaceBeforeColumn) {
  // With width 0 the column fits the widest row. The name "dump" with parameters "<addr>" needs
  // 4+6+1 = 11, and with prefix "mem" it needs 15, which is exactly the length of "mem dump
  // <addr>".
  if (maxSpaceBeforeColumn == 0) {
    for (unsigned i = 0; i < count; ++i) {
      unsigned width = static_cast<unsigned>(std::strlen(table[i].name) + std::strlen(table[i].parameters) + 1);
      if (prefix != nullptr) width += static_cast<unsigned>(std::strlen(prefix) + 1);
      if (width > maxSpaceBeforeColumn) maxSpaceBeforeColumn = width;
    }
  }
  char format[tndFormatSize];
  // Builds, for instance, "%-11s: %s\n\r".
  std::snprintf(format, sizeof format, "%%-%ds: %%s\n\r", static_cast<int>(maxSpaceBeforeColumn));
  for (unsigned i = 0; i < count; ++i) {
    char column[tndColumnSize];
    if (prefix != nullptr) {
      // snprintf cuts the column at 63 characters.
      std::snprintf(column, sizeof column, "%s %s %s", prefix, table[i].name, table[i].parameters);
    } else {
      std::snprintf(column, sizeof column, "%s %s", table[i].name, table[i].parameters);
    }
    dbg_printf(format, column, table[i].description);
  }
  return 1;
}

void dbg_help() {
  for (const char* line : dbgHelpLines) dbg_printf("%s", line);
}

std::uint32_t dbg_scan(char* line, int* index, char* cmdWord) {
  for (const auto& c : dbgCommands) {
    if (std::strncmp(cmdWord, c.word, c.compared) != 0) continue;
    switch (c.command) {
      case cmdOptions: dbgSetOptions(line, index); break;
      case cmdPriority: dbgSetShellPriority(line, index); break;
      case cmdRedirect: dbgRedirect(line, index); break;
      case cmdCloseRedirect: restore_output(); break;
      case cmdPrint: dbgPrint(line); break;
      case cmdStats:
        dbg_printf("max_hooks     : %d\r\n", static_cast<int>(max_links));
        dbg_printf("current_hooks : %d\r\n", static_cast<int>(nr_commands));
        break;
    }
    return 1;
  }
  // Words that no row matches go to the partial scan. It accepts the prefixes erfatal and
  // erwarning, and with a null record nothing happens beyond returning 1.
  return dbg_scan_partial(line, index, cmdWord, nullptr) ? 1 : 0;
}

bool dbg_scan_partial(char* /*line*/, int* /*index*/, char* cmdWord, action_record* action) {
  ::action_type type = A_NONE;
  if (std::strncmp(cmdWord, "erfatal", 7) == 0) {
    type = A_ERR_FATAL;
  } else if (std::strncmp(cmdWord, "erwarning", 9) == 0) {
    type = A_ERR_WARNING;
  }
  // action_type is set only when a record is given. The return value tells whether a word matched.
  if (action != nullptr) action->action_type = type;
  return type != A_NONE;
}
