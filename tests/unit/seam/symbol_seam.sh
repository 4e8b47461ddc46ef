#!/usr/bin/env bash
# Keeps the host seam and the gate true on what the compiler produced, as a
# C library checks its imports against a list of what it may import: every
# object the build made from a source of src/, tools/, tests/support/,
# tests/fuzz/ or bench/ is read for the symbols it imports (nm, demangled),
# and each import must be allowed for that place (a path prefix of the
# object's source). So a call is found however it is spelt: a macro, a
# template, argument-dependent lookup, a pointer to the function, a
# declaration written by hand. Everywhere allowed: the project's own symbols
# (defined by an object of src/), the C++ library's and the language's
# run-time, and the pure C functions named below. Anything else only where a
# line of host_places.list allows it, with its reason:
#   NAME,...  just these imports (a C name each, no open)
#   host      the host's calls named below (files by descriptor and to read,
#             the C library's streams, memory, processes, signals, terminals,
#             the environment, the generators, time, the end of the process,
#             the C++ library's reading files, threads and clocks): the
#             platform layer's broad line
#   opens     an open by path, whose flags no symbol shows (gate_seam.sh reads
#             them in the source of such a place, unless it may write)
#   writes    a call that makes, changes or removes a name, runs a program or a
#             command, makes a raw system call, forks, reaches a call by its
#             name (dlsym) or writes another process, the C++ library's writing
#             file streams and std::filesystem changes; an open too
#   any       all but an open and a write: the test-only places
# Prints one line per import no line allows ("source: imports NAME: what"),
# and one per kind or name of a line that its place imports no more, or per
# line whose place no longer exists; fails when it prints any.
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
# The C library's and the host's calls by name, each in a class:
#   writes  makes, changes or removes a name, or may do anything
#   opens   opens by path, its flags unseen
#   host    any other call of the host this check knows
#   pure    computes from its arguments and the process's memory alone,
#           no system call: allowed everywhere
my (%class, %what);
sub calls { my ($c, $w) = splice @_, 0, 2; for (@_) { $class{$_} = $c; $what{$_} = $w; } }
my $changes = "changes a name by path";
calls("writes", $changes, qw(unlink unlinkat rename renameat renameat2 link linkat symlink symlinkat mkdir mkdirat
                             rmdir mknod mknodat mkfifo mkfifoat remove truncate truncate64 creat creat64 mkstemp
                             mkstemp64 mkostemp mkostemp64 mkstemps mkstemps64 mkostemps mkostemps64 mkdtemp tempnam
                             tmpnam tmpfile tmpfile64 shm_open shm_unlink sem_open sem_unlink mq_open mq_unlink bind));
calls("writes", "changes a name's metadata by path", qw(chmod lchmod fchmodat chown lchown fchownat utime utimes lutimes
                                                         futimesat utimensat setxattr lsetxattr removexattr lremovexattr));
calls("writes", "opens by path, its flags unseen even in the source", qw(openat2));
calls("writes", "may do anything", qw(syscall system popen execl execle execlp execv execve execvp execvpe execveat
                                      fexecve posix_spawn posix_spawnp fork vfork clone ptrace process_vm_writev));
calls("writes", "reaches any call by its name", qw(dlopen dlmopen dlsym dlvsym));
calls("opens", "opens by path, its flags unseen", qw(open open64 openat openat64 fopen fopen64 freopen freopen64));
my $host = "calls the host";
# Files and directories, by descriptor or to read.
calls("host", $host, qw(close_range pread64 pwrite64 preadv preadv2 preadv64 pwritev pwritev2 pwritev64 lseek64
                        posix_fallocate posix_fallocate64 fallocate fallocate64 posix_fadvise posix_fadvise64 sendfile
                        sendfile64 copy_file_range fstatat fstatat64 statx faccessat readlinkat getcwd fdopendir
                        readdir_r readdir64_r scandir scandir64 fdopen sync close dup pipe fsync fdatasync syncfs
                        sync_file_range umask chdir fchdir opendir readdir readdir64 closedir rewinddir dirfd fileno
                        pclose dup2 pipe2 flock ftruncate ftruncate64 stat stat64 lstat lstat64 fstat fstat64 statvfs
                        statvfs64 fstatvfs fstatvfs64 statfs statfs64 fstatfs fstatfs64 access fchmod fchown futimens
                        fsetxattr realpath read write readv writev lseek dup3 lockf readlink pread pwrite fcntl ioctl));
# The C library's streams.
calls("host", $host, qw(stdin stdout stderr fclose fflush ferror feof clearerr fread fwrite fgets fgetc getc getchar
                        ungetc fputs fputc putc putchar puts printf fprintf vprintf vfprintf dprintf vdprintf perror
                        setvbuf setbuf fseek fseeko ftell ftello rewind getline getdelim));
# Memory.
calls("host", $host, qw(mmap mmap64 munmap mremap mprotect madvise msync mlock munlock posix_memalign sbrk brk
                        memfd_create malloc calloc realloc reallocarray aligned_alloc memalign free strdup strndup));
# Processes, threads, signals, terminals, the environment.
calls("host", $host, qw(waitpid waitid sigaction sigprocmask sigsuspend sigwait sigaltstack setitimer getitimer
                        sigemptyset sigfillset sigaddset sigdelset sigismember timer_create timer_settime timer_delete
                        capget getpid getppid gettid getuid geteuid getgid getegid setuid seteuid setresuid setgid setresgid
                        setsid setpgid prctl getrlimit getrlimit64 setrlimit setrlimit64 getpagesize gethostid
                        gethostname secure_getenv tcgetattr tcsetattr cfmakeraw cfsetispeed cfsetospeed tcflush
                        tcdrain posix_openpt grantpt unlockpt ptsname ptsname_r openpty ppoll pselect epoll_create
                        epoll_create1 epoll_ctl epoll_wait eventfd signalfd timerfd_create timerfd_settime inotify_init
                        inotify_init1 inotify_add_watch getcontext setcontext makecontext swapcontext pause clearenv
                        wait raise alarm sysconf sysinfo uname getenv unsetenv putenv isatty ttyname kill signal setenv
                        poll select));
# The generators.
calls("host", $host, qw(random srandom getrandom getentropy rand srand));
# Time.
calls("host", $host, qw(clock_gettime clock_settime gettimeofday nanosleep clock_nanosleep localtime_r gmtime_r timegm
                        sched_yield clock time sleep usleep ctime ctime_r asctime asctime_r localtime gmtime mktime
                        strftime));
# The end of the process.
calls("host", $host, qw(abort exit _exit _Exit quick_exit atexit at_quick_exit));
# Pure: bytes, texts, numbers and characters, a sort and a search, errno (how
# the C library spells it), and the texts of errors (the C locale's: no
# program sets another, setlocale being a host call this check does not know).
calls("pure", "", qw(memchr memcmp memcpy memmove memset strchr strrchr strcmp strncmp strcpy strncpy strspn strcspn
                     strpbrk strstr strlen strnlen strtol strtoll strtoul strtoull strtod snprintf vsnprintf sscanf
                     isalnum isalpha isdigit isspace isupper islower isxdigit isprint tolower toupper qsort bsearch
                     ffs strerror __errno_location __ctype_b_loc __ctype_tolower_loc __ctype_toupper_loc));
# The C++ library's calls of the host, by their demangled names (what writes
# and opens first), and the threads' calls, locks among them.
my @library = (
  [qr{^std::(?:experimental::)?filesystem::(?:\w+::)*(?:remove|remove_all|rename|create_directory|create_directories|create_symlink|create_directory_symlink|create_hard_link|copy|copy_file|copy_symlink|resize_file|permissions)\(},
   "writes", $changes],
  [qr{^std::(?:experimental::)?filesystem::(?:\w+::)*last_write_time\(.*std::chrono::time_point}, "writes", $changes],
  [qr{\bstd::basic_o?fstream<}, "writes", "writes a file by path"],
  [qr{^std::basic_filebuf<.*>::open\(}, "opens", "opens by path, its mode unseen"],
  [qr{^std::(?:experimental::)?filesystem::|\bstd::(?:basic_ifstream|basic_filebuf|__basic_file)<|^std::(?:thread|this_thread)::
      |^std::chrono::(?:_V2::)?\w+_clock::now|^std::(?:_V2::)?condition_variable|^std::__future_base|^std::random_device::
      |^std::(?:w?cin|w?cout|w?cerr|w?clog)$|^std::locale::(?:global|locale\((?:char\ const\*|std::__cxx11::basic_string))
      |^std::__once_|^std::__atomic_futex|^pthread_\w+$}x,
   "host", $host],
);
# The rest of the C++ library (std::, its ABI's and extensions' namespaces,
# the global operators new and delete), the language's run-time (exceptions,
# the guards of local statics, the descriptions of the library's types and of
# the built-in ones) and what the compiler and the linker provide: allowed
# everywhere.
my $language = qr{^(?:std|__gnu_cxx|__cxxabiv1)::|^operator\ (?:new|delete)(?:\[\])?\(|^__cxa_\w+$|^__gxx_personality_v0$
  |^_Unwind_\w+$|^__dynamic_cast$|^__libc_single_threaded$
  |^(?:_GLOBAL_OFFSET_TABLE_|__dso_handle|__stack_chk_fail|__stack_chk_guard|__tls_get_addr)$
  |^(?:typeinfo|typeinfo\ name|vtable|VTT|construction\ vtable)\ for\ (?:(?:std|__gnu_cxx|__cxxabiv1)::|[\w\ *&]+$)}x;
# The host's checked and older entry points answer for the call they stand for.
sub plain {
  my ($name) = @_;
  $name =~ s/^__(\w+?)(?:_chk|_2)$/$1/;
  $name =~ s/^__isoc(?:99|23)_(\w+)$/$1/;
  $name =~ s/^__([fl]?)xstat(at)?(64)?$/$1stat$2$3/;
  $name =~ s/^__xmknod(at)?$/mknod$1/;
  return $name;
}
# What the objects of src/ define (global symbols): the project's own. Not
# the test-only places' definitions: the probes preloaded into the programs
# define host calls under the host's names.
my %own;
# What an import is: [class, what, name shown]; the project's own, the C++
# library's and the language's are classes "own" and "c++", and what is none
# of these "other".
sub classify {
  my ($symbol) = @_;
  my $name = plain($symbol);
  return [$class{$name}, $what{$name}, $name] if $class{$name};
  (my $shown = $symbol) =~ s/\(.*//;
  for my $l (@library) {
    return [$l->[1], $l->[2], $shown] if $symbol =~ $l->[0];
  }
  return ["own", "", $shown] if $own{$symbol};
  return ["c++", "", $shown] if $symbol =~ $language;
  return ["other", "not the project's own, the C++ library's or a pure C function", $symbol =~ /\(/ ? $shown : $name];
}
# What a line's kind allows, and so keeps it in use: "any" (the test-only
# places) all but an open and a write; a writer may write by an open alone.
my %allows = (any => qr/^(?:host|other)$/, host => qr/^host$/, opens => qr/^opens$/, writes => qr/^(?:writes|opens)$/);

my @lines;
open(my $fh, "<", $list) or die "$list: $!";
while (<$fh>) {
  next if /^\s*(?:#|$)/;
  my ($allowed, $place) = /^(\S+)\s+(\S+)\s+\S/ or die "$list:$.: not WHAT PLACE WHY\n";
  my @items = split /,/, $allowed;
  for (@items) {
    die "$list:$.: $_: neither a kind (any, host, opens, writes) nor a name\n" if !$allows{$_} && !/^[A-Za-z_]\w*$/;
    die "$list:$.: $_: an open is allowed by the kind opens, whose flags gate_seam.sh reads\n"
      if !$allows{$_} && ($class{$_} // "") eq "opens";
  }
  push @lines, {allowed => $allowed, items => \@items, place => $place, at => $., used => {}};
}
close $fh;

# "object<TAB>source" a line on STDIN, then nm's "object:ADDRESS TYPE symbol"
# lines (no address for an import).
my (%source, @imports, %found);
while (<STDIN>) {
  chomp;
  if (/^(.+)\t(.+)$/) { $source{$1} = $2; next; }
  my ($object, $type, $symbol) = /^(.+?):\s*(?:[0-9a-f]+\s+)?([A-Za-z])\s+(.+)$/ or next;
  if ($type =~ /^[Uwv]$/) { push @imports, [$object, $symbol]; next; }
  my $src = $source{$object} // die "nm named $object, which no source made\n";
  $own{$symbol} = 1 if $type =~ /^[A-TV-Zui]$/ && $src =~ m{^src/};
}
for (@imports) {
  my ($object, $symbol) = @$_;
  my $src = $source{$object};
  my ($class, $what, $name) = @{classify($symbol)};
  next if $class =~ /^(?:own|c\+\+|pure)$/;
  my $allowed = 0;
  for my $l (grep { index($src, $_->{place}) == 0 } @lines) {
    for my $item (@{$l->{items}}) {
      my $fits = $allows{$item} ? $class =~ $allows{$item} : $item eq $name;
      $l->{used}{$item} ||= $fits;
      $allowed ||= $fits;
    }
  }
  $found{"$src: imports $name: $what"} = 1 if !$allowed;
}
my $bad = 0;
print "$_\n" for sort keys %found;
$bad = 1 if %found;
for my $l (@lines) {
  my $built = grep { index($_, $l->{place}) == 0 } values %source;
  my @why = !-e "$root/$l->{place}" ? ("no such place")
          : !$built ? ()
          : map { $allows{$_} ? "imports no call of its kind any more" : "imports $_ no more" }
            grep { !$l->{used}{$_} } @{$l->{items}};
  print "$list:$l->{at}: $l->{allowed} $l->{place}: $_\n" for @why;
  $bad = 1 if @why;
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
  { printf '%s\n' "$pairs"; cut -f1 <<<"$pairs" | (cd "$build" && xargs -r nm -A -C); } |
    perl -e "$checker" "$list" "$root"
}

self_test() {  # CXX
  local cxx=$1 tree failed=0 out imports status want
  tree=$(mktemp -d)
  on_exit "rm -rf '$tree';"
  mkdir -p "$tree/root/src/platform/fshost" "$tree/root/src/platform/cpu" "$tree/root/src/migrator" \
    "$tree/root/tools/fsshell" "$tree/root/tools/fsdiag" "$tree/build"
  cat >"$tree/list" <<'LIST'
host          src/platform/                       the platform layer
any           tools/                              test-only programs
writes        src/platform/fshost/gate.cpp        the gate
opens         src/platform/fshost/reader.cpp      reads by path
fputs,stderr  src/migrator/tell.cpp               the last words, on standard error
writes        tools/fsdiag/                       stale: reads only
fputs,strdup  src/migrator/tell.cpp               stale: no strdup
writes        tools/gone/                         no such place
LIST
  # Each planted form: its place, what the check must say of it ("NAME:
  # WHAT", one a line), its code.
  local other="not the project's own, the C++ library's or a pure C function"
  local -a cases=(
    tools/fsshell/member_path.cpp 'std::filesystem::remove_all: changes a name by path'
    '#include <filesystem>
struct S { std::filesystem::path p; };
void f(S& s) { remove_all(s.p); }'
    tools/fsshell/loop.cpp 'std::filesystem::remove_all: changes a name by path'
    '#include <filesystem>
#include <vector>
void f(const std::vector<std::filesystem::path>& v) { for (const auto& p : v) remove_all(p); }'
    tools/fsshell/macro.cpp 'unlink: changes a name by path'
    '#include <unistd.h>
#define U ::unlink
int f() { return U("a"); }'
    tools/fsshell/template.cpp 'unlink: changes a name by path'
    '#include <unistd.h>
template <class T> int gone(T name) { return ::unlink(name); }
int f() { return gone("a"); }'
    tools/fsshell/pointer.cpp 'unlink: changes a name by path'
    '#include <unistd.h>
int (*volatile drop)(const char*) = &::unlink;
int f() { return drop("a"); }'
    tools/fsshell/ofstream.cpp 'VTT for std::basic_ofstream<char, std::char_traits<char> >: writes a file by path'
    '#include <fstream>
void f() { std::ofstream("a") << "x"; }'
    tools/fsshell/stamp.cpp 'std::filesystem::last_write_time: changes a name by path'
    '#include <filesystem>
void f(const std::filesystem::path& p) { last_write_time(p, std::filesystem::file_time_type{}); }'
    tools/fsshell/filebuf.cpp 'std::basic_filebuf<char, std::char_traits<char> >::open: opens by path, its mode unseen'
    '#include <fstream>
bool f(std::filebuf& b) { return b.open("a", std::ios::out) != nullptr; }'
    tools/fsshell/spawn.cpp 'system: may do anything'
    '#include <cstdlib>
int f() { return std::system("true"); }'
    src/platform/fshost/beside.cpp 'renameat: changes a name by path'
    '#include <cstdio>
int f(int d) { return ::renameat(d, "a", d, "b"); }'
    src/migrator/read.cpp 'open: opens by path, its flags unseen'
    '#include <fcntl.h>
int f() { return ::open("a", O_RDONLY); }'
    src/migrator/clock.cpp 'time: calls the host'
    '#include <ctime>
long f() { return static_cast<long>(std::time(nullptr)); }'
    src/migrator/talk.cpp 'fputs: calls the host
stderr: calls the host'
    '#include <cstdio>
int f(const char* t) { return std::fputs(t, stderr); }'
    # Calls the host no header declares, however the test-only support
    # defines them; and the platform layer calls only what the check knows.
    src/migrator/bind.cpp "socket: $other
bind: changes a name by path"
    'extern "C" int socket(int, int, int);
extern "C" int bind(int, const void*, unsigned);
int f() { return bind(socket(1, 1, 0), nullptr, 0); }'
    src/migrator/walk.cpp "nftw: $other"
    'extern "C" int nftw(const char*, int (*)(const char*, const void*, int, void*), int, int);
int f() { return nftw(".", nullptr, 4, 1); }'
    src/platform/common/net.cpp "socket: $other"
    '#include <sys/socket.h>
int f() { return ::socket(AF_UNIX, SOCK_STREAM, 0); }'
    # What the platform layer may do only in the gate and the listed
    # writers, and open only in the listed readers.
    src/platform/common/shm.cpp 'shm_unlink: changes a name by path'
    '#include <sys/mman.h>
int f() { return ::shm_unlink("/keldo"); }'
    src/platform/common/crc.cpp 'dlsym: reaches any call by its name'
    '#include <dlfcn.h>
using Remove = int (*)(const char*);
int f() { return reinterpret_cast<Remove>(::dlsym(RTLD_NEXT, "unlink"))("a"); }'
    src/platform/xapi/notepad.cpp 'open: opens by path, its flags unseen'
    '#include <fcntl.h>
#define KELDO_OPEN ::open
int f() { return KELDO_OPEN("a", O_WRONLY | O_CREAT | O_TRUNC, 0666); }'
    src/platform/trace/CommandLine.cpp 'std::basic_filebuf<char, std::char_traits<char> >::open: opens by path, its mode unseen'
    '#include <fstream>
bool f(std::filebuf& b) { return b.open("a", std::ios::out | std::ios::trunc) != nullptr; }'
  )
  # What no line may name: the gate, the listed reader, the platform layer's
  # and the tools' host calls, the language, the C++ library and the pure C
  # functions anywhere, the project's own symbols (look-alikes of host calls
  # among them, defined in another object of src/), the listed last words.
  local -a clean=(
    src/platform/fshost/gate.cpp '#include <fcntl.h>
#include <unistd.h>
int f(int d) { return ::unlinkat(d, "a", 0) + ::openat(d, "b", O_WRONLY | O_CREAT, 0666); }'
    src/platform/fshost/reader.cpp '#include <fcntl.h>
int f() { return ::open("a", O_RDONLY); }'
    src/platform/cpu/probe.cpp '#include <csignal>
#include <cstdlib>
#include <unistd.h>
int f() { sigset_t s; sigemptyset(&s); void* p = std::malloc(4); std::free(p); return ::getpid(); }'
    tools/fsdiag/reads.cpp '#include <sys/stat.h>
int f(struct stat* st) { return ::stat("a", st); }'
    tools/fsshell/walk.cpp '#include <ftw.h>
int f() { return ::nftw(".", nullptr, 4, FTW_PHYS); }'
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
    tests/support/preload.cpp 'extern "C" int socket(int, int, int) { return -1; }
extern "C" int nftw(const char*, void*, int, int) { return -1; }'
    src/nodefs/own_defs.cpp 'namespace own { int unlink(const char*) { return 0; } int open(const char*, int) { return 1; } }
extern "C" int keldo_bind(int s) { return s; }'
    src/migrator/own.cpp 'namespace own { int unlink(const char*); int open(const char*, int); }
extern "C" int keldo_bind(int);
int f() { return own::unlink("a") + own::open("b", 1) + keldo_bind(2); }'
    src/migrator/language.cpp '#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>
struct Base { virtual ~Base() = default; virtual int v() const = 0; };
struct Derived : Base { int v() const override { return 1; } };
const std::string& name() { static const std::string n = std::string("keldo") + "_run"; return n; }
int f(const char* text, char* out, std::size_t size, Base* b, std::vector<int>& v, std::map<std::string, int>& m) {
  std::unique_ptr<Base> own(new Derived);
  v.push_back(static_cast<int>(std::strtoul(text, nullptr, 10)));
  m[name()] = std::snprintf(out, size, "%s %s", text, std::strerror(errno));
  std::qsort(v.data(), v.size(), sizeof(int), [](const void* x, const void* y) { return *static_cast<const int*>(x) - *static_cast<const int*>(y); });
  std::memcpy(out, text, std::strlen(text) % size);
  try { if (std::isalpha(text[0]) && !dynamic_cast<Derived*>(b)) throw std::runtime_error(text); }
  catch (const std::exception& e) { return static_cast<int>(std::strlen(e.what())); }
  return own->v() + static_cast<int>(m.size());
}'
    src/migrator/tell.cpp '#include <cstdio>
int f(const char* t) { return std::fputs(t, stderr); }'
  )
  local i
  : >"$tree/build/build.ninja"
  for ((i = 0; i < ${#cases[@]}; i += 3)); do plant "${cases[i]}" "${cases[i+2]}"; done
  for ((i = 0; i < ${#clean[@]}; i += 2)); do plant "${clean[i]}" "${clean[i+1]}"; done
  wait
  while read -r _ object _ place; do
    object=${object%:}
    [ -f "$tree/build/$object" ] || { echo "FAIL: ${place#"$tree/root/"} did not compile: $(cat "$tree/build/$object.err")"; failed=1; }
  done <"$tree/build/build.ninja"
  [ "$failed" = 0 ] || return 1
  status=0; out=$(check "$tree/build" "$tree/root" "$tree/list") || status=$?
  [ "$status" = 1 ] || { echo "FAIL: the planted forms gave status $status"; failed=1; }
  for ((i = 0; i < ${#cases[@]}; i += 3)); do
    while IFS= read -r want; do
      grep -qxF "${cases[i]}: imports $want" <<<"$out" ||
        { echo "FAIL: ${cases[i]} ($want) not found; the check said: $(grep -F "${cases[i]}:" <<<"$out")"; failed=1; }
    done <<<"${cases[i+1]}"
  done
  imports=$(grep -vF "$tree/list:" <<<"$out")
  for ((i = 0; i < ${#clean[@]}; i += 2)); do
    ! grep -qF "${clean[i]}:" <<<"$imports" ||
      { echo "FAIL: the clean ${clean[i]} gave: $(grep -F "${clean[i]}:" <<<"$imports")"; failed=1; }
  done
  for want in "$tree/list:6: writes tools/fsdiag/: imports no call of its kind any more" \
              "$tree/list:7: fputs,strdup src/migrator/tell.cpp: imports strdup no more" \
              "$tree/list:8: writes tools/gone/: no such place"; do
    grep -qxF "$want" <<<"$out" || { echo "FAIL: the stale line was not named: $want"; failed=1; }
  done
  [ "$failed" = 0 ] && echo "the check finds every planted form, no clean one, and the stale lines of the list"
  return "$failed"
}

# Writes CODE as the source PLACE of the self test's tree, with a line of
# build.ninja that names it as the build does, and compiles it in the
# background, four at a time (the caller waits).
plant() {  # PLACE CODE
  local object="obj/${1//\//_}.o"
  mkdir -p "$tree/build/obj" "$(dirname "$tree/root/$1")"
  printf '%s\n' "$2" >"$tree/root/$1"
  printf 'build %s: CXX_COMPILER__planted_RelWithDebInfo %s\n' "$object" "$tree/root/$1" >>"$tree/build/build.ninja"
  while [ "$(jobs -rp | wc -l)" -ge 4 ]; do wait -n || true; done
  "$cxx" -std=c++20 -O2 -c "$tree/root/$1" -o "$tree/build/$object" 2>"$tree/build/$object.err" &
}

if [ "${1:-}" = --self ]; then
  self_test "${2:?the compiler}"
else
  build=${1:?the build tree}
  root=${2:-$here/../../..}
  if check "$build" "$root" "${3:-$here/host_places.list}"; then
    echo "every object imports only what host_places.list allows its place"
  else
    echo "FAIL: no line of host_places.list allows the imports above, or a line allows what its place no longer" \
         "imports: the host is called through the platform layer, an open by path in its listed readers, a write" \
         "by path through the gate (src/platform/fshost/fs_target.h) or the file API; a new import takes a line" \
         "with its reason, and a line that allows nothing any more leaves the list"
    exit 1
  fi
fi
