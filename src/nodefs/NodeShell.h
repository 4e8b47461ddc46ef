// The node's file shell: a line editor with history on a file descriptor (the
// console or a script), a table of 28 built-in commands, an external-command
// handler the caller supplies, and the runner of executable files. The file
// layer's start sets it up (shellInit); its interpreter is the access
// table's shell entry. Also the console output of the node file system.
#ifndef KELDO_NODEFS_NODESHELL_H
#define KELDO_NODEFS_NODESHELL_H

#include <cstddef>
#include <string>

#include "platform/fsapi/fsapi.h"

// Constructs the command functors (first call only), sets the command table
// and empties the history; called once by the file layer's start.
void shellInit();

// Runs the shell on std_in. exit_mode != 0: returns when a read gives
// nothing; local_echo != 0: prompts and echo; ext_cmd may be null; context,
// when not 0, is the text printed before the prompt ">". 0 when a command
// returned 0, else the value of the read that ended the input.
int command_interpreter(int exit_mode, int local_echo, t_shellExtCmd ext_cmd, int std_in,
                        unsigned long context);

// Console output: formatted into a line of at most 511 characters (a longer
// one is cut), then written by PRINT_FIX. The number of characters formatted.
int PRINT(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes the text to the file layer's virtual STDOUT (write call 3).
int PRINT_FIX(const char* text);
// As PRINT, for a report that the command failed: also marks the failure
// (fsshell::command_failed_g).
int PRINT_ERROR(const char* format, ...) __attribute__((format(printf, 1, 2)));
// As PRINT, but straight to the file layer's write handler, without the call
// entry and its lock.
int PRINT_UNPROTECT(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Names the node file system's object for the linker; installs the procedures
// above, and the flash error record's state, behind the file layer.
extern "C" void nodefs_install();

namespace fsshell {

// A command functor: runs with the whole command line.
class CmdProc {
 public:
  virtual ~CmdProc() = default;
  virtual int operator()(char* line) = 0;
};

// One built-in command; a handler function, or the functor when there is none.
struct s_cmd {
  const char* cmd_str;
  int (*cmd_proc)(char* line);
  CmdProc* cmd_proc1;
  const char* short_cmd_str;  // "" when none
};

constexpr int nrCommands_s = 28;
extern s_cmd cmd_array[nrCommands_s];

extern bool short_commands_enabled_g;
// Set when a command reported a failure (an error, a usage text for missing
// words, a command not found) or answered other than 0 and 1; h_command
// clears it for each line. The shell itself goes on either way.
extern bool command_failed_g;
extern int last_used_std_in_g;

// The line room of the editor; a line holds at most MAX_LINE characters.
constexpr int LINE_ROOM = 250;
constexpr int MAX_LINE = 248;
constexpr int MAX_HISTORY = 25;
// The refusal of a line longer than MAX_LINE characters, which never runs:
// "Error - line too long, at most 248 characters\r\n", a failure.
void line_too_long();

struct history_struct {
  char* command;
  history_struct* next;      // newer
  history_struct* previous;  // older
};
typedef history_struct thistory;

extern thistory* history_ptr;  // newest
extern thistory* oldest_ptr;
extern thistory* history_iterator;
extern int nr_history_entries;

// The line editor: typed characters, one at a time, into a line of at most
// MAX_LINE characters, with the arrow keys (ESC [ A, ESC [ B) recalling the
// history, Ctrl-P taking back the rest of the previous line and BS or DEL
// erasing. Characters from 32 to 126 are kept; TAB, NUL and every other
// character without a use here are dropped. The text is cleared once, when
// the editor is made, not between lines.
class LineEditor {
 public:
  explicit LineEditor(int local_echo) : echo_m(local_echo) {}
  // A new line: nothing typed yet.
  void start();
  // Takes one character; true when it ended the line (CR or LF).
  bool take(char c);
  // The line as typed so far.
  char* line();
  bool empty() const { return length_m == 0; }
  // Whether a character no longer fitted: the line is to be refused whole.
  bool overflowed() const { return dropped_m; }

 private:
  void recall(thistory* entry);

  char line_m[LINE_ROOM] = {};
  int length_m = 0;
  bool escape_m = false;
  bool dropped_m = false;
  int echo_m;
};

// Dispatches one line; the command's result (1 for lines no command took).
int h_command(char* line, t_shellExtCmd ext_cmd, unsigned long context);
// Dispatches a line given whole as if it were typed: its characters go
// through the line editor up to its first line end, so that a line runs the
// same typed or given; one that does not fit is refused whole (result 1).
int h_given_line(const char* text, t_shellExtCmd ext_cmd, unsigned long context);
int cmd_help(char* line, t_shellExtCmd ext_cmd, unsigned long context);
void help_not_available();
int cmd_shell(char* line, t_shellExtCmd ext_cmd, unsigned long context);
void add_to_history(const char* line);
// Copies word n (from 0) of text into buffer (at most size - 1 characters and
// a terminator): 1 when the word exists. A word is a run of codes 33 to 126.
int get_substring(const char* text, char* buffer, std::size_t size, int n);
// Whether word n exists and is longer than limit characters (then "File Name
// too long\r\n" is printed): paths are refused, never cut.
bool word_too_long(const char* text, int n, std::size_t limit);

// The ready external handler: "help", "setport", "exit".
int basic_ext_commands(char* line, unsigned long context);
int cmd_serial_set(char* line);

// The command handlers of the table.
int cmd_change_dir(char* line);
int cmd_chroot(char* line);
int cmd_garbage_col(char* line);
int cmd_dev(char* line);
int cmd_df(char* line);
int cmd_download(char* line);
int cmd_dump(char* line);
int cmd_echo(char* line);
int cmd_format(char* line);
int cmd_fscheck(char* line);
int cmd_link(char* line);
int cmd_load(char* line);
int cmd_make_dir(char* line);
int cmd_move(char* line);
int cmd_mount(char* line);
int cmd_protect(char* line);
int cmd_pwd(char* line);
int cmd_ram2file(char* line);
int cmd_remove(char* line);
int cmd_remove_dir(char* line);
int cmd_short(char* line);
int cmd_sync(char* line);
int cmd_umount(char* line);
int cmd_upload(char* line);
int cmd_version(char* line);
int print_version();

class CmdCopy : public CmdProc {
 public:
  int operator()(char* line) override;
  // The codes of file_copy_helper.
  int FScopy(const char* source, const char* destination);
  // 1 when the whole tree was copied, else 0, every entry that could not
  // be copied named as the copy of it alone would name it.
  int copy_dir(const char* source, const char* destination, char* buffer, int size);
};

class CmdDir : public CmdProc {
 public:
  int operator()(char* line) override;
  ~CmdDir() override = default;
  int fsDir(const char* name);
};

class CmdFdisk : public CmdProc {
 public:
  int operator()(char*) override { return 1; }
};

// 0, or 1 cannot open source (or it is no regular file), 2 cannot create
// destination (or replace it: anything but a regular file, a file without its
// owner's write bit), 3 cannot read, 4 cannot write (a short write, a failed
// flush or commit), 5 cannot stat the source, 6 (COPY_SAME_FILE) the
// destination is the source, 7 (COPY_STOPPED) given up for a stop of the run
// (platform/common/run_stop.h), 8 (COPY_KEPT) a commit that failed after the
// new file took the name and could put the old one neither back nor away:
// both stand, the old one under another name beside it. The destination is
// replaced in one commit step: after any other failure it stays as it was.
constexpr int COPY_SAME_FILE = 6;
constexpr int COPY_STOPPED = 7;
constexpr int COPY_KEPT = 8;
int file_copy_helper(const char* source, const char* destination, char* buffer, int size);

extern CmdCopy* cmd_copy;
extern CmdDir* cmd_dir;
extern CmdFdisk* cmd_fdisk;

// The common failure line "Error - %s failed, error code = %s (%d)\r\n".
void print_failure(const char* what, int code);

// The code of a kind refused (FS_ENOTREG), which has none of the node's: at a
// destination the name is taken by what the command does not replace
// (FS_EEXIST, as by a link there), at a source it names no file to use
// (FS_EINVAL).
int kindRefusedCode(bool atDestination);

// "Error - NAME holds WHAT; the old file is kept beside it as KEPT", without
// a line end: a replacement whose commit could put the old file neither back
// nor away left both, the old one under the name KEPT beside NAME.
std::string keptBesideText(const std::string& name, const char* what, const std::string& kept);

}  // namespace fsshell

// Views the protected sectors from start on: nothing here; 1.
int FSviewProtection(unsigned long start, long count);

#endif
