/*
 * Runs the node's command shell. command_interpreter reads one character at a time from a
 * descriptor into a LineEditor, stores each finished non-empty line in a capped doubly linked
 * history, and hands it to h_command. h_command tries, in order, help, the built-in table, nested
 * scripts, the caller's external handler and finally the executable runner. shellInit must run
 * first: it builds the copy, dir and fdisk functors before setCommandTable copies their pointers
 * into cmd_array. command_failed_g is shared with every command: PRINT_ERROR and odd results set
 * it, and it is cleared for each line.
 */
#include "nodefs/NodeShell.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "nodefs/BlkDev.h"
#include "nodefs/Cache.h"
#include "nodefs/FInode.h"
#include "nodefs/FsCfError.h"
#include "platform/common/proc_end.h"
#include "platform/common/run_stop.h"
#include "platform/fsapi/fsapi.h"
#include "platform/fshost/fs_codes.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/fshost/fs_host.h"
#include "platform/fshost/fs_nodefs.h"
#include "platform/fshost/fs_proc.h"

namespace fsshell {

// Filled by setCommandTable; findCommand searches it in order, so the first entry whose name or
// alias matches wins.
s_cmd cmd_array[nrCommands_s];
// When set, aliases such as "ls" or "cp" also match, and listCommands shows the alias in place of
// the name.
bool short_commands_enabled_g = false;
bool command_failed_g = false;
// The descriptor of the last line read by command_interpreter, updated for each line, nested
// scripts included.
int last_used_std_in_g = 0;
// History list: history_ptr is the newest entry and oldest_ptr the oldest, linked by next (newer)
// and previous (older); history_iterator is the entry last recalled, null while not browsing.
thistory* history_ptr = nullptr;
thistory* oldest_ptr = nullptr;
thistory* history_iterator = nullptr;
int nr_history_entries = 0;
CmdCopy* cmd_copy = nullptr;
CmdDir* cmd_dir = nullptr;
CmdFdisk* cmd_fdisk = nullptr;

namespace {

constexpr char ESC = 27;
constexpr char CTRL_P = 16;
constexpr char BS = 8;
constexpr char DEL = 127;
constexpr std::size_t WORD_ROOM = 250;  // a word of at most 249 characters
// Raised and lowered around the nested interpreter in cmd_shell and compared there with NR_FDS -
// 3.
int scriptDepth_s = 0;  // scripts running, one inside the other

void setCommandTable() {
  // The functor pointers are read now, so cmd_copy, cmd_dir and cmd_fdisk must already exist; an
  // entry with a null function runs through its functor (cmd_proc1).
  const s_cmd table[nrCommands_s] = {
      {"cd", cmd_change_dir, nullptr, ""},     {"chroot", cmd_chroot, nullptr, ""},
      {"cleandisk", cmd_garbage_col, nullptr, ""}, {"copy", nullptr, cmd_copy, "cp"},
      {"dev", cmd_dev, nullptr, ""},           {"df", cmd_df, nullptr, ""},
      {"dir", nullptr, cmd_dir, "ls"},         {"download", cmd_download, nullptr, ""},
      {"dump", cmd_dump, nullptr, "cat"},      {"echo", cmd_echo, nullptr, ""},
      {"fdisk", nullptr, cmd_fdisk, ""},       {"format", cmd_format, nullptr, ""},
      {"fscheck", cmd_fscheck, nullptr, ""},   {"link", cmd_link, nullptr, "ln"},
      {"load", cmd_load, nullptr, ""},         {"mkdir", cmd_make_dir, nullptr, ""},
      {"move", cmd_move, nullptr, "mv"},       {"mount", cmd_mount, nullptr, ""},
      {"protect", cmd_protect, nullptr, ""},   {"pwd", cmd_pwd, nullptr, ""},
      {"ram2file", cmd_ram2file, nullptr, ""}, {"remove", cmd_remove, nullptr, "rm"},
      {"rmdir", cmd_remove_dir, nullptr, ""},  {"short", cmd_short, nullptr, "long"},
      {"sync", cmd_sync, nullptr, ""},         {"unmount", cmd_umount, nullptr, "umount"},
      {"upload", cmd_upload, nullptr, ""},     {"version", cmd_version, nullptr, "ver"},
  };
  for (int i = 0; i < nrCommands_s; ++i) cmd_array[i] = table[i];
}

// Registered with proc_at_exit by shellInit; deletes the directory functor and clears its pointer.
void destroyDir() {
  delete cmd_dir;
  cmd_dir = nullptr;
}

// Printable characters other than space; space, control codes and bytes above 126 separate words.
bool isWordChar(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u >= 33 && u <= 126;
}

// Where word n begins and how long it is; false when there is none.
bool findWord(const char* text, int n, const char*& start, std::size_t& length) {
  if (!text) return false;
  const char* p = text;
  // Each pass skips separators, then scans one word; for "  cd  /a" and n 1, the first pass steps
  // over "cd" and the second returns start at "/a" with length 2.
  for (int i = 0;; ++i) {
    while (*p && !isWordChar(*p)) ++p;
    if (!*p) return false;
    const char* s = p;
    while (isWordChar(*p)) ++p;
    if (i == n) {
      start = s;
      length = static_cast<std::size_t>(p - s);
      return true;
    }
  }
}

// A count of 0 or less writes nothing; the write's result is dropped.
void echoText(const char* text, int n) {
  // The console keeps what its writes lose for the shell's end (fs_nodefs).
  if (n > 0) static_cast<void>(FSwrite(STDOUT, text, n));
}

// context is a pointer to a C string carried as a number; 0 gives a bare ">", and without local
// echo nothing is printed at all.
void prompt(int local_echo, unsigned long context) {
  if (!local_echo) return;
  if (context) PRINT_FIX(reinterpret_cast<const char*>(context));
  PRINT_FIX(">");
}

bool matchesCommand(const s_cmd& c, const char* word) {
  if (std::strcmp(c.cmd_str, word) == 0) return true;
  // An alias counts only in short mode and only when the entry has one; the full name always
  // matches.
  return short_commands_enabled_g && c.short_cmd_str[0] && std::strcmp(c.short_cmd_str, word) == 0;
}

const s_cmd* findCommand(const char* word) {
  for (const s_cmd& c : cmd_array)
    if (matchesCommand(c, word)) return &c;
  return nullptr;
}

int runCommand(const s_cmd& c, char* line) {
  // A handler function takes precedence over the functor; 0 and 1 are the ordinary results (0
  // makes command_interpreter return), and any other marks the line failed.
  int result = c.cmd_proc ? c.cmd_proc(line) : (*c.cmd_proc1)(line);
  if (result != 0 && result != 1) command_failed_g = true;
  return result;
}

void listCommands() {
  PRINT("\r\nBuilt-in shell commands :\r\n");
  char row[5 * 13 + 1] = {};
  int cells = 0;
  for (const s_cmd& c : cmd_array) {
    char cell[14];
    if (short_commands_enabled_g)
      std::snprintf(cell, sizeof cell, "%-13.13s", c.short_cmd_str[0] ? c.short_cmd_str : c.cmd_str);
    else
      std::snprintf(cell, sizeof cell, "%13.13s", c.cmd_str);
    // Each cell copies its terminator too, so the row stays terminated after the last cell written
    // and the next cell overwrites that terminator; the fifth cell ends at byte 65, the last of
    // row.
    std::memcpy(row + cells * 13, cell, 14);
    if (++cells == 5) {
      PRINT("%s\r\n", row);
      cells = 0;
      // Emptying the first byte starts a new row; long mode right-aligns names, short mode
      // left-aligns them.
      row[0] = 0;
    }
  }
  // Prints the partial last row; with 28 commands it holds 3 cells, and a count divisible by five
  // would print an empty line.
  PRINT("%s\r\n", row);
}

// The only rates cmd_serial_set accepts.
constexpr long baudRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};

}  // namespace

int get_substring(const char* text, char* buffer, std::size_t size, int n) {
  const char* start = nullptr;
  std::size_t length = 0;
  if (!findWord(text, n, start, length)) return 0;
  // A zero-sized buffer is left untouched, yet the word is reported found.
  if (size == 0) return 1;
  // A longer word is cut: "abcdef" with size 4 gives "abc".
  if (length > size - 1) length = size - 1;
  std::memcpy(buffer, start, length);
  buffer[length] = 0;
  return 1;
}

bool word_too_long(const char* text, int n, std::size_t limit) {
  const char* start = nullptr;
  std::size_t length = 0;
  // A missing word is not too long; with limit 249, a 250-character word is refused.
  if (!findWord(text, n, start, length) || length <= limit) return false;
  PRINT_ERROR("File Name too long\r\n");
  return true;
}

void line_too_long() { PRINT_ERROR("Error - line too long, at most %d characters\r\n", MAX_LINE); }

void LineEditor::start() {
  // Only the length and the overflow mark are reset: line_m keeps the previous line for Ctrl-P,
  // and escape_m carries over.
  length_m = 0;
  dropped_m = false;
}

char* LineEditor::line() {
  // The terminator goes at length_m, so after a 5-character line ends, Ctrl-P on the next line can
  // take back characters up to index 4.
  line_m[length_m] = 0;
  return line_m;
}

bool LineEditor::take(char c) {
  // ESC starts a sequence; a following '[' is swallowed, and 'A' or 'B' after it act as arrow keys
  // rather than text.
  if (c == ESC) {
    escape_m = true;
  } else if (c == '[' && escape_m) {
  } else if (c == 'A' && escape_m) {
    // The first up-arrow starts at the newest entry and each further one steps to an older one; at
    // the oldest, recall gets null and leaves the line as it is.
    recall(history_iterator ? history_iterator->previous : history_ptr);
  } else if (c == 'B' && escape_m) {
    // Down moves only while browsing; past the newest entry next is null and nothing changes.
    if (history_iterator) recall(history_iterator->next);
  } else if (c == '\r' || c == '\n') {
    escape_m = false;
    line();
    if (echo_m) echoText("\r\n", 2);
    return true;
  } else if (c == CTRL_P) {
    escape_m = false;
    int old = length_m;
    // Takes back the previous line's text beyond the current length, with the scan bounded inside
    // line_m; typing 2 characters after a 5-character line brings back 3, which are echoed.
    length_m = static_cast<int>(strnlen(line_m, LINE_ROOM - 1));
    if (echo_m && length_m > old) echoText(line_m + old, length_m - old);
  } else if (c == BS || c == DEL) {
    escape_m = false;
    if (length_m > 0) {
      // Erasing on an empty line does nothing.
      --length_m;
      if (echo_m) echoText("\b \b", 3);
    }
  } else {
    escape_m = false;
    // Every other code, TAB and NUL among them, is dropped as the node drops it.
    if (c < 32 || c > 126) return false;
    // 248 characters fit (indexes 0 to 247); the 249th is not stored and marks the whole line for
    // refusal, while later characters up to the line end are still consumed.
    if (length_m > MAX_LINE - 1) {
      dropped_m = true;
      return false;
    }
    line_m[length_m++] = c;
    if (echo_m) echoText(&c, 1);
  }
  return false;
}

void LineEditor::recall(thistory* entry) {
  // A null step off either end of the history keeps both the line and the browsing position.
  if (!entry) return;
  history_iterator = entry;
  if (echo_m)
    for (int i = 0; i < length_m; ++i) echoText("\b \b", 3);
  // Copies at most 249 characters and terminates explicitly, as strncpy leaves no terminator when
  // it fills the room.
  std::strncpy(line_m, entry->command, LINE_ROOM - 1);
  line_m[LINE_ROOM - 1] = 0;
  length_m = static_cast<int>(std::strlen(line_m));
  // A recalled line replaces any overflowed text, so it is no longer refused.
  dropped_m = false;
  if (echo_m) echoText(line_m, length_m);
}

int h_given_line(const char* text, t_shellExtCmd ext_cmd, unsigned long context) {
  // No echo and a fresh buffer: arrow sequences still browse the global history, while Ctrl-P
  // finds nothing to take back.
  LineEditor editor(0);
  editor.start();
  // Stops at the terminator or the first CR or LF, ignoring the rest; a given line is not stored
  // in the history.
  for (const char* p = text; *p && !editor.take(*p); ++p) {
  }
  if (editor.overflowed()) {
    line_too_long();
    return 1;
  }
  const int result = h_command(editor.line(), ext_cmd, context);
  // Lets a stop requested during the command end the run here.
  run_stop_point();
  return result;
}

void add_to_history(const char* line) {
  auto* entry = static_cast<thistory*>(std::malloc(sizeof(thistory)));
  // An allocation failure just leaves the line out of the history.
  if (!entry) return;
  // Only the text before a first '\n' is stored.
  std::size_t length = std::strcspn(line, "\n");
  entry->command = static_cast<char*>(std::malloc(length + 1));
  if (!entry->command) {
    std::free(entry);
    return;
  }
  std::memcpy(entry->command, line, length);
  entry->command[length] = 0;
  entry->next = nullptr;
  entry->previous = history_ptr;
  if (history_ptr) history_ptr->next = entry;
  if (!oldest_ptr) oldest_ptr = entry;
  // The new entry is linked first, so with 25 entries the 26th pushes out the oldest and the count
  // stays at 25.
  if (nr_history_entries == MAX_HISTORY) {
    thistory* old = oldest_ptr;
    oldest_ptr = old->next;
    oldest_ptr->previous = nullptr;
    std::free(old->command);
    std::free(old);
  } else {
    ++nr_history_entries;
  }
  history_ptr = entry;
  // The next up-arrow starts again from the newest entry.
  history_iterator = nullptr;
}

int cmd_help(char* line, t_shellExtCmd ext_cmd, unsigned long context) {
  char topic[WORD_ROOM];
  char extra[WORD_ROOM];
  // A third word (index 2) means too many words for "help TOPIC".
  if (get_substring(line, extra, sizeof extra, 2)) {
    PRINT_ERROR("Error -  too many parameters\r\n");
  } else if (get_substring(line, topic, sizeof topic, 1)) {
    // Built-in commands have no help text here; other topics go to the external handler with the
    // whole line.
    if (findCommand(topic))
      help_not_available();
    else if (ext_cmd)
      ext_cmd(line, context);
    else
      PRINT_ERROR("Error -  invalid option\r\n");
  } else {
    listCommands();
    if (ext_cmd) {
      // A writable array, as the external handler takes a non-const line.
      char all[] = "help all";
      ext_cmd(all, context);
    }
  }
  return 1;
}

void help_not_available() { PRINT("No help available for this topic\r\n"); }

int cmd_shell(char* line, t_shellExtCmd ext_cmd, unsigned long context) {
  char name[WORD_ROOM];
  if (!get_substring(line, name, sizeof name, 1)) {
    PRINT_ERROR("Error - no file name specified\r\n");
    return 1;
  }
  // get_substring cut the name at 249 characters; this refuses the longer word instead of opening
  // the cut name.
  if (word_too_long(line, 1, WORD_ROOM - 1)) return 1;
  // Each nested script holds one of the task's descriptors beside the three
  // standard ones; a script nested deeper is refused as the node's open would
  // refuse it, before the host's stack runs out.
  if (scriptDepth_s == NR_FDS - 3) {
    print_failure(line, FS_EMFILE);
    return 1;
  }
  int fd = FSopen(name, FS_O_RDONLY, 0);
  if (fd < 0) {
    PRINT_ERROR("Error -  file does not exist\r\n");
    return 1;
  }
  ++scriptDepth_s;
  // exit_mode 1 without echo: the script ends at end of file, at a read error, or when one of its
  // commands returns 0; its result does not end the outer shell.
  command_interpreter(1, 0, ext_cmd, fd, context);
  --scriptDepth_s;
  // Closed once the nested interpreter returns, however the script ended.
  fsCloseAfterReading(fd);
  return 1;
}

int h_command(char* line, t_shellExtCmd ext_cmd, unsigned long context) {
  // Cleared for each line; PRINT_ERROR and runCommand set it again.
  command_failed_g = false;
  char word[WORD_ROOM];
  // A line of spaces alone, which h_given_line can pass, has no first word.
  if (!get_substring(line, word, sizeof word, 0)) {
    PRINT_ERROR("Command not found\r\n");
    return 1;
  }
  if (std::strlen(word) >= 120) {
    PRINT_ERROR("File Name too long\r\n");
    return 1;
  }
  // "help" is tried before the table and "shell" after it; neither is a table entry.
  if (std::strcmp(word, "help") == 0) return cmd_help(line, ext_cmd, context), 1;
  if (const s_cmd* c = findCommand(word)) return runCommand(*c, line);
  if (std::strcmp(word, "shell") == 0) return cmd_shell(line, ext_cmd, context);
  // The external handler reports a command it took with a nonzero result; otherwise the word runs
  // as an executable, and a negative answer marks the line failed.
  if ((!ext_cmd || !ext_cmd(line, context)) && fsAccess_table->runexec_call(word, line) < 0) command_failed_g = true;
  return 1;
}

int cmd_serial_set(char* line) {
  // Room for 7 digits; a longer word is cut, and text strtol cannot read gives 0, which matches no
  // rate.
  char number[8];
  if (!get_substring(line, number, sizeof number, 1)) {
    PRINT_ERROR("Error - Usage: setport <baudrate> ; baudrate = [1200, 2400, 4800, 9600, 19200, 38400, 57600, "
          "115200, 230400, 460800, 921600]\r\n");
    return 1;
  }
  long rate = std::strtol(number, nullptr, 10);
  // "9600" matches and is reported; "12000" matches none and gets the error.
  for (long known : baudRates) {
    if (known != rate) continue;
    PRINT("Baud rate set to %ld, change terminal settings\r\n", rate);
    fsDelay(100);
    return 1;
  }
  PRINT_ERROR("Invalid baud rate %ld,  [1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, "
        "921600]\r\n",
        rate);
  return 1;
}

int basic_ext_commands(char* line, unsigned long) {
  char word[WORD_ROOM];
  // A line without words counts as handled.
  if (!get_substring(line, word, sizeof word, 0)) return 1;
  if (std::strcmp(word, "help") == 0) {
    PRINT("Following external commands are available :\r\n");
    PRINT("setport exit\r\n");
    return 1;
  }
  if (std::strcmp(word, "setport") == 0) return cmd_serial_set(line), 1;
  if (std::strcmp(word, "exit") == 0) {
    // A shell whose files could not be synced does not end as one that stored them.
    proc_exit(FSsync() == FS_OK ? 0 : 1);
  }
  // 0 lets h_command go on to the executable runner.
  return 0;
}

void print_failure(const char* what, int code) {
  PRINT_ERROR("Error - %s failed, error code = %s (%d)\r\n", what, FSerror(code), code);
}

int kindRefusedCode(bool atDestination) { return atDestination ? FS_EEXIST : FS_EINVAL; }

std::string keptBesideText(const std::string& name, const char* what, const std::string& kept) {
  return "Error - " + name + " holds " + what + "; the old file is kept beside it as " + kept;
}

}  // namespace fsshell

using namespace fsshell;

void shellInit() {
  // The functors and the exit hook are made on the first call only; later calls keep them.
  if (!cmd_copy) {
    cmd_copy = new CmdCopy;
    cmd_dir = new CmdDir;
    cmd_fdisk = new CmdFdisk;
    proc_at_exit(destroyDir);
  }
  // Frees every history entry from the oldest along the newer links.
  while (oldest_ptr) {
    thistory* entry = oldest_ptr;
    oldest_ptr = entry->next;
    std::free(entry->command);
    std::free(entry);
  }
  history_ptr = nullptr;
  history_iterator = nullptr;
  nr_history_entries = 0;
  // Last, so the table reads the functor pointers made above.
  setCommandTable();
}

int command_interpreter(int exit_mode, int local_echo, t_shellExtCmd ext_cmd, int std_in,
                        unsigned long context) {
  LineEditor editor(local_echo);
  PRINT_FIX("\r\n");
  for (;;) {
    prompt(local_echo, context);
    editor.start();
    for (bool done = false; !done;) {
      char c = 0;
      int r = FSread(std_in, &c, 1);
      // A stop of the run also cuts a wait for input short: it is not the input's end.
      run_stop_point();
      // With exit_mode the read's value is returned (0 at end of input, negative on error);
      // otherwise reading goes on.
      if (r <= 0) {
        if (exit_mode) return r;
        continue;
      }
      done = editor.take(c);
    }
    last_used_std_in_g = std_in;
    // The node runs what it kept; refused whole here, as that may name another file.
    if (editor.overflowed()) {
      line_too_long();
      continue;
    }
    // Empty lines are neither stored nor run.
    if (editor.empty()) continue;
    // Stored before running, so a failing command can be recalled too.
    add_to_history(editor.line());
    const int result = h_command(editor.line(), ext_cmd, context);
    // A command that gave up for a stop (a transfer, a copy) has cleaned up: the run ends here.
    run_stop_point();
    // Only a command result of 0 ends the interpreter; 1 and failures go on.
    if (result == 0) return 0;
  }
}

// The line is formatted where the file layer formats its own console
// messages; the layer hands it back to PRINT_FIX once installed.
int PRINT(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = fsVPrint(format, args);
  va_end(args);
  return n;
}

int PRINT_FIX(const char* text) { return fsConsoleText(text); }

int PRINT_ERROR(const char* format, ...) {
  // Marked before printing, so the failure counts even if the output fails.
  fsshell::command_failed_g = true;
  va_list args;
  va_start(args, format);
  int n = fsVPrint(format, args);
  va_end(args);
  return n;
}

// Straight to the current record's console callback: the write handler would
// release and take again a lock that is not held here.
int PRINT_UNPROTECT(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  // vsnprintf returns the full length while text holds at most 511 characters, so a 600-character
  // message returns 600 but only 511 are sent.
  int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) return n;
  // fp is the current process record; without it or its callback nothing is sent, though the
  // length is still returned.
  FProc* rec = fp;
  if (rec && rec->fp_sendChar) rec->fp_sendChar(text, static_cast<int>(std::strlen(text)), rec->fp_sendPar);
  return n;
}

int FSviewProtection(unsigned long, long) { return 1; }

namespace {

int storedErrorState(s_cf_error& record) { return cfErrorStorage_g.getState(record); }

// The file layer finds the node file system from static construction on, as
// it is linked; the file layer's start comes later.
struct InstallAtStart {
  InstallAtStart() { nodefs_install(); }
} installAtStart;

}  // namespace

// Linking the file system's entries links its static objects, which the
// program's start constructs; nothing here uses them.
extern const void* const nodefsStaticObjects[];
const void* const nodefsStaticObjects[] = {&dummyblk_s, &fileSystemCache_g, &FInodeContainer_g};

// Registers four entries: setup, interpreter, console writer and error-state reader.
extern "C" void nodefs_install() { fsRegisterNodeFs({shellInit, command_interpreter, PRINT_FIX, storedErrorState}); }
