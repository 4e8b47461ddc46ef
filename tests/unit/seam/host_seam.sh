#!/usr/bin/env bash
# Keeps the host seam true: below SRC (default: the project's src/), no file
# outside platform/ includes a host header (POSIX, Linux, or the C++ library's
# files, threads, locks, time and signals), nor calls the host's file,
# directory, memory, process, signal, terminal, environment, generator or time
# functions directly, nor ends the process itself (exit, abort, atexit, ...):
# the platform does all of it (platform/common/proc_end.h, MigrSweeper).
# Prints one line per place ("file:line: what") and fails when it finds any.
#
#   host_seam.sh [SRC]       the scan
#   host_seam.sh --self      the scan proven on a tree it makes
set -euo pipefail
. "$(dirname "$0")/scan_lib.sh"

scanner=$(cat <<'PERL'
require $ENV{SCAN_LIB};
my $headers = qr{(?:sys|linux|asm|asm-generic|arpa|netinet|net)/[\w./-]+
  |unistd\.h|fcntl\.h|dirent\.h|poll\.h|termios\.h|pty\.h|pthread\.h|ucontext\.h|sched\.h|spawn\.h
  |semaphore\.h|strings\.h|dlfcn\.h|pwd\.h|grp\.h|glob\.h|ftw\.h|libgen\.h|utime\.h|syslog\.h|mqueue\.h
  |aio\.h|execinfo\.h|signal\.h|csignal|time\.h|ctime|chrono|filesystem|fstream|thread|mutex
  |shared_mutex|condition_variable|future|semaphore|stop_token}x;
# Host calls by name, each with the host's number of arguments where the
# project's own functions and members share the name (a member called
# without "this->", a list's unlink of two nodes); "" takes any number.
my %calls;
sub calls { my $arity = shift; $calls{$_} = $arity for @_; }
# Files and directories, with the large-file forms ("64") of each that has one.
calls("", qw(openat openat64 creat creat64 close_range pread64 pwrite64 preadv preadv2 preadv64 pwritev pwritev2
             pwritev64 lseek64 posix_fallocate posix_fallocate64 fallocate fallocate64 posix_fadvise
             posix_fadvise64 sendfile sendfile64 copy_file_range fstatat fstatat64 statx faccessat unlinkat
             renameat renameat2 linkat symlinkat readlinkat mkdirat fchmodat fchownat utimensat futimens getcwd
             fdopendir readdir_r readdir64_r scandir scandir64 mkstemp mkstemp64 mkostemp mkostemp64 mkdtemp tempnam
             fopen fopen64 freopen freopen64 fdopen));
calls(0, qw(sync tmpfile tmpfile64));
calls(1, qw(close dup pipe fsync fdatasync syncfs unlink remove rmdir umask chdir fchdir opendir readdir
            readdir64 closedir rewinddir dirfd tmpnam fileno pclose));
calls(2, qw(dup2 pipe2 flock ftruncate ftruncate64 truncate truncate64 stat stat64 lstat lstat64 fstat fstat64
            statvfs statvfs64 fstatvfs fstatvfs64 statfs statfs64 fstatfs fstatfs64 access rename link symlink
            mkdir mkfifo chmod fchmod utime utimes realpath popen));
calls(3, qw(read write readv writev lseek dup3 lockf readlink mknod chown fchown lchown));
calls(4, qw(pread pwrite));
calls("2-3", qw(fcntl ioctl));
# Memory.
calls("", qw(mmap mmap64 munmap mremap mprotect madvise msync mlock munlock posix_memalign sbrk brk memfd_create
             shm_open shm_unlink));
# Processes, signals, terminals, the environment.
calls("", qw(vfork execv execve execvp execvpe execl execle execlp fexecve posix_spawn posix_spawnp waitpid
             waitid sigaction sigprocmask pthread_sigmask sigsuspend sigwait sigaltstack setitimer getitimer
             timer_create timer_settime timer_delete getpid getppid gettid getuid geteuid getgid getegid setuid
             seteuid setresuid setgid setresgid setsid setpgid prctl getrlimit getrlimit64 setrlimit setrlimit64
             getpagesize gethostid
             gethostname syscall secure_getenv tcgetattr tcsetattr cfmakeraw cfsetispeed cfsetospeed tcflush
             tcdrain posix_openpt grantpt unlockpt ptsname openpty ppoll pselect epoll_create epoll_create1
             epoll_ctl epoll_wait eventfd signalfd timerfd_create timerfd_settime inotify_init inotify_init1
             inotify_add_watch getcontext setcontext makecontext swapcontext dlopen dlsym));
calls(0, qw(fork pause clearenv));
calls(1, qw(system wait raise alarm sysconf sysinfo uname getenv unsetenv putenv isatty ttyname));
calls(2, qw(kill signal));
calls(3, qw(setenv poll));
calls(5, qw(select));
# The generators.
calls("", qw(random srandom getrandom getentropy));
calls(0, qw(rand));
calls(1, qw(srand));
# Time.
calls("", qw(clock_gettime clock_settime gettimeofday nanosleep clock_nanosleep localtime_r gmtime_r timegm
             sched_yield));
calls(0, qw(clock));
calls(1, qw(time sleep usleep ctime localtime gmtime mktime));
calls(4, qw(strftime));
# The end of the process.
calls(0, qw(abort));
calls(1, qw(exit _exit _Exit quick_exit atexit at_quick_exit));

my $found = 0;
for my $file (@ARGV) {
  my ($text, $code) = scan_texts($file);
  my @hits;
  while ($text =~ m{^[ \t]*#[ \t]*include[ \t]*<($headers)>}mg) { push @hits, [$-[0], "includes <$1>"]; }
  for my $call (free_calls($code, sub { exists $calls{$_[0]} || $_[0] =~ /^pthread_/ })) {
    my ($name, $qualified, $at, $open) = @$call;
    my $arity = $calls{$name} // "";
    push @hits, [$at, "calls $name()"] if arity_fits($arity, scalar call_arguments($code, $open));
  }
  # open() (and its large-file form) is also a member name of two or three
  # arguments: only the global one, or one given the host flags.
  while ($code =~ m{(?:^|[^\w:])::(open(?:64)?)\s*\(|(?:^|[^\w.>:])(open(?:64)?)\s*\([^;]*?\bO_[A-Z]}mg) {
    push @hits, [$-[0], "calls " . ($1 // $2) . "()"];
  }
  $found = 1 if report($file, $code, @hits);
}
exit $found;
PERL
)

scan() {
  local src=$1
  (cd "$src" && find . -path ./platform -prune -o -type f \
      \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cc' -o -name '*.cpp' \) -print | sort) |
  (cd "$src" && xargs -r perl -e "$scanner")
}

self_test() {
  tree=$(mktemp -d)
  trap 'rm -rf "$tree"' EXIT
  mkdir -p "$tree/datamngt/core" "$tree/platform/fsapi" "$tree/nodefs"
  # Allowed: the platform layer, members and the project's own functions
  # named like host calls, declarations, comments and texts.
  cat >"$tree/platform/fsapi/host.cpp" <<'CPP'
#include <sys/file.h>
#include <unistd.h>
#include <filesystem>
int f() { ::unlink("a"); if (::read(0, nullptr, 0) < 0) std::exit(1); return ::open("a", O_RDONLY); }
CPP
  cat >"$tree/nodefs/clean.cpp" <<'CPP'
#include <algorithm>
#include <cstdio>
#include <cstdlib>
// fopen( and <unistd.h> in a comment; getpid() too, ::unlink(path), std::exit(1)
/* #include <fcntl.h>
   #include <sys/file.h>
   mmap( read(fd, b, n) */
struct F {
  int open(const char*); long random(); int read(char*, unsigned); int write(const char*, unsigned);
  void close(); bool remove(int, bool, bool); int sync(void*, int&); void exit(int); int run();
};
int g(F& f, F* p, std::vector<int>& v) {
  const char* t = "fopen(x) #include <dirent.h> unlink(t) ::close(3) std::abort()";
  char c = '(';
  f.open(t); p->open("seed"); f.read(nullptr, 0); p->write(t, 1); f.close(); p->exit(2);
  v.erase(std::remove(v.begin(), v.end(), 0), v.end());
  FSread(1, nullptr, 0); FSclose(1); FSunlink(t); fsExit(2); dbg_write(1, t, 2);
  return static_cast<int>(f.random() + F::random() + F::read(nullptr, 0) + c);
}
int F::open(const char*) { return open_count(); }
int F::run() { char b[4]; int u = 0; close(); read(b, 4); write(b, 4); remove(1, true, false); sync(b, u); return 0; }
int unlink(Block* list, Block* node);
int n = unlink(list, node);
int close(int fd);
const char* read(int fd, void* buffer, unsigned length);
std::vector<int> write(int fd, const void* buffer, unsigned length);
CPP
  local -a cases=(
    '#include <unistd.h>'              'includes <unistd.h>'
    '#  include <sys/stat.h>'          'includes <sys/stat.h>'
    '#include <fcntl.h>'               'includes <fcntl.h>'
    '#include <sys/mman.h>'            'includes <sys/mman.h>'
    '#include <dirent.h>'              'includes <dirent.h>'
    '#include <sys/file.h>'            'includes <sys/file.h>'
    '#include <sys/syscall.h>'         'includes <sys/syscall.h>'
    '#include <linux/openat2.h>'       'includes <linux/openat2.h>'
    '#include <signal.h>'              'includes <signal.h>'
    '#include <csignal>'               'includes <csignal>'
    '#include <poll.h>'                'includes <poll.h>'
    '#include <termios.h>'             'includes <termios.h>'
    '#include <pthread.h>'             'includes <pthread.h>'
    '#include <ucontext.h>'            'includes <ucontext.h>'
    '#include <strings.h>'             'includes <strings.h>'
    '#include <filesystem>'            'includes <filesystem>'
    '#include <fstream>'               'includes <fstream>'
    '#include <thread>'                'includes <thread>'
    '#include <mutex>'                 'includes <mutex>'
    '#include <ctime>'                 'includes <ctime>'
    '#include <chrono>'                'includes <chrono>'
    'unlink(path);'                    'calls unlink()'
    'if (::unlink(path.c_str()) != 0) return;' 'calls unlink()'
    'int r = std::remove(name);'       'calls remove()'
    'int r = stat(name, &st);'         'calls stat()'
    'int r = lstat(name, &st);'        'calls lstat()'
    'int r = std::rename(from, to);'   'calls rename()'
    'int r = mkdir(name, 0777);'       'calls mkdir()'
    'int r = ::rmdir(name);'           'calls rmdir()'
    'DIR* d = opendir(name);'          'calls opendir()'
    'dirent* e = ::readdir(d);'        'calls readdir()'
    'int r = flock(fd, LOCK_EX | LOCK_NB);' 'calls flock()'
    'int r = fcntl(fd, F_GETFL);'      'calls fcntl()'
    'int r = ::ioctl(to, FICLONE, from);' 'calls ioctl()'
    'long n = read(fd, buffer, size);' 'calls read()'
    'long n = ::read(fd, buffer, size);' 'calls read()'
    '(void)::write(2, text, std::strlen(text));' 'calls write()'
    'return close(fd);'                'calls close()'
    'if (fd >= 0 && ::close(fd) != 0) return -1;' 'calls close()'
    'if (ok && ::fsync(fd) != 0) return -1;' 'calls fsync()'
    'int c = dup(fd);'                 'calls dup()'
    'int r = pipe(fds);'               'calls pipe()'
    'pid_t p = fork();'                'calls fork()'
    'execvp(argv[0], argv);'           'calls execvp()'
    'pid_t w = ::waitpid(p, &st, 0);'  'calls waitpid()'
    'int r = kill(pid, 0);'            'calls kill()'
    'std::raise(SIGABRT);'             'calls raise()'
    'std::signal(SIGPIPE, SIG_IGN);'   'calls signal()'
    'sigaction(SIGALRM, &a, nullptr);' 'calls sigaction()'
    'pthread_create(&t, nullptr, body, nullptr);' 'calls pthread_create()'
    'long r = syscall(SYS_openat2, dir, name, &how, sizeof how);' 'calls syscall()'
    'const char* h = std::getenv("HOME");' 'calls getenv()'
    'int r = std::system(command);'    'calls system()'
    'madvise(p, n, MADV_DONTNEED);'    'calls madvise()'
    'munmap(p, n);'                    'calls munmap()'
    'int r = posix_memalign(&p, 16, n);' 'calls posix_memalign()'
    'std::time_t now = std::time(nullptr);' 'calls time()'
    'sleep(1);'                        'calls sleep()'
    'clock_gettime(CLOCK_MONOTONIC, &ts);' 'calls clock_gettime()'
    'std::exit(3);'                    'calls exit()'
    'exit(1);'                         'calls exit()'
    'else ::exit(2);'                  'calls exit()'
    'std::abort();'                    'calls abort()'
    '_exit(1);'                        'calls _exit()'
    'std::quick_exit(0);'              'calls quick_exit()'
    'std::atexit(destroy);'            'calls atexit()'
    'FILE* f = std::fopen("seed", "r");' 'calls fopen()'
    'FILE* f = fopen(name, "r");'      'calls fopen()'
    'long v = ::random() % 11;'        'calls random()'
    'srandom(7);'                      'calls srandom()'
    'int p = getpid();'                'calls getpid()'
    'int e = posix_fallocate(fd, 0, n);' 'calls posix_fallocate()'
    'void* b = mmap(nullptr, n, 3, 1, fd, 0);' 'calls mmap()'
    'char* c = getcwd(nullptr, 0);'    'calls getcwd()'
    'int d = openat(dir, n, 0);'       'calls openat()'
    'int r = fstatat(dir, n, &st, 0);' 'calls fstatat()'
    'int fd = ::open(name, flags);'    'calls open()'
    'int fd = open(name, O_RDWR | O_CREAT, 0600);' 'calls open()'
    'int fd = ::open64(name, 0);'      'calls open64()'
    'int fd = open64(name, O_RDONLY);' 'calls open64()'
    'int d = ::openat64(dir, n, 0);'   'calls openat64()'
    'int fd = creat64(name, 0600);'    'calls creat64()'
    'int r = ::stat64(name, &st);'     'calls stat64()'
    'int r = lstat64(name, &st);'      'calls lstat64()'
    'int r = ::fstat64(fd, &st);'      'calls fstat64()'
    'int r = fstatat64(dir, n, &st, 0);' 'calls fstatat64()'
    'int r = ::statvfs64(name, &vfs);' 'calls statvfs64()'
    'int r = fstatvfs64(fd, &vfs);'    'calls fstatvfs64()'
    'int r = ::statfs(name, &fs);'     'calls statfs()'
    'int r = fstatfs64(fd, &fs);'      'calls fstatfs64()'
    'int r = ::truncate64(name, 0);'   'calls truncate64()'
    'int r = ftruncate64(fd, 0);'      'calls ftruncate64()'
    'dirent64* e = ::readdir64(d);'    'calls readdir64()'
    'FILE* f = ::fopen64(name, "r");'  'calls fopen64()'
    'long n = ::preadv64(fd, parts, 2, 0);' 'calls preadv64()'
    'long n = sendfile64(to, from, nullptr, n);' 'calls sendfile64()'
    'void* b = ::mmap64(nullptr, n, 3, 1, fd, 0);' 'calls mmap64()'
  )
  check_planted "$tree" datamngt/core "${cases[@]}"
}

if [ "${1:-}" = --self ]; then
  self_test
else
  src=${1:-$(dirname "$0")/../../../src}
  if scan "$src"; then
    echo "no host calls outside src/platform/"
  else
    echo "FAIL: the host calls above belong in src/platform/"
    exit 1
  fi
fi
