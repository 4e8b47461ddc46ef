// The file shell: dispatch, help, the line editor and history, and its
// commands on a scratch directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "RamBlkDev.h"
#include "ShellWorld.h"
#include "nodefs/NodeShell.h"
#include "platform/common/owned_mem.h"
#include "platform/fshost/fs_host.h"
#include "platform/fshost/fs_target.h"

namespace {

using shelltest::Line;
using shelltest::ShellWorld;

const char* const notFound = "Command not found. Type 'help' to see supported commands.\r\n";

class Shell : public ShellWorld {};

TEST_F(Shell, HelpListsTheTableInSixRows) {
  std::string out = run("help");
  EXPECT_EQ(0u, out.find("\r\nBuilt-in shell commands :\r\n"
                         "           cd       chroot    cleandisk         copy          dev\r\n"));
  EXPECT_NE(std::string::npos, out.find("      unmount       upload      version\r\n"));
  EXPECT_EQ(8, std::count(out.begin(), out.end(), '\n'));
  EXPECT_EQ("Short commands enabled\r\n", run("short"));
  out = run("help");
  EXPECT_NE(std::string::npos,
            out.find("\r\ncd           chroot       cleandisk    cp           dev          \r\n"));
}

TEST_F(Shell, ShortNamesOnlyWhileEnabled) {
  EXPECT_EQ(notFound, run("ls"));
  EXPECT_EQ(notFound, run("long"));
  run("short");
  EXPECT_EQ("Short commands disabled\r\n", run("long"));
  EXPECT_EQ(notFound, run("ls"));
}

TEST_F(Shell, HelpTopicsAndLongWords) {
  EXPECT_EQ("Error -  invalid option\r\n", run("help cp"));
  EXPECT_EQ("No help available for this topic\r\n", run("help dir"));
  EXPECT_EQ("Error -  too many parameters\r\n", run("help dir cd"));
  EXPECT_EQ("File Name too long\r\n", run(std::string(120, 'x')));
  EXPECT_EQ(notFound, run(std::string(119, 'x')));
}

TEST_F(Shell, MoveRefusesTheSameNameAndReplaces) {
  EXPECT_EQ("Error - move a a failed, error code = Files are the same (-78)\r\n", run("move a a"));
  writeFile(path("a"), "AAA");
  writeFile(path("b"), "bbbbbb");
  EXPECT_EQ("", run("move a b"));
  EXPECT_EQ("AAA", readFile(path("b")));
  EXPECT_FALSE(exists(path("a")));
  EXPECT_EQ("Error - no input file name specified\r\n", run("move"));
  EXPECT_EQ("Error - no output file name specified\r\n", run("move b"));
}

// The same file by device and inode, however it is spelt, a directory onto
// a file, a file onto a directory (the node's code for a name taken) and onto
// a file without its owner's write bit: refused, both names as they were. A
// link is moved and replaced itself.
TEST_F(Shell, MoveKeepsBothNamesWhenItFails) {
  std::filesystem::create_directories(path("d/e"));
  writeFile(path("f"), "precious");
  std::filesystem::create_symlink("f", path("l"));
  const struct {
    const char* line;
    const char* failure;
  } refused[] = {
      {"move f ./f", "Files are the same (-78)"}, {"move f /f", "Files are the same (-78)"},
      {"move f d/../f", "Files are the same (-78)"}, {"move l f", "Files are the same (-78)"},
      {"move f l", "Files are the same (-78)"},     {"move d f", "file system failure (-1)"},
      {"move f d/e", "file exists on create (-17)"}, {"move f ro", "access permission denied (-13)"},
  };
  writeFile(path("ro"), "read only");
  ::chmod(path("ro").c_str(), 0444);
  for (const auto& r : refused) {
    EXPECT_EQ(std::string("Error - ") + r.line + " failed, error code = " + r.failure + "\r\n", run(r.line));
    EXPECT_EQ("precious", readFile(path("f"))) << r.line;
    EXPECT_TRUE(std::filesystem::is_directory(path("d/e"))) << r.line;
    EXPECT_EQ("read only", readFile(path("ro"))) << r.line;
  }
  std::filesystem::create_symlink("nowhere", path("dl"));
  EXPECT_EQ("", run("move dl l"));
  EXPECT_EQ("nowhere", std::filesystem::read_symlink(path("l")).string());
  EXPECT_EQ("precious", readFile(path("f")));
}

TEST_F(Shell, CopyFilesAndTrees) {
  std::filesystem::create_directories(path("d1/sub"));
  writeFile(path("d1/f"), "one");
  writeFile(path("d1/sub/g"), std::string(5000, 'g'));
  EXPECT_EQ("Error - source is a directory\r\n", run("copy d1 d2"));
  EXPECT_EQ("", run("copy -r d1 d2"));
  EXPECT_EQ("one", readFile(path("d2/f")));
  EXPECT_EQ(std::string(5000, 'g'), readFile(path("d2/sub/g")));
  EXPECT_EQ("Error - copy -r d1 d1/x failed, error code = invalid argument (-22)\r\n", run("copy -r d1 d1/x"));
  EXPECT_FALSE(exists(path("d1/x")));
  std::filesystem::create_directory_symlink("d1", path("l1"));
  EXPECT_EQ("Error - copy -r d1 l1/x failed, error code = invalid argument (-22)\r\n", run("copy -r d1 l1/x"));
  EXPECT_FALSE(exists(path("d1/x")));
  EXPECT_EQ("", run("copy d1/f c"));
  EXPECT_EQ("one", readFile(path("c")));
  EXPECT_EQ("Error - cannot open source file\r\nnothing: No such file or directory\r\n", run("copy nothing c2"));
  EXPECT_EQ(0u, run("copy").find("description : With this command it is possible to copy\r\n"));
}

// The destination is the source by device and inode, however it is spelt:
// refused as move refuses it, the file left as it was.
TEST_F(Shell, CopyOntoItselfIsRefused) {
  std::filesystem::create_directories(path("d"));
  writeFile(path("f"), "precious");
  std::filesystem::create_symlink("f", path("lf"));
  ASSERT_EQ(0, ::link(path("f").c_str(), path("hard").c_str()));
  for (const char* line : {"copy f f", "copy f ./f", "copy f /f", "copy ./d/../f f", "copy f lf", "copy lf f",
                           "copy f hard"}) {
    EXPECT_EQ(std::string("Error - ") + line + " failed, error code = Files are the same (-78)\r\n", run(line));
    EXPECT_TRUE(fsshell::command_failed_g) << line;
    EXPECT_EQ("precious", readFile(path("f"))) << line;
  }
  EXPECT_EQ("", run("copy f d/f"));
  EXPECT_EQ("precious", readFile(path("d/f")));
  EXPECT_FALSE(fsshell::command_failed_g);
}

// A link of the source is named as not copied; one in the destination tree
// is never written through, as no directory is made through one.
TEST_F(Shell, CopyOfATreeNamesLinksAndNeverFollowsThem) {
  std::filesystem::create_directories(path("outside"));
  writeFile(path("outside/o"), "o");
  std::filesystem::create_directories(path("t"));
  writeFile(path("t/f"), "new");
  std::filesystem::create_directory_symlink(path("outside"), path("t/link"));
  EXPECT_EQ("Error - source is a link, not copied (copy t/link u/link)\r\n", run("copy -r t u"));
  EXPECT_TRUE(fsshell::command_failed_g);
  EXPECT_TRUE(std::filesystem::is_directory(path("u")));
  EXPECT_FALSE(exists(path("u/link")));
  std::filesystem::remove(path("t/link"));
  std::filesystem::remove(path("u/f"));
  std::filesystem::create_symlink("../outside/o", path("u/f"));
  EXPECT_EQ("Error - copy t/f u/f failed, error code = file exists on create (-17)\r\n", run("copy -r t u"));
  EXPECT_EQ("o", readFile(path("outside/o")));
  EXPECT_TRUE(std::filesystem::is_symlink(path("u/f")));
}

// A copy replaces its destination in one commit step: a destination it may
// not replace stays, a new file takes the source's permission bits, and a
// copy leaves no temporary behind.
TEST_F(Shell, CopyReplacesItsDestinationWhole) {
  writeFile(path("a"), "new bytes");
  ::chmod(path("a").c_str(), 0640);
  writeFile(path("ro"), "read only");
  ::chmod(path("ro").c_str(), 0444);
  EXPECT_EQ("Error - cannot create destination file\r\nro: Permission denied\r\n", run("copy a ro"));
  EXPECT_EQ("read only", readFile(path("ro")));
  EXPECT_EQ("", run("copy a fresh"));
  EXPECT_EQ("new bytes", readFile(path("fresh")));
  struct stat st {};
  ASSERT_EQ(0, ::stat(path("fresh").c_str(), &st));
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(0640u & ~mask, st.st_mode & 0777) << "a new file takes the source's permission bits";
  writeFile(path("old"), "old bytes");
  ::chmod(path("old").c_str(), 0600);
  EXPECT_EQ("", run("copy a old"));
  EXPECT_EQ("new bytes", readFile(path("old")));
  ASSERT_EQ(0, ::stat(path("old").c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777) << "the file replaced keeps its mode";
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"a", "fresh", "old", "ro"}), names);
}

// Every entry that could not be copied is named, the rest copied; a link
// where a directory of the copy goes is never followed.
TEST_F(Shell, CopyOfATreeNamesWhatItCouldNotCopy) {
  std::filesystem::create_directories(path("src/sub"));
  std::filesystem::create_directories(path("src/by"));
  writeFile(path("src/a"), "a");
  writeFile(path("src/ok"), "ok");
  writeFile(path("src/sub/b"), "b");
  writeFile(path("src/by/c"), "c");
  std::filesystem::create_directories(path("dst/a"));
  writeFile(path("dst/sub"), "file");
  std::filesystem::create_directory_symlink("../src", path("dst/by"));
  const std::string out = run("copy -r src dst");
  EXPECT_NE(std::string::npos, out.find("Error - copy src/a dst/a failed, error code = file exists on create (-17)\r\n"))
      << out;
  EXPECT_NE(std::string::npos,
            out.find("Error - copy -r src/sub dst/sub failed, error code = file exists on create (-17)\r\n"))
      << out;
  EXPECT_NE(std::string::npos,
            out.find("Error - copy -r src/by dst/by failed, error code = file exists on create (-17)\r\n"))
      << out;
  EXPECT_TRUE(fsshell::command_failed_g);
  EXPECT_EQ("ok", readFile(path("dst/ok")));
  EXPECT_EQ("file", readFile(path("dst/sub")));
  EXPECT_FALSE(exists(path("src/c")));
  // The directory the host would not make: its name and the host's reason follow the line.
  EXPECT_EQ("Error - copy -r src f/g failed, error code = file or directory not found (-2)\r\n"
            "f/g: No such file or directory\r\n",
            run("copy -r src f/g"));
}

// The host refuses the nth look at the paths that end so (a final '/'
// aside) with EIO, while fault is the host's look; looks counts them.
struct RefusedLook {
  static inline std::string ending;
  static inline int nth = 0;
  static inline int looks = 0;
  static int fault(const FsAt& at) {
    std::string path = at.path();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path.ends_with(ending) && ++looks == nth ? -EIO : 0;
  }
};

class ShellLooks : public ShellWorld {
 protected:
  // Lays out a scene in a directory emptied first: entries "K path[=text]"
  // separated by ';', K one of d (a directory), f (a file holding text), r
  // (the same without its owner's write bit) and l (a link of that text).
  void lay(const std::string& scene) {
    for (const auto& e : std::filesystem::directory_iterator(dir_)) std::filesystem::remove_all(e.path());
    std::istringstream entries(scene);
    for (std::string entry; std::getline(entries, entry, ';');) {
      const std::size_t is = entry.find('=');
      const std::string name = path(entry.substr(2, is == std::string::npos ? std::string::npos : is - 2));
      const std::string text = is == std::string::npos ? "" : entry.substr(is + 1);
      if (entry[0] == 'd') std::filesystem::create_directories(name);
      if (entry[0] == 'f' || entry[0] == 'r') writeFile(name, text);
      if (entry[0] == 'r') std::filesystem::permissions(name, std::filesystem::perms::owner_write,
                                                        std::filesystem::perm_options::remove);
      if (entry[0] == 'l') std::filesystem::create_symlink(text, name);
    }
  }

  // What stands in the directory, by path: each kind and a file's bytes or
  // a link's text.
  std::map<std::string, std::string> tree() const {
    std::map<std::string, std::string> kinds;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_)) {
      std::string& kind = kinds[e.path().lexically_relative(dir_).string()];
      if (e.is_symlink()) kind = "link " + std::filesystem::read_symlink(e.path()).string();
      else kind = e.is_directory() ? "directory" : "file " + readFile(e.path().string());
    }
    return kinds;
  }
};

// Whatever look at the name the host refuses, a command never takes it for
// "nothing there" or "not so" and goes on: it fails with the host's reason,
// what stands left as it was. A link's move onto a file its owner may not
// write, a tree's copy onto a link and onto a directory, the removal of a
// link (whether it leads to the root) and the listing of the root (whose
// ".." the root itself is).
TEST_F(ShellLooks, ARefusedLookFailsTheCommandWithTheHostsReason) {
  const struct {
    const char* scene;
    const char* line;
    const char* refused;  // the path whose looks are refused; "" the node root
  } rows[] = {
      {"f f=precious;r ro=read only", "move f ro", "ro"},
      {"d t;f t/f=new;d u;f o=old;l u/f=../o", "copy -r t u", "u/f"},
      {"d t/s;f t/s/g=g;d u/s", "copy -r t u", "u/s"},
      {"d d;l lr=d", "remove -r lr", "d"},
      {"f f=bytes", "dir", ""},
  };
  int (*const own)(const FsAt&) = fsHostLookFault;
  const std::string root = "/" + std::filesystem::path(dir_).filename().string();
  for (const auto& row : rows) {
    for (RefusedLook::nth = 1;; ++RefusedLook::nth) {
      SCOPED_TRACE(std::string(row.line) + ": look " + std::to_string(RefusedLook::nth) + " at /" + row.refused +
                   " refused");
      lay(row.scene);
      const auto before = tree();
      RefusedLook::ending = row.refused[0] ? root + "/" + row.refused : root;
      RefusedLook::looks = 0;
      fsHostLookFault = RefusedLook::fault;
      const std::string out = run(row.line);
      fsHostLookFault = own;
      if (RefusedLook::looks < RefusedLook::nth) break;
      EXPECT_NE(std::string::npos, out.find("error code = I/O error (-5)")) << out;
      EXPECT_TRUE(fsshell::command_failed_g);
      EXPECT_EQ(before, tree());
    }
    EXPECT_GT(RefusedLook::nth, 1) << row.line << ": no look at /" << row.refused << " came";
  }
}

// A ".." climbs from where the path so far leads, as the host takes it: with
// L a link to d/e, "L/../x" is d/x, also from a working directory entered
// through L; a ".." after what names nothing names nothing.
TEST_F(Shell, DotDotAfterALinkClimbsFromWhereTheLinkLeads) {
  std::filesystem::create_directories(path("d/e"));
  std::filesystem::create_directory_symlink("d/e", path("L"));
  const struct {
    const char* setup;
    const char* line;
    const char* output;
    const char* gone;
  } rows[] = {
      {"", "remove L/../x", "", "d/x"},
      {"", "remove L/e/../../x", "Error - remove L/e/../../x failed, error code = file or directory not found (-2)\r\n",
       nullptr},
      {"cd L", "remove ../x", "", "d/x"},
      {"cd L", "remove ../../x", "", "x"},
      {"", "remove nothing/../x", "Error - remove nothing/../x failed, error code = file or directory not found (-2)\r\n",
       nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    writeFile(path("x"), "top");
    writeFile(path("d/x"), "inner");
    run("cd /");
    if (row.setup[0]) run(row.setup);
    EXPECT_EQ(row.output, run(row.line));
    for (const char* name : {"x", "d/x"})
      EXPECT_EQ(row.gone != nullptr && std::string(row.gone) == name, !exists(path(name))) << name;
  }
  run("cd /");
  writeFile(path("a"), "a bytes");
  EXPECT_EQ("", run("copy a L/../x"));
  EXPECT_EQ("a bytes", readFile(path("d/x")));
  EXPECT_EQ("top", readFile(path("x")));
}

// Links in the tree, dangling or not, go themselves; what they lead to stays.
TEST_F(Shell, RecursiveRemoveTakesLinksThemselves) {
  std::filesystem::create_directories(path("outside"));
  writeFile(path("outside/o"), "o");
  std::filesystem::create_directories(path("t/s"));
  writeFile(path("t/s/f"), "f");
  std::filesystem::create_directory_symlink(path("outside"), path("t/link"));
  std::filesystem::create_symlink("nowhere", path("t/s/dangling"));
  std::filesystem::create_directory_symlink("../outside", path("t/in"));
  EXPECT_EQ("", run("remove -r t"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path("t"))));
  EXPECT_EQ("o", readFile(path("outside/o")));
  std::filesystem::create_symlink("nowhere", path("dangling"));
  EXPECT_EQ("", run("remove -r dangling"));
  EXPECT_FALSE(std::filesystem::is_symlink(path("dangling")));
  EXPECT_EQ("Error - no file or directory name specified\r\n", run("remove -r"));
}

// The root, the directories that hold the working directory and a link
// that leads out are refused before anything goes; a link inside goes itself.
TEST_F(Shell, RecursiveRemoveRefusesWhatItMustNotRemove) {
  std::filesystem::create_directories(path("d/e"));
  writeFile(path("d/e/f"), "f");
  std::filesystem::create_directory_symlink("../..", path("d/esc"));  // above the root
  std::filesystem::create_directory_symlink("e", path("d/in"));
  run("cd d");
  const struct {
    const char* line;
    const char* failure;
  } refused[] = {
      {"remove -r /", "Error - remove / failed, error code = invalid argument (-22)\r\n"},
      {"remove -r .", "Error - remove . failed, error code = invalid argument (-22)\r\n"},
      {"remove -r ..", "Error - remove .. failed, error code = invalid argument (-22)\r\n"},
      {"remove -r /d", "Error - remove /d failed, error code = invalid argument (-22)\r\n"},
      {"remove -r esc", "Error - remove esc failed, error code = file or directory not found (-2)\r\n"},
  };
  for (const auto& r : refused) {
    EXPECT_EQ(r.failure, run(r.line));
    EXPECT_TRUE(fsshell::command_failed_g) << r.line;
  }
  EXPECT_EQ("f", readFile(path("d/e/f")));
  EXPECT_TRUE(std::filesystem::is_symlink(path("d/esc")));
  EXPECT_EQ("", run("remove -r in"));
  EXPECT_FALSE(std::filesystem::is_symlink(path("d/in")));
  EXPECT_EQ("f", readFile(path("d/e/f")));
}

// The working directory is judged by the directory it is, however a path
// reaches it: through a link to a directory above it as by its own name.
TEST_F(Shell, RecursiveRemoveKnowsTheWorkingDirectoryThroughALink) {
  std::filesystem::create_directories(path("d/e"));
  writeFile(path("d/e/f"), "f");
  std::filesystem::create_directory_symlink("d", path("L"));
  run("cd d/e");
  for (const char* name : {"/L/e", "/L/e/.", "../../L/e", "/L/../L/e"}) {
    EXPECT_EQ(std::string("Error - remove ") + name + " failed, error code = invalid argument (-22)\r\n",
              run(std::string("remove -r ") + name));
  }
  EXPECT_EQ("f", readFile(path("d/e/f")));
  EXPECT_EQ("", run("remove -r /L"));
  EXPECT_FALSE(std::filesystem::is_symlink(path("L")));
  EXPECT_EQ("f", readFile(path("d/e/f")));
}

TEST_F(Shell, LoadOfNothingIsAFailure) {
  EXPECT_EQ(notFound, run("load x"));
  EXPECT_TRUE(fsshell::command_failed_g);
}

TEST_F(Shell, UsageAndMissingWords) {
  EXPECT_EQ("usage : fscheck [-r | -d | -v]\r\n", run("fscheck -x"));
  EXPECT_EQ("File System Check OK\r\n", run("fscheck -v"));
  EXPECT_EQ("Error - number of sectors not specified\r\n", run("protect on 32"));
  EXPECT_EQ("Error - start sector missing\r\n", run("protect -v"));
  EXPECT_EQ("Error - on|off not specified\r\n", run("protect xyz"));
  EXPECT_EQ("", run("protect -v 10 100"));
  EXPECT_EQ("Error - no device specified\r\n", run("dev"));
  EXPECT_EQ("Error - device does not exist\r\n", run("dev /dev/none"));
  EXPECT_EQ("usage : cd <directoryPath>\r\n", run("cd"));
  EXPECT_EQ("Error - no new filename specified\r\n", run("link a"));
  EXPECT_EQ("Error - no mount point specified\r\n", run("mount a"));
  EXPECT_EQ(0u, run("unmount").find("description : unmounts a currently mounted file system,\r\n"));
  EXPECT_EQ("Error - no file name specified\r\n", run("dump"));
  EXPECT_EQ("Error -  file does not exist\r\nnothing: No such file or directory\r\n", run("dump nothing"));
}

TEST_F(Shell, DevHandsItsWordsToTheDevice) {
  nodefstest::NodeFsWorld world;
  nodefstest::RamBlkDev ram0("/dev/ram0", 1024, 64, 16);
  std::string line = "dev\t/dev/ram0  a b";
  Line::output.clear();
  fsshell::h_command(line.data(), nullptr, 0);
  EXPECT_EQ("", Line::output);
  ASSERT_EQ(1u, ram0.commands_m.size());
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), ram0.commands_m[0]);
  EXPECT_EQ("dev /dev/ram0  a b", line);
}

TEST_F(Shell, EchoChrootVersionPwd) {
  EXPECT_EQ("hello\r\n", run("echo hello"));
  EXPECT_EQ("\r\n", run("echo"));
  EXPECT_EQ("Error - chroot x failed, error code = file system failure (-1)\r\n", run("chroot x"));
  std::string out = run("version");
  EXPECT_EQ(0u, out.find("HOST SIMULATION\r\n"));
  const char* keys[] = {"date=", "time=", "bldnum=", "repo=", "ws=", "sw=", "tools="};
  std::size_t at = out.find("\r\n") + 2;
  for (const char* key : keys) {
    EXPECT_EQ(at, out.find(key, at)) << key;
    at = out.find("\r\n", at) + 2;
  }
  EXPECT_EQ(out.size(), at);
  run("mkdir d");
  run("cd d");
  EXPECT_EQ("/d/\r\n", run("pwd"));
}

TEST_F(Shell, PathsOverTheLimitAreRefused) {
  std::string name(250, 'n');
  EXPECT_EQ("File Name too long\r\n", run("remove " + name));
  EXPECT_FALSE(exists(path(name)));
  EXPECT_EQ("File Name too long\r\n", run("link " + std::string(128, 'a') + " b"));
  EXPECT_EQ("File Name too long\r\n", run("copy a " + std::string(1024, 'b')));
  EXPECT_EQ("File Name too long\r\n", run("cd " + name));
}

TEST_F(Shell, DirListsAndFailsOnAnEmptyListing) {
  writeFile(path("f1"), "12345");
  std::filesystem::create_directories(path("sub"));
  std::string out = run("dir");
  EXPECT_EQ(0u, out.find("  Inode dev uid gid  link   size    mode\r\n"));
  std::size_t dot = out.find("[.]\r\n");
  // The root's "..": the root itself, as the node's root is its own parent.
  std::size_t dotdot = out.find("[..]\r\n");
  std::size_t f1 = out.find("f1\r\n");
  std::size_t sub = out.find("[sub]\r\n");
  EXPECT_LT(dot, dotdot);
  EXPECT_LT(dotdot, f1);
  EXPECT_LT(f1, sub);
  EXPECT_NE(std::string::npos, out.find("BLOCK: "));
  EXPECT_NE(std::string::npos, out.find("INODE: "));

  static void (*realCall)(int, t_args*) = nullptr;
  realCall = fsAccess_table->call;
  fsAccess_table->call = [](int opcode, t_args* args) {
    if (opcode == FS_OP_READDIR) {
      args->rc = -2;
    } else if (opcode == FS_OP_OPENDIR) {
      args->fd = 0;
      args->rc = 1;
    } else {
      realCall(opcode, args);
    }
  };
  out = run("dir");
  fsAccess_table->call = realCall;
  EXPECT_EQ("  Inode dev uid gid  link   size    mode\r\n"
            "Error dir command failed, error code = file or directory not found (-2)\r\n",
            out);
}

TEST_F(Shell, Ram2FileTakesOnlyOwnedMemory) {
  EXPECT_EQ("Error - ram2file f 10 100 failed, error code = invalid argument (-22)\r\n", run("ram2file f 10 100"));
  EXPECT_FALSE(exists(path("f")));
  static char block[2048];
  ASSERT_TRUE(owned_mem_add(block, sizeof block, OWNED_ALLOCATOR));
  for (std::size_t i = 0; i < sizeof block; ++i) block[i] = static_cast<char>(i * 7);
  char line[80];
  std::snprintf(line, sizeof line, "ram2file f %lx 400", reinterpret_cast<unsigned long>(block));
  EXPECT_EQ("written 1024, filesize 1024\n\r", run(line));
  EXPECT_EQ(std::string(block, 1024), readFile(path("f")));
  std::snprintf(line, sizeof line, "ram2file g %lx 801", reinterpret_cast<unsigned long>(block));
  EXPECT_NE(std::string::npos, run(line).find("(-22)"));
  owned_mem_remove(block);
}

// A FIFO where a command would write a file is refused at once and left as
// it was: nothing goes into it, even with a reader at its other end (without
// one the open would wait for ever).
TEST_F(Shell, WritingCommandsRefuseAFifoTarget) {
  writeFile(path("a"), "bytes");
  std::filesystem::create_directories(path("src"));
  std::filesystem::create_directories(path("dst"));
  writeFile(path("src/p"), "tree bytes");
  static char block[64] = "memory bytes";
  ASSERT_TRUE(owned_mem_add(block, sizeof block, OWNED_ALLOCATOR));
  char ram2file[80];
  std::snprintf(ram2file, sizeof ram2file, "ram2file p %lx 10", reinterpret_cast<unsigned long>(block));
  struct Row {
    std::string line;
    std::string fifo;
    std::string output;
    bool failed;
  };
  const Row rows[] = {
      {"dump > p", "p", "Error -  p cannot be created\r\np: not a regular file\r\n", true},
      {"copy a p", "p", "Error - cannot create destination file\r\np: not a regular file\r\n", true},
      {"copy -r src dst", "dst/p", "Error - copy src/p dst/p failed, error code = file exists on create (-17)\r\n", true},
      {ram2file, "p", "p: not a regular file\r\n", true},  // the node prints nothing: the reason alone
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    ASSERT_EQ(0, ::mkfifo(path(row.fifo).c_str(), 0666));
    const int reader = ::open(path(row.fifo).c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_LE(0, reader);
    EXPECT_EQ(row.output, run(row.line));
    EXPECT_EQ(row.failed, fsshell::command_failed_g);
    char got = 0;
    EXPECT_GE(0, ::read(reader, &got, 1)) << "written into the FIFO";
    ::close(reader);
    EXPECT_TRUE(std::filesystem::is_fifo(path(row.fifo)));
    std::filesystem::remove(path(row.fifo));
  }
  owned_mem_remove(block);
}

// ---- The line editor ----

TEST_F(Shell, EditingEchoesAndSendsTheLine) {
  std::string out = type("echo ab\bc\r", true);
  EXPECT_EQ("\r\n>echo ab\b \bc\r\nac\r\n>", out);
  EXPECT_STREQ("echo ac", fsshell::history_ptr->command);
}

TEST_F(Shell, CtrlPBringsBackThePreviousLine) {
  writeFile(path("a"), "x");
  type("copy a b\rco\x10\r", false);
  EXPECT_STREQ("copy a b", fsshell::history_ptr->command);
  EXPECT_EQ(2, fsshell::nr_history_entries);
}

TEST_F(Shell, ArrowUpRecallsOlderLines) {
  type("echo 1\recho 2\rabc\x1b[A\r", false);
  EXPECT_STREQ("echo 2", fsshell::history_ptr->command);
  EXPECT_EQ(3, fsshell::nr_history_entries);
  type("abc\x1b[AA\r", false);
  EXPECT_STREQ("echo 2", fsshell::history_ptr->command);
  EXPECT_STREQ("echo 2", fsshell::history_ptr->previous->command);
  type("x\x1b[AAB\r", false);
  EXPECT_STREQ("echo 2", fsshell::history_ptr->command);
}

TEST_F(Shell, HistoryKeeps25Lines) {
  std::string keys;
  for (int i = 0; i < 26; ++i) keys += "echo " + std::to_string(i) + "\r";
  type(keys, false);
  EXPECT_EQ(25, fsshell::nr_history_entries);
  EXPECT_STREQ("echo 1", fsshell::oldest_ptr->command);
  EXPECT_STREQ("echo 25", fsshell::history_ptr->command);
}

TEST_F(Shell, LinesHoldAt248Characters) {
  const std::string fits = "echo " + std::string(243, 'z');
  EXPECT_EQ("\r\n" + std::string(243, 'z') + "\r\n", type(fits + "\r", false));
  EXPECT_EQ(fits, fsshell::history_ptr->command);
}

// A line longer than the editor keeps is refused whole, never run cut short:
// what was kept would name another file. The echo stays as it was.
TEST_F(Shell, ALongerLineIsRefusedWholeAndNotRemembered) {
  writeFile(path("f"), "precious");
  writeFile(path(std::string(241, 'b')), "other");
  const std::string kept = "copy f " + std::string(241, 'b');
  EXPECT_EQ("\r\n>" + kept + "\r\nError - line too long, at most 248 characters\r\n>",
            type(kept + std::string(59, 'b') + "\r", true));
  EXPECT_EQ("other", readFile(path(std::string(241, 'b'))));
  EXPECT_EQ(nullptr, fsshell::history_ptr);
  type("mkdir " + std::string(1000, 'd') + "\r", false);
  EXPECT_FALSE(exists(path(std::string(242, 'd'))));
  EXPECT_TRUE(fsshell::command_failed_g);
}

// A line given whole goes through the editor as a typed one: TAB and NUL
// are dropped alike, a line end ends it, and one that does not fit is refused.
TEST_F(Shell, AGivenLineIsTakenAsTyped) {
  for (const char* name : {"a", "b", "ab", "c"}) writeFile(path(name), name);
  type(std::string("remove a\tb\r", 11), false);
  EXPECT_FALSE(exists(path("ab")));
  writeFile(path("ab"), "ab");
  type(std::string("remove a\0b\r", 11), false);
  EXPECT_FALSE(exists(path("ab")));
  writeFile(path("ab"), "ab");
  Line::output.clear();
  EXPECT_EQ(1, fsshell::h_given_line("remove a\tb", nullptr, 0));
  EXPECT_FALSE(exists(path("ab")));
  EXPECT_EQ("a", readFile(path("a")));
  EXPECT_EQ("b", readFile(path("b")));
  fsshell::h_given_line("remove c\nremove a", nullptr, 0);
  EXPECT_FALSE(exists(path("c")));
  EXPECT_TRUE(exists(path("a")));
  Line::output.clear();
  fsshell::h_given_line(("remove " + std::string(242, 'a')).c_str(), nullptr, 0);
  EXPECT_EQ("Error - line too long, at most 248 characters\r\n", Line::output);
  EXPECT_TRUE(fsshell::command_failed_g);
}

TEST_F(Shell, DumpTypesIntoAFile) {
  type("dump > f\rab\bc\r\x04", false);
  EXPECT_EQ("ac\r\n", readFile(path("f")));
  writeFile(path("g"), std::string(300, 'q'));
  EXPECT_EQ(std::string(300, 'q') + "\r\n", run("dump g"));
}

TEST_F(Shell, ScriptsRunNested) {
  writeFile(path("s"), "mkdir from_script\necho in script\n");
  EXPECT_EQ("\r\nin script\r\n", run("shell s"));
  EXPECT_TRUE(std::filesystem::is_directory(path("from_script")));
  EXPECT_EQ("Error -  file does not exist\r\n", run("shell none"));
  EXPECT_EQ("Error - no file name specified\r\n", run("shell"));
}

TEST_F(Shell, ExternalHandlerAndSetport) {
  std::string line = "setport 9600";
  Line::output.clear();
  EXPECT_EQ(1, fsshell::basic_ext_commands(line.data(), 0));
  EXPECT_EQ("Baud rate set to 9600, change terminal settings\r\n", Line::output);
  line = "setport 300";
  Line::output.clear();
  fsshell::basic_ext_commands(line.data(), 0);
  EXPECT_EQ(0u, Line::output.find("Invalid baud rate 300,  [1200,"));
  line = "other";
  EXPECT_EQ(0, fsshell::basic_ext_commands(line.data(), 0));
  line = "help";
  Line::output.clear();
  fsshell::cmd_help(line.data(), fsshell::basic_ext_commands, 0);
  EXPECT_NE(std::string::npos, Line::output.find("Following external commands are available :\r\nsetport exit\r\n"));
}

TEST_F(Shell, ExitEndsTheProcessWithStatusZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string line = "exit";
  EXPECT_EXIT(fsshell::basic_ext_commands(line.data(), 0), ::testing::ExitedWithCode(0), "");
}

TEST_F(Shell, GetSubstringSplitsAtNonPrintables) {
  char word[4];
  EXPECT_EQ(1, fsshell::get_substring("a\tbcdef\x7fg", word, sizeof word, 1));
  EXPECT_STREQ("bcd", word);
  EXPECT_EQ(1, fsshell::get_substring("a\tbcdef\x7fg", word, sizeof word, 2));
  EXPECT_STREQ("g", word);
  EXPECT_EQ(0, fsshell::get_substring("a b", word, sizeof word, 2));
  EXPECT_EQ(0, fsshell::get_substring(nullptr, word, sizeof word, 0));
}

}  // namespace
