// The file shell's built-in commands.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "nodefs/BlkDev.h"
#include "nodefs/NodeShell.h"
#include "nodefs/WXModem.h"
#include "platform/common/build_info.h"
#include "platform/common/file_id.h"
#include "platform/common/owned_mem.h"
#include "platform/common/run_stop.h"
#include "platform/fsapi/File.h"
#include "platform/fshost/fs_beneath.h"
#include "platform/fshost/fs_codes.h"
#include "platform/fshost/fs_commit.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/fshost/fs_regular.h"
#include "platform/fshost/fs_shellpaths.h"
#include "platform/fsapi/fs_stream.h"
#include "platform/fshost/fs_proc.h"
#include "platform/fshost/fs_walk.h"

namespace fsshell {

namespace {

const char* const noInputFileName_g = "Error - no input file name specified\r\n";
const char* const noOutputFileName_g = "Error - no output file name specified\r\n";
const char* const noFileName = "Error - no file name specified\r\n";

constexpr std::size_t ROOM_249 = 250;
constexpr std::size_t ROOM_127 = 128;
constexpr std::size_t ROOM_1023 = 1024;
constexpr std::size_t PATH_LIMIT = 4095;
constexpr int COPY_BUFFER = 2048;
constexpr int TREE_COPY_BUFFER = 102400;
constexpr unsigned OWNER_WRITE = 0200;

// The file layer's code of the step at which the last copy failed (0 none),
// for a tree entry's failure line; and the name beside its destination under
// which a commit that could not put the old file back kept it ("" none).
int copyFailure_s = 0;
std::string copyKept_s;

// Word n of the line into a buffer of room characters; a longer word is
// refused with "File Name too long\r\n". 1 got, 0 none, -1 refused.
int pathWord(const char* line, char* buffer, std::size_t room, int n) {
  if (word_too_long(line, n, room - 1)) return -1;
  return get_substring(line, buffer, room, n);
}

// A path command: word 1 (up to 249) or the usage, the call, the failure line.
int pathCommand(char* line, const char* usage, int (*call)(const char*)) {
  char path[ROOM_249];
  int got = pathWord(line, path, sizeof path, 1);
  if (got < 0) return 1;
  if (!got) {
    PRINT_ERROR("%s", usage);
    return 1;
  }
  int r = call(path);
  if (r < 0) print_failure(line, r);
  return 1;
}

// A description with the usage, shown when a command lacks its words.
void printLines(const char* const* lines) {
  fsshell::command_failed_g = true;
  for (; *lines; ++lines) PRINT_FIX(*lines);
}

bool isDirectory(const t_stat& st) { return (st.st_mode & FS_S_IFMT) == FS_S_IFDIR; }
bool isLink(const t_stat& st) { return (st.st_mode & FS_S_IFMT) == FS_S_IFLNK; }
bool isRegular(const t_stat& st) { return (st.st_mode & FS_S_IFMT) == FS_S_IFREG; }

// A look's answer as the shell takes it: 1 or 0 as found (nothing there is
// 0), or the node error of a look the host refused, which says neither.
int answerOf(int code, bool yes) {
  if (code == 1) return yes ? 1 : 0;
  return fsSaysAbsent(code) ? 0 : code;
}

// Whether path itself (not what a final link names) is a symbolic link: 1,
// 0, or the node error of the look.
int namesLink(const char* path) {
  t_stat st{};
  const int r = fsLstat(path, &st);
  return answerOf(r, r == 1 && isLink(st));
}

// A link named itself is removed itself, whether or not it names anything
// beneath the root; one that leads out of the root names nothing there.
int removeLink(const std::string& path) {
  const int out = fsLeadsOutOfRoot(path.c_str());
  if (out < 0) return out;
  return out == 1 ? FS_ENOENT : FSunlink(path.c_str());
}

// A removal within a tree that failed, named with its own code. A directory
// that still holds what could not be removed is not named again. first keeps
// the first failure's code: the removal's answer where the tree stays.
void reportTreeRemoval(const std::string& path, int r, int& first) {
  if (r >= 0 || (r == FS_ENOTEMPTY && first != 0)) return;
  if (first == 0) first = r;
  PRINT_ERROR("Error - remove ");
  PRINT_FIX(path.c_str());
  PRINT(" failed, error code = %s (%d)\r\n", FSerror(r), r);
}

// Removes path and, for a directory, everything below it; a link is removed
// itself, never followed. The root and the directories that hold the working
// directory ("." among them) are refused before anything goes, judged by the
// directories themselves however they are spelt or reached. The result of
// removing path; each removal below it that fails is named as it fails.
int remove_r(const std::string& path) {
  if (path.size() > PATH_LIMIT) return FS_ENAMETOOLONG;
  t_stat st{};
  const int r = fsLstat(path.c_str(), &st);
  // The root, however spelt, is no link named: the host shows it as the link that pins it.
  const int root = r == 1 && isLink(st) ? fsLiesWithin("/", path.c_str()) : 1;
  if (root < 0) return root;
  const bool link = root == 0;
  // A look that failed says nothing of what the removal would take with it: nothing goes then.
  if (const int holdsWorking = link ? 0 : fsLiesWithin(".", path.c_str()))
    return holdsWorking < 0 ? holdsWorking : FS_EINVAL;
  if (r != 1) return r;
  if (link) return removeLink(path);
  if (!isDirectory(st)) return FSunlink(path.c_str());
  int failed = 0;
  // Its root is the directory judged above: a link put at its name since is no directory of the walk.
  FsTreeWalk walk(path, FsTreeWalk::Root::notFollowed);
  // A stop of the run ends a long removal between two entries.
  while (run_stop_pending() == 0 && walk.next()) {
    bool tooLong = walk.path().size() > PATH_LIMIT;
    if (walk.event() == FsTreeWalk::Event::leave) {
      const int removed = walk.removeLeft();
      if (!tooLong) reportTreeRemoval(walk.path(), removed == 0 ? 1 : fsNodeCode(removed), failed);
    } else if (tooLong) {
      reportTreeRemoval(walk.path(), FS_ENAMETOOLONG, failed);
      if (walk.kind() == FsKind::directory) walk.skip();
    } else if (walk.kind() != FsKind::directory) {
      reportTreeRemoval(walk.path(), FSunlink(walk.path().c_str()), failed);
    }
  }
  // A directory it could not read ends the removal with that failure: its entries were never seen.
  if (walk.error() != 0) {
    reportTreeRemoval(walk.errorPath(), walk.error(), failed);
    return walk.error();
  }
  // A tree that stays for an entry that could not go answers with that entry's failure, not "not empty".
  const int removed = FSrmdir(path.c_str());
  return removed == FS_ENOTEMPTY && failed != 0 ? failed : removed;
}

// The deepest directory of path that exists: path itself, or the directory
// that would hold what is still to be made of it. 0 with part set, or the
// node error of a look that failed (only a name not there is climbed from).
int existingPart(const char* path, std::string& part) {
  std::vector<std::string> parts = fsPathComponents(path);
  for (;;) {
    part = path[0] == '/' ? "/" : "";
    for (const std::string& p : parts) part += p + "/";
    if (part.empty()) part = ".";
    if (part == "." || parts.empty()) return 0;
    t_stat st{};
    const int looked = FSstat(part.c_str(), &st);
    if (looked == 1) return 0;
    if (looked != FS_ENOENT && looked != FS_ENOTDIR) return looked;
    parts.pop_back();
  }
}

// Whether a tree copied into destination would land in the source tree,
// judged by the directories themselves, whatever the spelling and the links
// on the way.
int copiesIntoItself(const char* source, const char* destination) {
  std::string part;
  if (const int rc = existingPart(destination, part)) return rc;
  return fsLiesWithin(part.c_str(), source);
}

// Whether two names lead to one regular file, as copy finds its destination
// to be its source: by the file the first opens, whatever the spelling. 1,
// 0 (the first names no regular file), or the node error of a look that
// failed.
int sameRegularFile(const char* first, const char* second) {
  const int fd = fsOpenRegular(first, FS_O_RDONLY, true);
  if (fd == FS_ENOTREG || fd == FS_ENOENT || fd == FS_ENOTDIR) return 0;
  if (fd < 0) return fd;
  const int same = fsNamesOpenFile(second, fd);
  // Opened for reading only: its close has nothing to lose.
  static_cast<void>(FSclose(fd));
  return same;
}

// Moves a name in one rename, so that a move that fails leaves both names as
// they were; a file is not moved onto itself, however it is spelt.
int moveName(const char* source, const char* destination) {
  if (std::strcmp(source, destination) == 0) return FS_ESAMEFILE;
  if (const int same = sameRegularFile(source, destination)) return same < 0 ? same : FS_ESAMEFILE;
  t_stat st{};
  const int r = fsLstat(source, &st);
  if (r != 1) return r;
  // The node moves a name by a second link, which a directory cannot have.
  if (isDirectory(st)) return FS_FAILURE;
  // A file without its owner's write bit is to stay, as every replacement keeps it; a look the host
  // refused says nothing of what is there: no move then.
  t_stat old{};
  const int there = fsLstat(destination, &old);
  if (const int kept = answerOf(there, there == 1 && isRegular(old) && (old.st_mode & OWNER_WRITE) == 0))
    return kept < 0 ? kept : FS_EACCES;
  const int moved = fsRenameName(source, destination);
  // The node's second link found the name taken, and no file to unlink there.
  return moved == FS_EISDIR ? FS_EEXIST : moved;
}

// The operator's hexadecimal address at full pointer width.
std::uintptr_t hexWord(const char* text) { return static_cast<std::uintptr_t>(std::strtoull(text, nullptr, 16)); }

bool ownedRange(std::uintptr_t start, std::size_t length) {
  return start != 0 && owned_mem_contains(reinterpret_cast<const void*>(start), length);
}

// How many bytes from start on lie in one owned range (0 when start is not owned).
std::size_t ownedRoom(std::uintptr_t start) {
  if (!ownedRange(start, 1)) return 0;
  std::size_t good = 1;
  std::size_t step = 1;
  while (step && ownedRange(start, good + step)) {
    good += step;
    step *= 2;
  }
  for (; step; step /= 2)
    if (ownedRange(start, good + step)) good += step;
  return good;
}

// The words of "dev": cut at blanks and tabs, at most 20, the last keeping
// the rest of the line; the cuts are put back as blanks.
class DevWords {
 public:
  explicit DevWords(char* line) {
    char* p = line;
    while (count_m < MAX_WORDS) {
      while (*p == ' ' || *p == '\t') ++p;
      if (!*p) break;
      words_m[count_m++] = p;
      if (count_m == MAX_WORDS) break;
      while (*p && *p != ' ' && *p != '\t') ++p;
      if (!*p) break;
      cuts_m[cutCount_m++] = p;
      *p++ = 0;
    }
  }
  ~DevWords() {
    for (int i = 0; i < cutCount_m; ++i) *cuts_m[i] = ' ';
  }
  DevWords(const DevWords&) = delete;
  DevWords& operator=(const DevWords&) = delete;

  int count() const { return count_m; }
  char** words() { return words_m; }

 private:
  static constexpr int MAX_WORDS = 20;
  char* words_m[MAX_WORDS] = {};
  char* cuts_m[MAX_WORDS] = {};
  int count_m = 0;
  int cutCount_m = 0;
};

// Begins the replacement of a file the user names, made when missing, only
// when it is a regular file its owner may write or nothing is there: a FIFO,
// device or directory there is refused at once with FS_ENOTREG, never waited
// on and left as it was. The new bytes take the name only at
// endTarget's commit, so a write that fails leaves the old file as it was.
// Not written in place as the node did: a write cut short would lose the old file.
int createTarget(const char* name) { return fsReplaceBegin(name); }

// Says where a replacement whose commit could put the old file neither back
// nor away left both: the new bytes (what) at name, the old file beside it
// under kept. The paths go out whole, however long.
void printKept(const std::string& name, const char* what, const std::string& kept) {
  command_failed_g = true;
  PRINT_FIX((keptBesideText(name, what, kept) + "\r\n").c_str());
}

// Commits the replacement of name when nothing failed (0, or the commit's
// failure, after the line that says where the old file is kept when the
// commit left it under another name); otherwise gives it up and answers
// failed.
int endTarget(int fd, int failed, const char* name) {
  if (failed != 0) {
    fsReplaceAbandon(fd);
    return failed;
  }
  std::string kept;
  const int committed = fsReplaceCommit(fd, &kept);
  if (!kept.empty()) printKept(name, "the new file", kept);
  return committed == FS_OK ? 0 : committed;
}

// Types text into a file until Ctrl-D or the end of the input; a write or
// close that fails is named with the command line once the text has ended, so
// that nothing typed after it is taken for a command.
void typeIntoFile(const char* line, const char* name) {
  int fd = createTarget(name);
  if (fd < 0) {
    PRINT_ERROR("Error -  %s cannot be created\r\n", name);
    // The node's line stands as it is; the file and the host's reason follow it.
    PRINT_ERROR("%s\r\n", fsNamedErrorText(name, fd).c_str());
    return;
  }
  char collected[256];
  int count = 0;
  int failed = 0;
  for (;;) {
    char c = 0;
    // The end of the input ends the text as Ctrl-D does; it is not read again for ever.
    const bool ended = FSread(last_used_std_in_g, &c, 1) <= 0 || c == 4;
    // A stop of the run keeps the old file: the end names the signal.
    if (run_stop_pending() != 0) {
      fsReplaceAbandon(fd);
      return;
    }
    if (ended) break;
    if (c == '\r' || c == '\n') {
      PRINT_FIX("\r\n");
      collected[count++] = '\r';
      collected[count++] = '\n';
    } else if (c == 8 || c == 127) {
      if (count > 0) {
        --count;
        PRINT_FIX("\b \b");
      }
    } else {
      static_cast<void>(FSwrite(STDOUT, &c, 1));  // an echo: the console keeps what it loses
      collected[count++] = c;
    }
    if (count >= 127) {
      if (failed == 0) failed = fsWriteAll(fd, collected, static_cast<unsigned long>(count));
      count = 0;
    }
  }
  if (failed == 0) failed = fsWriteAll(fd, collected, static_cast<unsigned long>(count));
  PRINT_FIX("\r\n");
  failed = endTarget(fd, failed, name);
  if (failed != 0) print_failure(line, failed);
}

// Shows a regular file (a link followed) a piece at a time. Not opened as the
// node did: a FIFO would wait for a writer and a device feed it for ever, so
// they are refused at once, as the writers refuse them.
void showFile(char* line, const char* name) {
  int fd = fsOpenRegular(name, FS_O_RDONLY, true);
  if (fd < 0) {
    PRINT_ERROR("Error -  file does not exist\r\n");
    // The node's line stands as it is; the file and the host's reason follow it.
    PRINT_ERROR("%s\r\n", fsNamedErrorText(name, fd).c_str());
    return;
  }
  char option[ROOM_127];
  if (pathWord(line, option, sizeof option, 2) > 0 && std::strcmp(option, "-d") == 0) {
    fsAccess_table->decomp(fd, STDOUT);
    fsCloseAfterReading(fd);
    return;
  }
  char piece[128];
  // A stop of the run ends a long file between two pieces: the end names the signal.
  while (run_stop_pending() == 0) {
    int n = FSread(fd, piece, 127);
    if (n == 0) break;
    if (n > 127) {
      PRINT_ERROR("Error - FSread returned unexpectedly large value %d > %d\r\n", n, 127);
      break;
    }
    if (n < 0) {
      PRINT_ERROR("Error - FSread returned error code %d\r\n", n);
      break;
    }
    piece[n] = 0;
    PRINT_FIX(piece);
  }
  fsCloseAfterReading(fd);
  PRINT_FIX("\r\n");
}

const char* const linkDescription[] = {
    "description : Attaches a filename to an existing inode number stored\r\n",
    "\tin a directory file.A hard link cannot be made across partitions\r\n",
    "\tbecause different partitions do not share inodes.\r\n",
    "\tChanges made to either oldfilename or newfilename affect both of them\r\n",
    "\tbecause the changes are made to the same physical file.\r\n",
    "\tRenaming either file will not affect the other.\r\n",
    "\tRemoving either file will not affect the other. The physical file will\r\n",
    "\tnot be removed from the disk until all hard links are deleted.\r\n",
    "usage : link <oldfilename> <newfilename>\r\n",
    nullptr};

const char* const mountDescription[] = {
    "description : Attaches a file system to the file system hierarchy\r\n",
    "\tat the  mount_point. The mount_point is the pathname of a directory\r\n",
    "\twhich must exist.\r\n",
    "usage : mount <disk device name | dirname>  <dirname>\r\n",
    "e.g. :\tmount /dev/hda5 /emergency \r\n",
    nullptr};

const char* const unmountDescription[] = {
    "description : unmounts a currently mounted file system,\r\n",
    "\t which is specified as a mount_point.\r\n",
    "usage : unmount <dirname>\r\n",
    "e.g. :\tunmount /emergency\r\n",
    nullptr};

const char* const removeDescription[] = {
    "description : Remove file or directory\r\n",
    "usage : remove [-r] <file or dirname>\r\n",
    "\t-r Recursively remove directories  and  subdirectories.\r\n",
    nullptr};

const char* const copyDescription[] = {
    "description : With this command it is possible to copy\r\n",
    "\tone or more files from one directory to another.\r\n",
    "usage : copy [-r] <src> <dst> \r\n",
    "\t-r : recursively copy files\r\n",
    "\tsrc : source directory\r\n",
    "\tdst : destination directory\r\n",
    nullptr};

const char* const copyCodeText[] = {
    nullptr,
    "Error - cannot open source file",
    "Error - cannot create destination file",
    "Error - cannot read source file",
    "Error - cannot write to destination file",
    "Error - cannot stat source file",
};

// The common failure line of a copy within a tree, whose paths may be longer
// than a line of PRINT holds: they go out whole, so the code is never cut off.
// Where the host refused the step (host: its code), the file and the host's
// reason follow on a line of their own, as after the copy of one file; a
// kind the copy refuses itself (FS_ENOTREG) has its code alone.
void printTreeFailure(const std::string& what, int code, const std::string& file = {}, int host = 0) {
  PRINT_ERROR("Error - ");
  PRINT_FIX(what.c_str());
  PRINT(" failed, error code = %s (%d)\r\n", FSerror(code), code);
  if (host != 0 && host != FS_ENOTREG) PRINT_FIX((fsNamedErrorText(file, host) + "\r\n").c_str());
}

// The host's code behind a step of a tree copy that failed with code: none
// for the copy's own refusals (a name that holds nothing the copy may take,
// -17; a path over the limit).
int hostPart(int code) { return code == FS_EEXIST || code == FS_ENAMETOOLONG ? 0 : code; }

// The code of a tree entry's failure line: the failing step's; a kind
// refused at the destination (code 2) or at the source.
int entryCode(int code) {
  if (copyFailure_s == FS_ENOTREG) return kindRefusedCode(code == 2);
  return copyFailure_s != 0 ? copyFailure_s : FS_FAILURE;
}

// Reports a file copy's code (0 is success) of the copy of source onto
// destination. The command's own copy gives the node's text of its code, then
// the file that failed (the source for codes 1, 3 and 5) and the host's
// reason on a line of their own; the copy of an entry of a tree ("copy FROM
// TO", entry) the common failure line with the failing step's code, then the
// same line of the file and the reason. A copy given up for a stop of the run
// says nothing: the end names the signal. Where the commit could put the old
// file neither back nor away, the line says where both stand.
void reportFileCopy(int code, const char* line, const std::string* entry, const std::string& source,
                    const std::string& destination) {
  if (code == 0 || code == COPY_STOPPED) return;
  const std::string& failed = code % 2 == 1 ? source : destination;
  if (code == COPY_KEPT) {
    printKept(destination, "the copy", copyKept_s);
  } else if (code == COPY_SAME_FILE) {
    entry ? printTreeFailure(*entry, FS_ESAMEFILE) : print_failure(line, FS_ESAMEFILE);
  } else if (entry) {
    printTreeFailure(*entry, entryCode(code), failed, copyFailure_s);
  } else {
    PRINT_ERROR("%s\r\n", code < COPY_SAME_FILE ? copyCodeText[code] : "Error in FScopy");
    if (copyFailure_s != 0) PRINT_ERROR("%s\r\n", fsNamedErrorText(failed, copyFailure_s).c_str());
  }
}

// Makes a directory of a tree copy, or takes the one there: 1, -17 where
// the name holds no directory of the copy's, or the host's failure (that of
// a look at what is there, where the host refused it).
// examine judges what is there: within the tree a link at the name is no
// directory of the copy's, as the copy never follows one.
int makeCopyDir(const char* path, int (*examine)(const char*, t_stat*)) {
  const int r = FSmkdir(path, 0755);
  t_stat st{};
  if (r == FS_ENOTREG) return kindRefusedCode(true);  // a link on the way, in a tree the copy holds
  if (r != FS_EEXIST) return r;
  const int seen = examine(path, &st);
  const int directory = answerOf(seen, seen == 1 && isDirectory(st));
  if (directory == FS_ELOOP) return kindRefusedCode(true);  // a link put on the way since, met by the look
  return directory == 0 ? r : directory;
}

// Two path words of up to 127 characters; 1 both, 0 refused or missing
// (the message for a missing one is given).
int twoWords(const char* line, char* first, char* second, const char* const* firstMissing,
             const char* secondMissing) {
  int a = pathWord(line, first, ROOM_127, 1);
  if (a < 0) return 0;
  if (!a) {
    printLines(firstMissing);
    return 0;
  }
  int b = pathWord(line, second, ROOM_127, 2);
  if (b < 0) return 0;
  if (!b) {
    PRINT_ERROR("%s", secondMissing);
    return 0;
  }
  return 1;
}

}  // namespace

int cmd_change_dir(char* line) { return pathCommand(line, "usage : cd <directoryPath>\r\n", FSchdir); }
int cmd_chroot(char* line) { return pathCommand(line, "usage : chroot <directoryPath>\r\n", FSchroot); }
int cmd_remove_dir(char* line) { return pathCommand(line, "usage : rmdir <directoryPath>\r\n", FSrmdir); }

int cmd_make_dir(char* line) {
  return pathCommand(line, "usage : mkdir <directoryPath>\r\n", [](const char* p) { return FSmkdir(p, 0755); });
}

int cmd_garbage_col(char*) {
  int r = FSgc(2);
  if (r < 0)
    PRINT_ERROR("Error - Garbage collection failed, error code = %s (%d)\r\n", FSerror(r), r);
  else
    PRINT("Garbage collection completed\r\n");
  return 1;
}

int cmd_df(char*) {
  BlkDevContainer::fsDf();
  return 1;
}

int cmd_echo(char* line) {
  PRINT("%s\r\n", std::strlen(line) > 5 ? line + 5 : "");
  return 1;
}

int cmd_format(char*) { return 1; }

int cmd_load(char* line) {
  char name[ROOM_249];
  int got = pathWord(line, name, sizeof name, 1);
  if (got == 0) PRINT_ERROR("%s", noFileName);
  if (got > 0 && !fsAccess_table->loadexec_call(name)) command_failed_g = true;
  return 1;
}

int cmd_pwd(char* line) {
  char path[256] = {};
  if (const int rc = FSgetcwd(path, sizeof path); rc < 0) {
    print_failure(line, rc);
    return 1;
  }
  PRINT("%s\r\n", path);
  return 1;
}

int cmd_short(char*) {
  short_commands_enabled_g = !short_commands_enabled_g;
  PRINT(short_commands_enabled_g ? "Short commands enabled\r\n" : "Short commands disabled\r\n");
  return 1;
}

int cmd_sync(char* line) {
  int r = FSsync();
  if (r < 0)
    print_failure(line, r);
  else
    PRINT("File System SYNCed\r\n");
  return 1;
}

int cmd_umount(char* line) {
  char dir[ROOM_127];
  int got = pathWord(line, dir, sizeof dir, 1);
  if (got < 0) return 1;
  if (!got) {
    printLines(unmountDescription);
    return 1;
  }
  int r = FSumount(dir);
  if (r != 1) print_failure(line, r);
  return 1;
}

int cmd_fscheck(char* line) {
  char option[ROOM_249];
  int opt = 0;
  if (get_substring(line, option, sizeof option, 1)) {
    if (std::strcmp(option, "-r") == 0) {
      opt = 1;
    } else if (std::strcmp(option, "-d") == 0) {
      opt = 2;
    } else if (std::strcmp(option, "-v") == 0) {
      opt = 3;
    } else {
      PRINT_ERROR("usage : fscheck [-r | -d | -v]\r\n");
      return 1;
    }
  }
  int r = FScheck(opt);
  if (r < 0)
    PRINT_ERROR("Error - File System check failed, err-code = %d\r\n", r);
  else
    PRINT("File System Check OK\r\n");
  return 1;
}

int cmd_link(char* line) {
  char oldName[ROOM_127];
  char newName[ROOM_127];
  if (!twoWords(line, oldName, newName, linkDescription, "Error - no new filename specified\r\n")) return 1;
  int r = FSlink(oldName, newName);
  if (r != 1) print_failure(line, r);
  return 1;
}

int cmd_mount(char* line) {
  char device[ROOM_127];
  char dir[ROOM_127];
  if (!twoWords(line, device, dir, mountDescription, "Error - no mount point specified\r\n")) return 1;
  int r = FSmount(device, dir);
  if (r != 1) print_failure(line, r);
  return 1;
}

int cmd_move(char* line) {
  char source[ROOM_127];
  char destination[ROOM_127];
  const char* const noInput[] = {noInputFileName_g, nullptr};
  if (!twoWords(line, source, destination, noInput, noOutputFileName_g)) return 1;
  // One rename, not the node's unlink and second link, which lose the destination when that link fails.
  const int r = moveName(source, destination);
  if (r != 1) print_failure(line, r);
  return 1;
}

int cmd_remove(char* line) {
  char name[ROOM_249];
  int got = pathWord(line, name, sizeof name, 1);
  if (got < 0) return 1;
  if (!got) {
    printLines(removeDescription);
    return 1;
  }
  int r;
  if (std::strcmp(name, "-r") == 0) {
    got = pathWord(line, name, sizeof name, 2);
    if (got < 0) return 1;
    if (!got) {
      PRINT_ERROR("Error - no file or directory name specified\r\n");
      return 1;
    }
    r = remove_r(name);
  } else {
    r = FSunlink(name);
  }
  // A removal cut short by a stop says nothing: the end names the signal.
  if (r < 0 && run_stop_pending() == 0)
    PRINT_ERROR("Error - remove %s failed, error code = %s (%d)\r\n", name, FSerror(r), r);
  return 1;
}

int cmd_dump(char* line) {
  char name[ROOM_249];
  int got = pathWord(line, name, sizeof name, 1);
  if (got < 0) return 1;
  if (!got) {
    PRINT_ERROR("%s", noFileName);
    return 1;
  }
  if (std::strcmp(name, ">") != 0) {
    showFile(line, name);
    return 1;
  }
  got = pathWord(line, name, sizeof name, 2);
  if (got == 0) PRINT_ERROR("%s", noFileName);
  if (got > 0) typeIntoFile(line, name);
  return 1;
}

int cmd_dev(char* line) {
  DevWords words(line);
  if (words.count() < 2) {
    PRINT_ERROR("Error - no device specified\r\n");
    return 1;
  }
  BlkDev* dev = BlkDevContainer::nameToDev(words.words()[1]);
  if (!dev) {
    PRINT_ERROR("Error - device does not exist\r\n");
    return 1;
  }
  dev->cmd(words.count() - 2, words.words() + 2);
  return 1;
}

int cmd_protect(char* line) {
  char word[ROOM_249];
  char start[ROOM_249];
  char count[ROOM_249];
  if (!get_substring(line, word, sizeof word, 1)) {
    PRINT_ERROR("description : Protect disk sectors. The granularity of the\r\n");
    PRINT("\tprotection is on %d sectors\r\n", 32);
    static const char* const usage[] = {
        "Usage: protect <device> on|off  |\r\n",
        "               on|off <start sector> <number of sector> |\r\n",
        "               -v <start sector> <number of sectors> \r\n",
        "options :\r\n",
        "\t-v : view protected areas\r\n",
        "example :\r\n",
        "\tprotect /dev/hda4 on :protect the complete /dev/hda4 device\r\n",
        "\tprotect on 32 1000:protect device sector 32 till at least 1031\r\n",
        "\tprotect -v 10 100 :view protection for device sector 10 till 109\r\n",
        nullptr};
    printLines(usage);
    return 1;
  }
  bool view = std::strcmp(word, "-v") == 0;
  bool on = std::strcmp(word, "on") == 0;
  if (view || on || std::strcmp(word, "off") == 0) {
    if (!get_substring(line, start, sizeof start, 2)) {
      PRINT_ERROR(view ? "Error - start sector missing\r\n" : "Error - start sector not specified\r\n");
      return 1;
    }
    if (!get_substring(line, count, sizeof count, 3)) {
      PRINT_ERROR("Error - number of sectors not specified\r\n");
      return 1;
    }
    unsigned long from = std::strtoul(start, nullptr, 0);
    long number = std::strtol(count, nullptr, 0);
    if (view) {
      FSviewProtection(from, number);
    } else if (const int rc = FSprotect(nullptr, on ? 7 : 8, from, number); rc != FS_OK) {
      print_failure(line, rc);
    }
    return 1;
  }
  if (word[0] != '/' || !get_substring(line, start, sizeof start, 2)) {
    PRINT_ERROR("Error - on|off not specified\r\n");
    return 1;
  }
  if (FSprotect(word, std::strcmp(start, "off") == 0 ? 8 : 7, 0, 0) != 1) PRINT_ERROR("Error - FSprotect failure\r\n");
  return 1;
}

int cmd_ram2file(char* line) {
  char name[ROOM_249];
  char address[ROOM_249];
  char size[ROOM_249];
  int got = pathWord(line, name, sizeof name, 1);
  if (got < 0) return 1;
  if (!got) return PRINT_ERROR("%s", noFileName), 1;
  if (!get_substring(line, address, sizeof address, 2))
    return PRINT_ERROR("Error - no start address specified (hex format)\r\n"), 1;
  if (!get_substring(line, size, sizeof size, 3)) return PRINT_ERROR("Error - no file size specified (hex format)\r\n"), 1;
  std::uintptr_t start = hexWord(address);
  std::size_t length = static_cast<std::size_t>(std::strtoull(size, nullptr, 16));
  if (!ownedRange(start, length)) {
    print_failure(line, FS_EINVAL);
    return 1;
  }
  int fd = createTarget(name);
  // The node says nothing of a file it could not create: the host's reason is the operator's only word of it.
  if (fd < 0) return PRINT_ERROR("%s\r\n", fsNamedErrorText(name, fd).c_str()), 2;
  const char* from = reinterpret_cast<const char*>(start);
  std::size_t left = length;
  int failure = 0;  // the file API's code of the first failure
  while (left > 0 && failure == 0) {
    // A stop of the run keeps the old file: the end names the signal.
    if (run_stop_pending() != 0) {
      fsReplaceAbandon(fd);
      return 1;
    }
    int piece = left > 1024 ? 1024 : static_cast<int>(left);
    const int written = FSwrite(fd, from, piece);
    if (written != piece) failure = written < 0 ? fsIoFailure(written) : written;
    from += piece;
    left -= static_cast<std::size_t>(piece);
  }
  t_stat st{};
  if (const int looked = FSfstat(fd, &st); looked == 1) {
    PRINT("written %d, filesize %d\n\r", static_cast<int>(length), static_cast<int>(st.st_size));
  } else {
    // The host's reason follows the node's text on a line of its own.
    PRINT_ERROR("FSfstat failed\r\n%s\r\n", fsNamedErrorText(name, looked).c_str());
  }
  const int ended = endTarget(fd, failure != 0 ? 4 : 0, name);
  if (failure == 0) failure = ended;
  // A file system that cannot be synced has not stored what was written.
  if (const int synced = FSsync(); synced != FS_OK && failure == 0) failure = synced;
  // The node ends a failed copy with its result alone; the reason is said here.
  if (failure != 0) PRINT_ERROR("%s\r\n", fsNamedErrorText(name, failure).c_str());
  return failure != 0 ? 4 : 1;
}

int cmd_upload(char* line) {
  char name[ROOM_249];
  int got = pathWord(line, name, sizeof name, 1);
  if (got < 0) return 1;
  if (!got) return PRINT_ERROR("%s", noFileName), 1;
  if (std::strcmp(name, "-m") != 0) {
    if (wxm_snd_file(name, 0, 0) != WXM_OK) command_failed_g = true;
    return 1;
  }
  char address[ROOM_249];
  char length[ROOM_249];
  if (!get_substring(line, address, sizeof address, 2)) return PRINT_ERROR("Error - no start address specified\r\n"), 1;
  if (!get_substring(line, length, sizeof length, 3)) return PRINT_ERROR("Error - no length specified\r\n"), 1;
  std::uintptr_t start = hexWord(address);
  std::size_t size = static_cast<std::size_t>(std::strtoull(length, nullptr, 16));
  if (!ownedRange(start, size)) {
    print_failure(line, FS_EINVAL);
    return 1;
  }
  if (wxm_snd_file(nullptr, start, size) != WXM_OK) command_failed_g = true;
  return 1;
}

int cmd_download(char* line) {
  char name[ROOM_249];
  int got = pathWord(line, name, sizeof name, 1);
  if (got < 0) return 1;
  if (!got) return PRINT_ERROR("%s", noFileName), 1;
  if (std::strcmp(name, "-m") != 0) {
    if (wxm_rcv_file(name, 0, 0) != WXM_OK) command_failed_g = true;
    return 1;
  }
  char address[ROOM_249];
  if (!get_substring(line, address, sizeof address, 2)) return PRINT_ERROR("Error - no start address specified\r\n"), 1;
  std::uintptr_t start = hexWord(address);
  if (start == 0) return 1;
  std::size_t room = ownedRoom(start);
  if (room == 0) {
    print_failure(line, FS_EINVAL);
    return 1;
  }
  if (wxm_rcv_file(nullptr, start, room) != WXM_OK) command_failed_g = true;
  return 1;
}

int cmd_version(char*) {
  PRINT("%s\r\n", fsAccess_table->fscfg ? fsAccess_table->fscfg->version_str : "");
  const char* const fields[] = {build_info.date, build_info.time,        build_info.num,          build_info.repo_view,
                                build_info.ws,   build_info.src_version, build_info.tools_version};
  for (const char* f : fields) PRINT("%s\r\n", f);
  return 1;
}

// The board register of the programmable logic's version: none on the host.
int print_version() {
  cmd_version(nullptr);
  PRINT("CPLD     : %02x\r\n", 0);
  return 0;
}

namespace {

// Copies source over destination in one commit step: the bytes go to a
// temporary beside the destination, which takes its name only once they are
// all written and flushed. followLast false refuses a link at destination
// rather than write the file it names. The codes of file_copy_helper.
// Not written in place as the node did: a copy cut short would lose the destination.
int copyFile(const char* source, const char* destination, char* buffer, int size, bool followLast) {
  copyFailure_s = 0;
  copyKept_s.clear();
  // Only a regular file is read: a FIFO would wait for a writer for ever.
  int in = fsOpenRegular(source, FS_O_RDONLY, true);
  if (in < 0) return copyFailure_s = in, 1;
  t_stat st{};
  if (const int r = FSfstat(in, &st); r != 1) {
    fsCloseAfterReading(in);
    return copyFailure_s = r, 5;
  }
  // The destination's replacement would leave the source's other name behind.
  if (const int same = fsNamesOpenFile(destination, in)) {
    fsCloseAfterReading(in);
    return same < 0 ? (copyFailure_s = same, 2) : COPY_SAME_FILE;
  }
  const int out = fsReplaceBeginAs(destination, st.st_mode & FS_S_IPERM, followLast);
  if (out < 0) {
    fsCloseAfterReading(in);
    return copyFailure_s = out, 2;
  }
  int code = 0;
  while (code == 0) {
    if (run_stop_pending() != 0) {
      code = COPY_STOPPED;
      break;
    }
    const int n = FSread(in, buffer, size);
    if (n < 0) {
      copyFailure_s = fsIoFailure(n);
      code = 3;
    }
    if (n <= 0) break;
    copyFailure_s = fsWriteAll(out, buffer, static_cast<unsigned long>(n));
    if (copyFailure_s != 0) code = 4;
  }
  if (code == 0) {
    copyFailure_s = fsReplaceCommit(out, &copyKept_s);
    if (copyFailure_s != FS_OK) code = copyKept_s.empty() ? 4 : COPY_KEPT;
  } else {
    fsReplaceAbandon(out);
  }
  if (copyFailure_s == FS_OK) copyFailure_s = 0;
  fsCloseAfterReading(in);
  // A file system that cannot be synced has not stored the copy.
  if (const int synced = FSsync(); synced != FS_OK && code == 0) {
    copyFailure_s = synced;
    code = 4;
  }
  return code;
}

}  // namespace

int file_copy_helper(const char* source, const char* destination, char* buffer, int size) {
  return copyFile(source, destination, buffer, size, true);
}

int CmdCopy::FScopy(const char* source, const char* destination) {
  char buffer[COPY_BUFFER];
  return file_copy_helper(source, destination, buffer, sizeof buffer);
}

namespace {

// Copies the entry the walk reports below destination; false when it could
// not, the entry then named as the copy of it alone would be, and a
// directory's entries left out.
bool copyTreeEntry(FsTreeWalk& walk, const char* destination, char* buffer, int size) {
  const bool directory = walk.kind() == FsKind::directory;
  const std::string to = std::string(destination) + "/" + walk.relative();
  const std::string entry = (directory ? "copy -r " : "copy ") + walk.path() + " " + to;
  if (walk.kind() == FsKind::symlink) {
    PRINT_ERROR("Error - source is a link, not copied (");
    PRINT_FIX(entry.c_str());
    PRINT_FIX(")\r\n");
    return false;
  }
  int code = FS_ENAMETOOLONG;
  if (walk.path().size() <= PATH_LIMIT && to.size() <= PATH_LIMIT) {
    // Within the tree a link at the name is never written through, as no directory is made through one,
    // nor one put on its way since (the look meets it: FS_ELOOP); any other look at the name the host
    // refused says nothing of one: no copy then.
    const int link = directory ? 0 : namesLink(to.c_str());
    if (link != 0) {
      code = link < 0 && link != FS_ELOOP ? link : FS_EEXIST;
    } else if (!directory) {
      const int copied = copyFile(walk.path().c_str(), to.c_str(), buffer, size, false);
      reportFileCopy(copied, nullptr, &entry, walk.path(), to);
      return copied == 0;
    } else {
      code = makeCopyDir(to.c_str(), fsLstat);
    }
  }
  if (code == 1) return true;
  printTreeFailure(entry, code, to, hostPart(code));
  if (directory) walk.skip();
  return false;
}

}  // namespace

// The node answers the last entry's result, which its command drops: here
// every entry that fails is named as it fails.
int CmdCopy::copy_dir(const char* source, const char* destination, char* buffer, int size) {
  const std::string tree = std::string("copy -r ") + source + " " + destination;
  const int made = makeCopyDir(destination, FSstat);
  if (made != 1) return printTreeFailure(tree, made, destination, hostPart(made)), 0;
  bool copied = true;
  // The destination is held as made: below it no link is followed, one put on the way of an entry since
  // refuses the entry (-17) as one at the entry's name does.
  FsHold written;
  if (const int held = fsHoldNodeDirectory(destination, written))
    return printTreeFailure(tree, held, destination, held), 0;
  FsTreeWalk walk(source);
  // A stop of the run ends the copy between entries as well as within one.
  while (run_stop_pending() == 0 && walk.next()) {
    // A directory that something else took the place of before the walk entered it: not copied.
    if (walk.event() == FsTreeWalk::Event::leave && walk.kind() == FsKind::directory) continue;
    copied = copyTreeEntry(walk, destination, buffer, size) && copied;
  }
  if (walk.error())
    printTreeFailure(std::string("copy -r ") + walk.errorPath() + " " + destination, walk.error(), walk.errorPath(),
                     walk.error());
  return copied && !walk.error() ? 1 : 0;
}

int CmdCopy::operator()(char* line) {
  char first[ROOM_1023];
  char source[ROOM_1023];
  char destination[ROOM_1023];
  int got = pathWord(line, first, sizeof first, 1);
  if (got < 0) return 1;
  if (!got) return printLines(copyDescription), 1;
  bool recursive = std::strcmp(first, "-r") == 0;
  int at = recursive ? 2 : 1;
  got = pathWord(line, source, sizeof source, at);
  if (got < 0) return 1;
  if (!got) return PRINT_ERROR("%s", noInputFileName_g), 1;
  got = pathWord(line, destination, sizeof destination, at + 1);
  if (got < 0) return 1;
  if (!got) return PRINT_ERROR("%s", noOutputFileName_g), 1;
  t_stat st{};
  const int looked = FSstat(source, &st);
  // A source the host would not show is no file to copy: the command fails as the look did.
  if (looked != 1 && looked != FS_ENOENT && looked != FS_ENOTDIR) {
    print_failure(line, looked);
    return 1;
  }
  if (looked != 1 || !isDirectory(st)) {
    reportFileCopy(FScopy(source, destination), line, nullptr, source, destination);
    return 1;
  }
  if (!recursive) return PRINT_ERROR("Error - source is a directory\r\n"), 1;
  // A look that failed says nothing of where the copy would land: no copy then.
  if (const int into = copiesIntoItself(source, destination)) {
    print_failure(line, into < 0 ? into : FS_EINVAL);
    return 1;
  }
  std::vector<char> buffer(TREE_COPY_BUFFER);
  copy_dir(source, destination, buffer.data(), TREE_COPY_BUFFER);
  return 1;
}

namespace {

// Whether path is the node's root directory itself: 1, 0, or the node error
// of a look the host refused.
int isNodeRoot(const std::string& path) {
  t_stat here{};
  t_stat root{};
  const int atPath = FSstat(path.c_str(), &here);
  if (atPath != 1) return answerOf(atPath, false);
  const int atRoot = FSstat("/", &root);
  return answerOf(atRoot, atRoot == 1 && fsFileIdOf(here) == fsFileIdOf(root));
}

}  // namespace

int CmdDir::fsDir(const char* name) {
  t_dirfd dir = 0;
  int r = FSopendir(name, &dir);
  if (r != 1) return r < 0 ? r : -1;
  std::string prefix = name[0] ? std::string(name) + "/" : std::string();
  PRINT("  Inode dev uid gid  link   size    mode\r\n");
  int listed = 0;
  int fault = 0;
  char entry[256];
  int read = 0;
  while ((read = FSreaddir(dir, entry)) == 1) {
    t_stat st{};
    int looked = FSstat((prefix + entry).c_str(), &st);
    // The root's ".." leads above the node root: the node's root is its own parent. A look at the root
    // the host refused is the entry's fault.
    if ((looked == FS_EACCES || looked == FS_ENOENT) && std::strcmp(entry, "..") == 0) {
      const int root = isNodeRoot(prefix + ".");
      if (root != 0) looked = root < 0 ? root : FSstat((prefix + ".").c_str(), &st);
    }
    // Departs from the node, which printed what a failed stat left: the entry shows its fault, never zeros.
    if (looked != 1) {
      const std::string code = std::string("error code = ") + FSerror(looked) + " (" + std::to_string(looked) + ")";
      PRINT("%41s %s\r\n", code.c_str(), entry);
      if (fault == 0) fault = looked;
      ++listed;
      continue;
    }
    PRINT("%7u %3d %3d %3d %5d %6ld %8o ", st.st_ino, st.st_dev, st.st_uid, st.st_gid, st.st_nlink,
          static_cast<long>(st.st_size), st.st_mode);
    PRINT(isDirectory(st) ? "[%s]\r\n" : "%s\r\n", entry);
    ++listed;
  }
  fsCloseListing(dir);
  if (read != FS_ENOENT) return read;  // only its end ends a listing
  if (listed == 0) return -2;
  // The command fails with the first entry it could not show.
  if (fault != 0) return fault;
  t_statfs fs{};
  if (const int counted = FSstatfs((prefix + ".").c_str(), &fs); counted != 1) return counted;
  PRINT("BLOCK: %3u allocated, %3u free, %3u recoverable, %3u total\r\n", fs.fs_blocks - fs.fs_bfree, fs.fs_bfree,
        fs.fs_brecv, fs.fs_blocks);
  PRINT("INODE: %3u allocated, %3u free, %3u recoverable, %3u total\r\n", fs.fs_inodes - fs.fs_ifree, fs.fs_ifree,
        fs.fs_irecv, fs.fs_inodes);
  return 1;
}

int CmdDir::operator()(char* line) {
  char name[ROOM_249] = {};
  if (pathWord(line, name, sizeof name, 1) < 0) return 1;
  int r = fsDir(name);
  if (r < 0) PRINT_ERROR("Error dir command failed, error code = %s (%d)\r\n", FSerror(r), r);
  return 1;
}

}  // namespace fsshell
