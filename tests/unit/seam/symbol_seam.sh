#!/usr/bin/env bash
# Keeps the host seam and the gate true on what the compiler produced, as a
# C library checks its imports against a list: every object the build made
# from a source of src/, tools/, tests/support/, tests/fuzz/ or bench/ is
# read for the symbols it imports (nm -u, demangled), and an import of a host
# call fails unless host_places.list allows it for that place (a path prefix
# of the object's source). So a call is found however it is spelt: a macro,
# a template, argument-dependent lookup, a pointer to the function. Three
# kinds of call, each allowed only where the list says:
#   host    any call of the host: files, directories, memory, processes,
#           signals, terminals, the environment, the generators, time, the
#           end of the process, and the C++ library's files, threads, locks
#           and clocks (outside the platform layer no object calls the host);
#   opens   an open by path, whose flags the symbol does not show (gate_seam.sh
#           reads them in the source);
#   writes  a call that makes, changes or removes a name by path, runs a
#           program or a command, makes a raw system call or forks, and the
#           C++ library's writing file streams and std::filesystem changes
#           (only the gate and the places listed write by path).
# Prints one line per import found ("source: imports NAME: what") and one
# per line of the list whose place imports none of its kind any more or no
# longer exists, and fails when it prints any.
#
#   symbol_seam.sh BUILD [ROOT [LIST]]  the check of the build in BUILD
#                                       (a Ninja build tree) of the project at ROOT
#   symbol_seam.sh --self CXX           the check proven on objects CXX compiles
set -euo pipefail
. "$(dirname "$0")/../../e2e/on_exit_lib.sh"
here=$(cd "$(dirname "$0")" && pwd)

checker=$(cat <<'PERL'
use strict;
use warnings;
my ($list, $root) = splice @ARGV, 0, 2;
# The host's calls by kind. "writes" and "opens" are host calls too.
my (%kind, %what);
sub calls { my ($k, $w) = splice @_, 0, 2; for (@_) { $kind{$_} = $k; $what{$_} = $w; } }
my $changes = "changes a name by path";
calls("writes", $changes, qw(unlink unlinkat rename renameat renameat2 link linkat symlink symlinkat mkdir mkdirat
                             rmdir mknod mknodat mkfifo mkfifoat remove truncate truncate64 creat creat64 mkstemp
                             mkstemp64 mkostemp mkostemp64 mkstemps mkstemps64 mkostemps mkostemps64 mkdtemp tempnam
                             tmpnam tmpfile tmpfile64));
calls("writes", "changes a name's metadata by path", qw(chmod lchmod fchmodat chown lchown fchownat utime utimes lutimes
                                                         futimesat utimensat setxattr lsetxattr removexattr lremovexattr));
calls("writes", "opens by path, its flags unseen even in the source", qw(openat2));
calls("writes", "may do anything", qw(syscall system popen execl execle execlp execv execve execvp execvpe execveat
                                      fexecve posix_spawn posix_spawnp fork vfork clone));
calls("opens", "opens by path, its flags unseen", qw(open open64 openat openat64 fopen fopen64 freopen freopen64));
my $host = "calls the host";
# Files and directories.
calls("host", $host, qw(close_range pread64 pwrite64 preadv preadv2 preadv64 pwritev pwritev2 pwritev64 lseek64
                        posix_fallocate posix_fallocate64 fallocate fallocate64 posix_fadvise posix_fadvise64 sendfile
                        sendfile64 copy_file_range fstatat fstatat64 statx faccessat readlinkat getcwd fdopendir
                        readdir_r readdir64_r scandir scandir64 fdopen sync close dup pipe fsync fdatasync syncfs
                        umask chdir fchdir opendir readdir readdir64 closedir rewinddir dirfd fileno pclose dup2 pipe2
                        flock ftruncate ftruncate64 stat stat64 lstat lstat64 fstat fstat64 statvfs statvfs64 fstatvfs
                        fstatvfs64 statfs statfs64 fstatfs fstatfs64 access fchmod fchown futimens fsetxattr realpath
                        read write readv writev lseek dup3 lockf readlink pread pwrite fcntl ioctl));
# Memory.
calls("host", $host, qw(mmap mmap64 munmap mremap mprotect madvise msync mlock munlock posix_memalign sbrk brk
                        memfd_create shm_open shm_unlink));
# Processes, signals, terminals, the environment.
calls("host", $host, qw(waitpid waitid sigaction sigprocmask sigsuspend sigwait sigaltstack setitimer getitimer
                        timer_create timer_settime timer_delete getpid getppid gettid getuid geteuid getgid getegid
                        setuid seteuid setresuid setgid setresgid setsid setpgid prctl getrlimit getrlimit64 setrlimit
                        setrlimit64 getpagesize gethostid gethostname secure_getenv tcgetattr tcsetattr cfmakeraw
                        cfsetispeed cfsetospeed tcflush tcdrain posix_openpt grantpt unlockpt ptsname openpty ppoll
                        pselect epoll_create epoll_create1 epoll_ctl epoll_wait eventfd signalfd timerfd_create
                        timerfd_settime inotify_init inotify_init1 inotify_add_watch getcontext setcontext makecontext
                        swapcontext dlopen dlsym pause clearenv wait raise alarm sysconf sysinfo uname getenv unsetenv
                        putenv isatty ttyname kill signal setenv poll select));
# The generators.
calls("host", $host, qw(random srandom getrandom getentropy rand srand));
# Time.
calls("host", $host, qw(clock_gettime clock_settime gettimeofday nanosleep clock_nanosleep localtime_r gmtime_r timegm
                        sched_yield clock time sleep usleep ctime localtime gmtime mktime strftime));
# The end of the process.
calls("host", $host, qw(abort exit _exit _Exit quick_exit atexit at_quick_exit));
# The C++ library, by its demangled names: what writes first.
my @library = (
  [qr{^std::(?:experimental::)?filesystem::(?:\w+::)*(?:remove|remove_all|rename|create_directory|create_directories|create_symlink|create_directory_symlink|create_hard_link|copy|copy_file|copy_symlink|resize_file|permissions)\(},
   "writes", $changes],
  [qr{^std::(?:experimental::)?filesystem::(?:\w+::)*last_write_time\(.*std::chrono::time_point}, "writes", $changes],
  [qr{\bstd::basic_o?fstream<}, "writes", "writes a file by path"],
  [qr{^std::basic_filebuf<.*>::open\(}, "opens", "opens by path, its mode unseen"],
  [qr{^std::(?:experimental::)?filesystem::|\bstd::(?:basic_ifstream|basic_filebuf|__basic_file)<|^std::(?:thread|this_thread)::
      |^std::chrono::(?:_V2::)?\w+_clock::now|^std::(?:_V2::)?condition_variable|^std::__future_base|^std::random_device::}x,
   "host", $host],
);
# The host's checked and older entry points answer for the call they stand for.
sub plain {
  my ($name) = @_;
  $name =~ s/^__(\w+?)(?:_chk|_2)$/$1/;
  $name =~ s/^__([fl]?)xstat(at)?(64)?$/$1stat$2$3/;
  $name =~ s/^__xmknod(at)?$/mknod$1/;
  return $name;
}
# What an import is: [kind, what, name shown], or nothing.
sub classify {
  my ($symbol) = @_;
  my $name = plain($symbol);
  return [$kind{$name}, $what{$name}, $name] if $kind{$name};
  for my $l (@library) {
    (my $shown = $symbol) =~ s/\(.*//;
    return [$l->[1], $l->[2], $shown] if $symbol =~ $l->[0];
  }
  return;
}
# Which kinds of line allow a kind of call.
my %allowedBy = (host => ["host"], opens => ["host", "opens|writes"], writes => ["host", "writes"]);

my @lines;
open(my $fh, "<", $list) or die "$list: $!";
while (<$fh>) {
  next if /^\s*(?:#|$)/;
  my ($kind, $optional, $place) = /^(host|opens|writes)(\??)\s+(\S+)\s+\S/ or die "$list:$.: not KIND PLACE WHY\n";
  push @lines, {kind => $kind, optional => $optional, place => $place, at => $., used => 0, built => 0};
}
close $fh;

# Objects and their sources, "object<TAB>source" a line on STDIN, then nm's
# "object: U symbol" lines.
my (%source, %found);
while (<STDIN>) {
  chomp;
  if (/^(.+)\t(.+)$/) { $source{$1} = $2; next; }
  my ($object, $symbol) = /^(.+?):\s+[Uw]\s+(.+)$/ or next;
  my $hit = classify($symbol) or next;
  my $src = $source{$object} // die "nm named $object, which no source made\n";
  my ($kind, $what, $name) = @$hit;
  my @places = grep { index($src, $_->{place}) == 0 } @lines;
  $_->{used} ||= $_->{kind} eq "host" || $_->{kind} eq $kind || $_->{kind} eq "writes" && $kind eq "opens" for @places;
  for my $need (@{$allowedBy{$kind}}) {
    next if grep { $_->{kind} =~ /^(?:$need)$/ } @places;
    $found{"$src: imports $name: $what"} = 1;
    last;
  }
}
my $bad = 0;
print "$_\n" for sort keys %found;
$bad = 1 if %found;
for my $l (@lines) {
  my $built = grep { index($_, $l->{place}) == 0 } values %source;
  my $why = !-e "$root/$l->{place}" ? "no such place"
          : $built && !$l->{used} && !$l->{optional} ? "imports no call of its kind any more" : next;
  print "$list:$l->{at}: $l->{kind} $l->{place}: $why\n";
  $bad = 1;
}
exit $bad;
PERL
)

# The folders whose objects go into the programs and libraries of the build.
scanned="src tools tests/support tests/fuzz bench"

# Prints "object<TAB>source" for each object BUILD's build.ninja makes from a
# source of the scanned folders of ROOT, the source relative to ROOT; fails
# when one of them is missing (the check runs after the build).
objects() {  # BUILD ROOT
  local build=$1 root=$2 folders
  [ -f "$build/build.ninja" ] || { echo "$build: no Ninja build tree" >&2; return 2; }
  folders=$(printf '%s/|' $scanned)
  ROOT=$root FOLDERS=${folders%|} perl -ne 'print "$1\t$2\n" if m{^build (\S+\.o): \S*_COMPILER\S* \Q$ENV{ROOT}\E/((?:$ENV{FOLDERS})\S+)}' \
    "$build/build.ninja" |
  while IFS=$'\t' read -r object src; do
    [ -f "$build/$object" ] || { echo "$build/$object: not built; build before the check" >&2; return 2; }
    printf '%s\t%s\n' "$object" "$src"
  done
}

check() {  # BUILD ROOT LIST
  local build=$1 root list=$3 pairs
  root=$(cd "$2" && pwd -P)
  pairs=$(objects "$build" "$root") || return 2
  { printf '%s\n' "$pairs"; cut -f1 <<<"$pairs" | (cd "$build" && xargs -r nm -A -u -C); } |
    perl -e "$checker" "$list" "$root"
}

self_test() {  # CXX
  local cxx=$1 tree failed=0 out status file want
  tree=$(mktemp -d)
  on_exit "rm -rf '$tree';"
  mkdir -p "$tree/root/src/platform/fsapi" "$tree/root/src/platform/cpu" "$tree/root/src/migrator" \
    "$tree/root/tools/fsshell" "$tree/root/tools/fsdiag" "$tree/build"
  cat >"$tree/list" <<'LIST'
host    src/platform/                   the platform layer
host    tools/                          test-only programs
opens   src/platform/                   the platform layer reads
writes  src/platform/fsapi/gate.cpp     the gate
writes? src/platform/cpu/               with another configuration
writes  tools/fsdiag/                   stale: reads only
writes  tools/gone/                     no such place
LIST
  # Each planted form: its place, the import the check must name, its code.
  local -a cases=(
    tools/fsshell/member_path.cpp 'std::filesystem::remove_all'
    '#include <filesystem>
struct S { std::filesystem::path p; };
void f(S& s) { remove_all(s.p); }'
    tools/fsshell/loop.cpp 'std::filesystem::remove_all'
    '#include <filesystem>
#include <vector>
void f(const std::vector<std::filesystem::path>& v) { for (const auto& p : v) remove_all(p); }'
    tools/fsshell/macro.cpp 'unlink'
    '#include <unistd.h>
#define U ::unlink
int f() { return U("a"); }'
    tools/fsshell/template.cpp 'unlink'
    '#include <unistd.h>
template <class T> int gone(T name) { return ::unlink(name); }
int f() { return gone("a"); }'
    tools/fsshell/pointer.cpp 'unlink'
    '#include <unistd.h>
int (*volatile drop)(const char*) = &::unlink;
int f() { return drop("a"); }'
    tools/fsshell/ofstream.cpp 'VTT for std::basic_ofstream<char, std::char_traits<char> >'
    '#include <fstream>
void f() { std::ofstream("a") << "x"; }'
    tools/fsshell/stamp.cpp 'std::filesystem::last_write_time'
    '#include <filesystem>
void f(const std::filesystem::path& p) { last_write_time(p, std::filesystem::file_time_type{}); }'
    tools/fsshell/filebuf.cpp 'std::basic_filebuf<char, std::char_traits<char> >::open'
    '#include <fstream>
bool f(std::filebuf& b) { return b.open("a", std::ios::out) != nullptr; }'
    tools/fsshell/spawn.cpp 'system'
    '#include <cstdlib>
int f() { return std::system("true"); }'
    src/platform/fsapi/beside.cpp 'renameat'
    '#include <cstdio>
int f(int d) { return ::renameat(d, "a", d, "b"); }'
    src/migrator/read.cpp 'open'
    '#include <fcntl.h>
int f() { return ::open("a", O_RDONLY); }'
    src/migrator/clock.cpp 'time'
    '#include <ctime>
long f() { return static_cast<long>(std::time(nullptr)); }'
  )
  # What no line may name: the gate, reads in the platform layer and the
  # tools, look-alikes of the project's own.
  local -a clean=(
    src/platform/fsapi/gate.cpp '#include <unistd.h>
int f(int d) { return ::unlinkat(d, "a", 0); }'
    src/platform/fsapi/reader.cpp '#include <fcntl.h>
int f() { return ::open("a", O_RDONLY); }'
    src/platform/cpu/probe.cpp '#include <unistd.h>
int f() { return ::getpid(); }'
    tools/fsdiag/reads.cpp '#include <sys/stat.h>
int f(struct stat* st) { return ::stat("a", st); }'
    tools/fsshell/clean.cpp '#include <algorithm>
#include <filesystem>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>
struct T { int unlink(const char*); bool remove(const char*); };
int g(T& t, std::vector<int>& v, const std::filesystem::path& p, int fd) {
  v.erase(std::remove(v.begin(), v.end(), 0), v.end());
  auto when = last_write_time(p);
  return t.unlink("a") + t.remove("b") + exists(p) + ::fchmod(fd, 0600) + (when.time_since_epoch().count() > 0);
}'
    src/migrator/own.cpp 'namespace own { int unlink(const char*); int open(const char*, int); }
int f() { return own::unlink("a") + own::open("b", 1); }'
  )
  local i
  : >"$tree/build/build.ninja"
  for ((i = 0; i < ${#cases[@]}; i += 3)); do plant "${cases[i]}" "${cases[i+2]}"; done
  for ((i = 0; i < ${#clean[@]}; i += 2)); do plant "${clean[i]}" "${clean[i+1]}"; done
  [ "$failed" = 0 ] || return 1
  status=0; out=$(check "$tree/build" "$tree/root" "$tree/list") || status=$?
  [ "$status" = 1 ] || { echo "FAIL: the planted forms gave status $status"; failed=1; }
  for ((i = 0; i < ${#cases[@]}; i += 3)); do
    grep -qxF "${cases[i]}: imports ${cases[i+1]}: $(what_of "${cases[i]}" "${cases[i+1]}")" <<<"$out" ||
      { echo "FAIL: ${cases[i]} (${cases[i+1]}) not found; the check said: $(grep -F "${cases[i]}" <<<"$out")"; failed=1; }
  done
  for ((i = 0; i < ${#clean[@]}; i += 2)); do
    ! grep -qF "${clean[i]}:" <<<"$out" || { echo "FAIL: the clean ${clean[i]} gave: $(grep -F "${clean[i]}" <<<"$out")"; failed=1; }
  done
  for want in "$tree/list:6: writes tools/fsdiag/: imports no call of its kind any more" \
              "$tree/list:7: writes tools/gone/: no such place"; do
    grep -qxF "$want" <<<"$out" || { echo "FAIL: the stale line was not named: $want"; failed=1; }
  done
  [ "$failed" = 0 ] && echo "the check finds every planted form, no clean one, and the stale lines of the list"
  return "$failed"
}

# What the check says of a planted case's import (see the cases).
what_of() {  # PLACE NAME
  case $1:$2 in
    src/migrator/read.cpp:*) echo "opens by path, its flags unseen" ;;
    src/migrator/clock.cpp:*) echo "calls the host" ;;
    *:*filebuf*) echo "opens by path, its mode unseen" ;;
    *:*ofstream*) echo "writes a file by path" ;;
    *:system) echo "may do anything" ;;
    *) echo "changes a name by path" ;;
  esac
}

# Compiles CODE as the source PLACE of the self test's tree, with a line of
# build.ninja that names it as the build does.
plant() {  # PLACE CODE
  local object="obj/${1//\//_}.o"
  mkdir -p "$tree/build/obj"
  printf '%s\n' "$2" >"$tree/root/$1"
  "$cxx" -std=c++20 -O2 -c "$tree/root/$1" -o "$tree/build/$object" ||
    { echo "FAIL: $1 did not compile"; failed=1; return; }
  printf 'build %s: CXX_COMPILER__planted_RelWithDebInfo %s\n' "$object" "$tree/root/$1" >>"$tree/build/build.ninja"
}

if [ "${1:-}" = --self ]; then
  self_test "${2:?the compiler}"
else
  build=${1:?the build tree}
  root=${2:-$here/../../..}
  if check "$build" "$root" "${3:-$here/host_places.list}"; then
    echo "no object calls the host outside the places host_places.list allows"
  else
    echo "FAIL: the calls above go through the platform layer, and writes by path through the gate" \
         "(src/platform/fshost/fs_target.h) or the file API; a listed place without such calls leaves the list"
    exit 1
  fi
fi
