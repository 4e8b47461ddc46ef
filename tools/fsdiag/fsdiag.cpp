// Test program: one file-system diagnostic of the "fs_0" set inside the node.
//   fsdiag [-kib N] [-checks K] DIR WORD
// The platform starts as the tool's does (executive, XAPI, memory, file
// layer); in the root task DIR becomes the working directory and the node
// root, the "fs_0" set is registered and WORD runs through it. Extra words:
// "help" (the set's help), "random1" (one cycle of the random-operation
// test), "cache" (the cache check). Exits 0 when the word returns.
//   -kib N     the file system holds N KiB: statfs answers N blocks of 1024
//              bytes less the KiB of the files under DIR; a write past N KiB
//              answers -28
//   -checks K  the consistency check fails (-1) from its (K+1)th call on
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "migrator/MigrStart.h"
#include "nodefs/FsDiag.h"
#include "platform/common/dbg_output.h"
#include "platform/common/run_key.h"
#include "platform/fsapi/fs_host.h"

namespace {

long kib_g = -1;
long checks_g = -1;
long checksSeen_g = 0;
std::string dir_g;
std::string word_g;
std::string zone_g;
void (*realCall_g)(int, t_args*) = nullptr;

[[noreturn]] void usage() {
  std::fprintf(stderr, "usage: fsdiag [-kib N] [-checks K] DIR WORD\n");
  std::exit(2);
}

// Bytes and whole KiB of the regular files below path; links not followed.
void usedBelow(const std::string& path, unsigned long long& bytes, unsigned long long& kib) {
  DIR* d = ::opendir(path.c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    std::string child = path + "/" + e->d_name;
    struct stat st;
    if (::lstat(child.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      usedBelow(child, bytes, kib);
    } else if (S_ISREG(st.st_mode)) {
      bytes += static_cast<unsigned long long>(st.st_size);
      kib += (static_cast<unsigned long long>(st.st_size) + 1023) / 1024;
    }
  }
  ::closedir(d);
}

void limitedCall(int opcode, t_args* args) {
  unsigned long long bytes = 0;
  unsigned long long kib = 0;
  if (opcode == FS_OP_CHECK && checks_g >= 0 && ++checksSeen_g > checks_g) {
    args->rc = -1;
    return;
  }
  if (kib_g >= 0 && opcode == FS_OP_WRITE && args->fd != STDOUT && args->nbytes > 0) {
    usedBelow(dir_g, bytes, kib);
    if (bytes + static_cast<unsigned long long>(args->nbytes) > static_cast<unsigned long long>(kib_g) * 1024) {
      args->rc = -28;
      return;
    }
  }
  realCall_g(opcode, args);
  if (kib_g >= 0 && (opcode == FS_OP_STATFS || opcode == FS_OP_FSTATFS) && args->rc == 1 && args->statfsBuf) {
    usedBelow(dir_g, bytes, kib);
    t_statfs& st = *args->statfsBuf;
    st.fs_bsize = 1024;
    st.fs_blocks = static_cast<std::uint16_t>(kib_g);
    st.fs_bfree = static_cast<std::uint16_t>(kib >= static_cast<unsigned long long>(kib_g) ? 0 : kib_g - kib);
    st.fs_brecv = 0;
  }
}

void runWord() {
  char line[256];
  std::snprintf(line, sizeof line, "%s", word_g.c_str());
  int index = 1;
  if (word_g == "help")
    disktests_trb_help();
  else if (word_g == "random1")
    fs_random_func();
  else if (word_g == "cache")
    FScache_test();
  else
    disktests_trb(line, &index, line);
}

}  // namespace

void root() {
  if (MigrRootStart() != 0) {
    std::fprintf(stderr, "fsdiag: the root task's start-up failed\n");
    std::exit(3);
  }
  dbg_set_vprintf(nullptr);
  if (::chdir(dir_g.c_str()) != 0) {
    std::perror(dir_g.c_str());
    std::exit(2);
  }
  fsSetNodeRoot(dir_g.c_str());
  realCall_g = fsAccess_table->call;
  fsAccess_table->call = limitedCall;
  fs_test_init();
  runWord();
  std::fflush(stdout);
  ::unlink(zone_g.c_str());
  std::_Exit(0);
}

int main(int argc, char** argv) {
  int at = 1;
  for (; at + 1 < argc && argv[at][0] == '-'; at += 2) {
    char* end = nullptr;
    long value = std::strtol(argv[at + 1], &end, 10);
    if (*end || value < 0) usage();
    if (std::strcmp(argv[at], "-kib") == 0 && value <= 65535)
      kib_g = value;
    else if (std::strcmp(argv[at], "-checks") == 0)
      checks_g = value;
    else
      usage();
  }
  if (at + 2 != argc) usage();
  char resolved[PATH_MAX];
  if (!::realpath(argv[at], resolved)) {
    std::perror(argv[at]);
    return 2;
  }
  dir_g = resolved;
  word_g = argv[at + 1];
  char here[PATH_MAX];
  if (!::getcwd(here, sizeof here)) return 2;
  zone_g = std::string(here) + "/" + prozone_file_name();
  MigrStartNode(argc, argv);
}
