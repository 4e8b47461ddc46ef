#!/usr/bin/env bash
# Keeps the gate the only way to write: no source that goes into a program or
# library (every file of src/, tools/, the libraries the tests, tools and
# benchmarks share in tests/support/, the fuzz targets in tests/fuzz/ and the
# benchmarks in bench/, at any depth; the unit and end-to-end tests
# themselves, which lay out their cases by path, are no such source), but the places listed
# below, writes, truncates, renames, removes or makes a name by path, or
# changes its mode, owner, times or extended attributes, nor does what may
# do any of it: an open for writing (open, openat and their 64 forms unless
# every word of their flags is a reading flag, so also with flags the call's
# text does not show; openat2; fopen and freopen, and theirs, with any mode
# but a reading one), creat, unlink, rename, link, symlink, mkdir, rmdir,
# mknod, mkfifo, truncate, remove, their *at forms, the temporary-file
# makers, chmod, chown, utime, utimes, utimensat, setxattr, removexattr and
# their l and *at forms, a raw system call (syscall), a command
# (system, popen), a program run (the exec family, posix_spawn), the C++
# library's file streams and file buffers for writing and its
# std::filesystem changes (last_write_time with a time to set among them),
# also through a namespace alias or a using-directive or -declaration of the
# file, or unqualified and found by argument-dependent lookup (remove_all(p)
# with p a path), and any of those host calls taken as a value (&::unlink, a table of
# them). A call spelt like one but the project's own (a member, also one
# called without "this->" in a member function of its class, a declaration,
# another number of arguments where the project shares the name, a comment
# or a text) does not count. Such a change goes through a directory the gate
# (src/platform/fsapi/fs_target.h) holds (FsDir) or the file API. Prints one
# line per place ("file:line: what"), and one per listed place that no longer
# has any ("file: what"), and fails when it prints any.
#
#   gate_seam.sh [ROOT]      the scan of the project at ROOT (default: this checkout)
#   gate_seam.sh --self      the scan proven on a tree it makes
set -euo pipefail
. "$(dirname "$0")/scan_lib.sh"

# The places that write by path themselves, one a line: the file and why.
# The gate's own source; code below the file API, which the file API stands
# on and so cannot use; test-only tools, which make their scratch trees and
# fixtures directly. A place whose calls are gone leaves the list.
allowed=$(cat <<'LIST'
src/platform/fsapi/fs_target.cpp      the gate: the one source that makes, changes or removes a host name
src/platform/cpu/backtrace.cpp        below the file API: the backtrace probes a word by a raw write() to a descriptor, past the address checker
src/platform/zonefile/zone_file.cpp   below the file API: makes, empties and removes the zone file, which holds the node memory and comes before the file API
src/platform/board/scc.cpp            below the file API: the serial lines open their host terminals and make and remove their "tty<N>_ext" links
tools/dbfixture/dbfixture.cpp         test-only: writes the fixtures of table files from the format alone, no project code linked
tools/fixturekit/FixtureWriter.cpp    test-only: builds a fixture container in a scratch directory, gives it the usual mode and renames it into place
tools/keldo_dump/dump_container.cpp   test-only: unpacks a container into a scratch directory to read it, and opens up and removes that
tools/logprobe/logprobe.cpp           test-only: each clean-up routine appends its digit to "sweep.txt", which the test reads
tools/scc_probe/scc_probe.cpp         test-only: removes the zone file of the node it started
tests/support/test_files.cpp          test-only: makes and removes the tests' scratch directories and their own devices
tests/support/unprivileged.cpp        test-only: hands a test's scratch tree to the unprivileged user the test becomes
tests/support/syscall_probe.cpp       test-only: runs the program it traces and makes the raw system calls whose count the probe compares
tests/fuzz/fuzz_support.cpp           test-only: makes and empties the fuzz targets' scratch node root
bench/datamngt_bench.cpp              test-only: a benchmark's scratch directory and its measured files
bench/dmengine_bench.cpp              test-only: a benchmark's scratch directory
bench/syscall_count.cpp               test-only: writes the counts of a run it measures
LIST
)

scanner=$(cat <<'PERL'
require $ENV{SCAN_LIB};
# Host calls that make, change or remove a name by path, or may do anything,
# each with what it does and the host's number of arguments where the
# project's own functions and members share the name ("" takes any number).
my (%calls, %what);
sub calls { my ($what, $arity) = splice @_, 0, 2; for (@_) { $calls{$_} = $arity; $what{$_} = $what; } }
my $changes = "changes a name by path";
calls($changes, "", qw(creat creat64 unlinkat renameat renameat2 linkat symlinkat mkdirat mknodat mkfifoat mkstemp
                       mkstemp64 mkostemp mkostemp64 mkstemps mkstemps64 mkostemps mkostemps64 mkdtemp tempnam));
calls($changes, 0, qw(tmpfile tmpfile64));
calls($changes, 1, qw(unlink rmdir remove tmpnam));
calls($changes, 2, qw(rename link symlink mkdir mkfifo truncate truncate64));
calls($changes, 3, qw(mknod));
calls("changes a name's metadata by path", "", qw(chmod lchmod fchmodat chown lchown fchownat utime utimes lutimes futimesat
                                                  utimensat setxattr lsetxattr removexattr lremovexattr));
calls("opens by path, its flags unseen", "", qw(openat2));
calls("makes a raw system call", "", qw(syscall));
calls("runs a program", "", qw(execl execle execlp execv execve execvp execvpe execveat fexecve posix_spawn posix_spawnp));
calls("runs a command", 1, qw(system));
calls("runs a command", 2, qw(popen));
# Opens judged by their flags: the flags' argument (from 0) and the host's
# numbers of arguments. Such an open reads only when every word of its flags
# is a reading flag: a variable or any other word does not show that it reads.
my %flagArg = (open => [1, "2-3"], open64 => [1, "2-3"], openat => [2, "3-4"], openat64 => [2, "3-4"]);
my $readFlags = qr{^(?:[\s|()]|\bO_(?:RDONLY|PATH|CLOEXEC|NOFOLLOW|DIRECTORY|NONBLOCK|NDELAY|NOCTTY|NOATIME|LARGEFILE)\b)+$};
# Opens judged by their mode: the mode's argument.
my %modeArg = (fopen => 1, fopen64 => 1, freopen => 1, freopen64 => 1);
my @fsChanges = qw(remove remove_all rename create_directory create_directories create_symlink create_directory_symlink
                   create_hard_link copy copy_file copy_symlink resize_file permissions last_write_time);
# The std::filesystem changes that only read with this number of arguments,
# or with one more that is an error code the file declares.
my %fsReadsWith = (last_write_time => 1);
my @streams = qw(ofstream wofstream basic_ofstream fstream wfstream basic_fstream filebuf wfilebuf basic_filebuf);
my @hostNames = sort { length $b <=> length $a || $a cmp $b } keys %calls, keys %flagArg, keys %modeArg;

if (@ARGV && $ARGV[0] eq "--names") {
  print "$_()\n" for sort @hostNames;
  print "filesystem::$_()\n" for @fsChanges;
  print "$_\n" for @streams;
  exit 0;
}

my (%sources, %classes, %enumerators);
chomp(my @files = <STDIN>);
for my $file (@files) {
  my ($text, $code) = scan_texts($file);
  $code =~ s{^[ \t]*#[ \t]*(?:include|if|ifdef|ifndef|elif|else|endif|undef|pragma|error|warning)\b[^\n]*}{ blank($&) }mge;
  my @blocks = blocks($code);
  index_classes(\%classes, $code, @blocks);
  while ($code =~ m{\benum\b[^{};]*\{([^{}]*)\}}g) { $enumerators{$_} = 1 for $1 =~ m{(?:^|,)\s*([A-Za-z_]\w*)}g; }
  $sources{$file} = [$text, $code, \@blocks];
}

# The host's calls, [offset, what] each; a name called unqualified in a
# member function of a class that declares it (or whose base does) is the
# class's member, whatever its arguments.
sub call_hits {
  my ($text, $code, $blocks) = @_;
  my @hits;
  for my $call (free_calls($code, sub { exists $calls{$_[0]} || exists $flagArg{$_[0]} || exists $modeArg{$_[0]} })) {
    my ($name, $qualified, $at, $open) = @$call;
    next if $qualified eq $name && has_member(\%classes, scope_class($at, @$blocks), $name);
    my @args = call_arguments($code, $open);
    if (my $opens = $flagArg{$name}) {
      my $flags = $args[$opens->[0]] // "";
      next if !arity_fits($opens->[1], scalar @args) || $flags =~ $readFlags;
      push @hits, [$at, "opens by path for writing: $name()"];
    } elsif (exists $modeArg{$name}) {
      my $mode = (call_arguments($text, $open))[$modeArg{$name}] // "";
      push @hits, [$at, "opens for writing: $name()"] if $mode !~ /^\s*"rb?"\s*$/;
    } elsif (arity_fits($calls{$name}, scalar @args)) {
      push @hits, [$at, "$what{$name}: $name()"];
    }
  }
  return @hits;
}

# The std::filesystem changes, qualified, through an alias of the namespace,
# unqualified after a using-directive or -declaration of the file, or
# unqualified and found by argument-dependent lookup: an argument of a type
# of the namespace (a name the file declares a path or a directory entry,
# or the entry of a loop over a directory iterator) or an expression of the
# namespace itself ("fs::path(a) / b").
sub filesystem_hits {
  my ($code, $blocks) = @_;
  my $space = qr{(?:::)?(?:std::)?(?:experimental::)?filesystem};
  my @aliases = $code =~ m{\bnamespace\s+(\w+)\s*=\s*$space\s*;}g;
  $space = qr{$space|\b(?:@{[join "|", @aliases]})\b} if @aliases;
  my $names = join "|", @fsChanges;
  my %codes = map { $_ => 1 } $code =~ m{\berror_code\s*&?\s*([A-Za-z_]\w*)}g;
  my (@hits, %bare);
  while ($code =~ m{(?<![\w:])(?:$space)::($names)\s*\(}g) {
    my ($name, $at, $open) = ($1, $-[0], $+[0]);
    push @hits, [$at, "changes a name by path: filesystem::$name()"] if fs_changes($code, \%codes, $name, $open);
  }
  if ($code =~ m{\busing\s+namespace\s+(?:$space)\s*;}) { $bare{$_} = 1 for @fsChanges; }
  while ($code =~ m{\busing\s+(?:$space)::($names)\s*;}g) { $bare{$1} = 1; }
  my $typed = fs_typed($code, $space);
  my %change = map { $_ => 1 } @fsChanges;
  for my $call (free_calls($code, sub { $change{$_[0]} })) {
    my ($name, $qualified, $at, $open) = @$call;
    next if $qualified ne $name || !fs_changes($code, \%codes, $name, $open);
    if (!$bare{$name}) {
      next if has_member(\%classes, scope_class($at, @$blocks), $name);
      next if !grep { /(?<![\w.>])(?:$space)::/ || $typed && /$typed/ } call_arguments($code, $open);
    }
    push @hits, [$at, "changes a name by path: filesystem::$name()"];
  }
  return @hits;
}

# A pattern of the names the file declares of a type of std::filesystem
# that argument-dependent lookup searches (a path, a directory entry, the
# entry of a loop over a directory iterator), or undef where it declares
# none.
sub fs_typed {
  my ($code, $space) = @_;
  my $types = qr{(?:$space)::(?:path|directory_entry)\b};
  $types = qr{$types|(?<![\w:])(?:path|directory_entry)\b}
    if $code =~ m{\busing\s+(?:$space)::(?:path|directory_entry)\s*;};
  my %names;
  while ($code =~ m{(?:$types)\s*(?:\bconst\b\s*)?(?:[&*]+\s*)?(?:\bconst\b\s*)?([A-Za-z_]\w*)}g) { $names{$1} = 1; }
  while ($code =~ m{\bfor\s*\(\s*(?:const\s+)?auto\s*[&*]*\s*([A-Za-z_]\w*)\s*:\s*(?:$space)::(?:recursive_)?directory_iterator\b}g) {
    $names{$1} = 1;
  }
  delete $names{$_} for qw(const operator);
  return undef if !%names;
  my $list = join "|", sort keys %names;
  return qr{(?<![\w.>:])(?:$list)\b};
}

# Whether the std::filesystem call of name, its arguments from $open, changes
# a name: every call of a change does, but one of %fsReadsWith with that many
# arguments, or with one more that is an error code the file declares
# (%$codes).
sub fs_changes {
  my ($code, $codes, $name, $open) = @_;
  my $reads = $fsReadsWith{$name} // return 1;
  my @args = call_arguments($code, $open);
  (my $last = $args[-1] // "") =~ s/^\s+|\s+$//g;
  return !(@args == $reads || @args == $reads + 1 && $codes->{$last});
}

# The C++ library's file streams and buffers that write, and a stream's own
# buffer opened anew.
sub stream_hits {
  my ($code) = @_;
  my $types = join "|", @streams;
  my @hits;
  while ($code =~ m{(?<![\w.>:])(?:(?:::)?std::)?($types)\b}g) { push @hits, [$-[0], "writes a file by path: $1"]; }
  while ($code =~ m{\brdbuf\s*\(\s*\)\s*->\s*open\s*\(}g) { push @hits, [$-[0], "writes a file by path: filebuf::open()"]; }
  return @hits;
}

# A host call taken as a value, to be called later where no scan sees it; a
# name the file declares itself (a variable, a parameter, a function of the
# project's, a function pointer's declarator "(*name)") is its own where it
# stands unqualified, as is an enumerator the project declares anywhere.
sub value_hits {
  my ($code) = @_;
  my $names = join "|", @hostNames;
  my (%own, @hits);
  while ($code =~ m{(?<![\w.>:])($names)\b}g) {
    my ($name, $at) = ($1, $-[0]);
    $own{$name} = 1 if declared($code, $at) || substr($code, 0, $at) =~ /\(\s*\*\s*\z/;
  }
  while ($code =~ m{(?<![\w.>:])((?:(?:::)?std::|::)?)($names)\b(?!\s*(?:\(|::|\w))}g) {
    my ($qualifier, $name, $at) = ($1, $2, $-[0]);
    next if declared($code, $at) || $qualifier eq "" && ($own{$name} || $enumerators{$name});
    push @hits, [$at, "takes a host call that changes a name as a value: $name"];
  }
  return @hits;
}

my %allowed = map { /^\s*(\S+)/ ? ($1 => 0) : () } grep { /\S/ } split /\n/, $ENV{GATE_ALLOWED} // "";
my $found = 0;
for my $file (@files) {
  my ($text, $code, $blocks) = @{$sources{$file}};
  my %seen;
  my @hits = grep { !$seen{$_->[0]}++ }
    call_hits($text, $code, $blocks), filesystem_hits($code, $blocks), stream_hits($code), value_hits($code);
  (my $name = $file) =~ s{^\./}{};
  if (exists $allowed{$name}) { $allowed{$name} += @hits; next; }
  $found = 1 if report($file, $code, @hits);
}
for my $name (sort grep { !$allowed{$_} } keys %allowed) {
  print "$name: listed as a place that writes by path, but has no such call\n";
  $found = 1;
}
exit $found;
PERL
)

# The folders whose sources go into the programs and libraries of the build,
# each scanned at any depth.
scanned="src tools tests/support tests/fuzz bench"

scan() {
  local root=$1 folder
  for folder in $scanned; do
    [ -d "$root/$folder" ] || { echo "$folder: no such folder"; return 2; }
  done
  (cd "$root" && find $scanned -type f \
      \( -name '*.h' -o -name '*.hh' -o -name '*.hpp' -o -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.cxx' \) |
    sort | GATE_ALLOWED=$allowed perl -e "$scanner")
}

self_test() {
  tree=$(mktemp -d)
  trap 'rm -rf "$tree"' EXIT
  mkdir -p "$tree/src/platform/fsapi" "$tree/src/platform/common" "$tree/src/platform/zonefile" "$tree/src/nodefs/deep/er" \
    "$tree/src/app" "$tree/tools/fsshell" "$tree/tools/fsdiag" "$tree/tools/keldo_dump/kit" "$tree/tests/support" \
    "$tree/tests/fuzz" "$tree/bench"
  allowed=$(printf '%s\n' "src/platform/fsapi/fs_target.cpp      the gate" \
    "src/platform/zonefile/zone_file.cpp   below the file API" "tools/keldo_dump/kit/scratch.cpp      a test-only tool")
  # Allowed: the places listed, reads by path, descriptors, members (also
  # called without "this->" in a member function of a class that has them)
  # and the project's own functions, variables and enumerators named like
  # host calls, declarations, comments, texts and includes.
  cat >"$tree/src/platform/fsapi/fs_target.cpp" <<'CPP'
int a() { ::unlinkat(d, n, 0); ::renameat2(d, a, d, b, 0); return ::openat(d, n, O_WRONLY | O_CREAT, 0666); }
CPP
  cat >"$tree/src/platform/zonefile/zone_file.cpp" <<'CPP'
int z() { return openat(dirFd, name, openFlags, fileMode); }
CPP
  cat >"$tree/tools/keldo_dump/kit/scratch.cpp" <<'CPP'
bool s(char* name) { return ::mkdtemp(name) != nullptr && ::rmdir(name) == 0; }
CPP
  cat >"$tree/src/nodefs/clean.cpp" <<'CPP'
#include <fstream>
#include <sys/syscall.h>
// ::unlink(path), open(n, O_WRONLY | O_CREAT) and std::rename(a, b) in a comment
/* mkdir(d, 0777) fopen(n, "w") fs::remove(p) using namespace std::filesystem; auto f = &::unlink; */
struct F { int open(const char*, unsigned); bool remove(const char*); int rename(const char*, const char*); };
struct G : public F { int again(unsigned o) { return open("x", o); } };
struct H final : G { int go(unsigned o); };
struct Ops { int (*unlink)(const char*); long syscall(int); };
enum class Kind { file, link };
enum Dir { lookup, remove = 2 };
using ::unlink;
using std::filesystem::last_write_time;
int F::open(const char* name, unsigned o) { return remove(name) ? 0 : rename(name, name); }
int H::go(unsigned o) { return open("y", o) + openat2Count(); }
int c(F& f, F* p, std::vector<int>& v, const FsDir& dir, Ops& ops, Dir d, System& x) {
  const char* t = "unlink(t) ::rename(a, b) fopen(n, \"w\") popen( system(cat) // ";
  char c = '"';
  f.open(t, 4); p->remove(t); F::remove(t); dir.remove("x"); p->rename(t, t); ops.unlink(t); ops.syscall(1);
  v.erase(std::remove(v.begin(), v.end(), 0), v.end());
  int fd = ::open(t, O_RDONLY | O_CLOEXEC) + ::open64(t, O_RDONLY);
  int dirFd = ::openat(fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  int ro = ::openat(fd, t, (O_RDONLY | O_NOFOLLOW) | O_NONBLOCK | O_NOCTTY | O_NOATIME | O_LARGEFILE | O_NDELAY, 0);
  FILE* in = std::fopen(t, "r");
  FILE* in64 = fopen64(t, "rb");
  FILE* out = ::fdopen(fd, "a");
  FSunlink(t); FSmkdir(t, 0777); FSopen(t, FS_O_WRONLY | FS_O_CREAT, 0666); ::write(fd, t, 1); ::ftruncate(fd, 0);
  ::fchmod(fd, 0600); ::fchown(fd, 0, 0); ::futimens(fd, nullptr); ::fsetxattr(fd, "user.k", t, 1, 0);
  x.chmod(t); x.execv(t); x.posix_spawn();
  x.system(); x.popen(t); syscallCount(t); systemName(); Kind k = Kind::link; bool r = d == remove;
  std::ifstream is(t); std::wifstream wis(t); std::basic_ifstream<char> bis(t); std::filesystem::path path(t);
  std::filesystem::exists(path); namespace files = project::files; files::remove(t); files::copy(t, t);
  std::error_code ec; std::filesystem::last_write_time(path, ec);
  bool same = std::filesystem::last_write_time(path) == last_write_time(path);
  copy(v.begin(), v.end(), v.begin()); remove_all(v); permissions(t); create_directories(x.chmod(t));
  f.copy_file(path, path); p->remove_all(path); Tree::remove_all(path);
  int link = 0; char open[4] = {}; link += open[0];
  auto* mine = &rename;
  return fd + dirFd + ro + (in != nullptr) + (in64 != nullptr) + (out != nullptr) + c + r + same + link + (mine != nullptr);
}
int remove(const char* name, int& error);
bool rename(const char* from, const char* to);
CPP
  cp "$tree/src/nodefs/clean.cpp" "$tree/tools/fsshell/clean.cpp"
  local -a cases=(
    'int r = ::unlink(path);'                          'changes a name by path: unlink()'
    'unlink(name.c_str());'                            'changes a name by path: unlink()'
    'const char* u = "x//y"; ::unlink(u);'             'changes a name by path: unlink()'
    'int r = std::remove(name);'                       'changes a name by path: remove()'
    'int r = ::std::remove(name);'                     'changes a name by path: remove()'
    'int r = std::rename(from, to);'                   'changes a name by path: rename()'
    'int r = ::renameat(d, a, d, b);'                  'changes a name by path: renameat()'
    'int r = renameat2(d, a, d, b, RENAME_EXCHANGE);'  'changes a name by path: renameat2()'
    'int r = ::unlinkat(d, n, 0);'                     'changes a name by path: unlinkat()'
    'int r = mkdir(name, 0777);'                       'changes a name by path: mkdir()'
    'int r = ::mkdirat(d, n, 0777);'                   'changes a name by path: mkdirat()'
    'int r = ::rmdir(name);'                           'changes a name by path: rmdir()'
    'int r = ::link(a, b);'                            'changes a name by path: link()'
    'int r = ::linkat(d, a, d, b, 0);'                 'changes a name by path: linkat()'
    'int r = symlink(a, b);'                           'changes a name by path: symlink()'
    'int r = ::symlinkat(a, d, b);'                    'changes a name by path: symlinkat()'
    'int r = ::mkfifo(n, 0666);'                       'changes a name by path: mkfifo()'
    'int r = mkfifoat(d, n, 0600);'                    'changes a name by path: mkfifoat()'
    'int r = ::mknod(n, S_IFCHR, d);'                  'changes a name by path: mknod()'
    'int r = ::mknodat(d, n, S_IFIFO, 0);'             'changes a name by path: mknodat()'
    'int r = ::truncate(n, 0);'                        'changes a name by path: truncate()'
    'int r = truncate64(n, 0);'                        'changes a name by path: truncate64()'
    'int r = ::creat(n, 0666);'                        'changes a name by path: creat()'
    'int r = creat64(n, 0600);'                        'changes a name by path: creat64()'
    'int fd = mkstemp(name);'                          'changes a name by path: mkstemp()'
    'int fd = ::mkstemp64(name);'                      'changes a name by path: mkstemp64()'
    'int fd = ::mkostemp(&name[0], O_CLOEXEC);'        'changes a name by path: mkostemp()'
    'int fd = mkostemp64(name, O_CLOEXEC);'            'changes a name by path: mkostemp64()'
    'int fd = ::mkstemps(name, 4);'                    'changes a name by path: mkstemps()'
    'int fd = mkstemps64(name, 4);'                    'changes a name by path: mkstemps64()'
    'int fd = ::mkostemps(name, 4, O_CLOEXEC);'        'changes a name by path: mkostemps()'
    'int fd = mkostemps64(name, 4, 0);'                'changes a name by path: mkostemps64()'
    'char* d = ::mkdtemp(name);'                       'changes a name by path: mkdtemp()'
    'char* n = tempnam(dir, "k");'                     'changes a name by path: tempnam()'
    'char* n = std::tmpnam(buffer);'                   'changes a name by path: tmpnam()'
    'FILE* f = std::tmpfile();'                        'changes a name by path: tmpfile()'
    'FILE* f = ::tmpfile64();'                         'changes a name by path: tmpfile64()'
    'int r = ::chmod(name, 0644);'                     "changes a name's metadata by path: chmod()"
    'int r = lchmod(name, 0600);'                      "changes a name's metadata by path: lchmod()"
    'int r = ::fchmodat(d, n, S_IRWXU, 0);'            "changes a name's metadata by path: fchmodat()"
    'int r = chown(name, uid, gid);'                   "changes a name's metadata by path: chown()"
    'int r = ::lchown(path.c_str(), 65534, 65534);'    "changes a name's metadata by path: lchown()"
    'int r = fchownat(d, n, uid, gid, AT_SYMLINK_NOFOLLOW);' "changes a name's metadata by path: fchownat()"
    'int r = ::utime(name, &times);'                   "changes a name's metadata by path: utime()"
    'int r = utimes(name, tv);'                        "changes a name's metadata by path: utimes()"
    'int r = ::lutimes(name, tv);'                     "changes a name's metadata by path: lutimes()"
    'int r = futimesat(d, n, tv);'                     "changes a name's metadata by path: futimesat()"
    'int r = ::utimensat(d, n, ts, AT_SYMLINK_NOFOLLOW);' "changes a name's metadata by path: utimensat()"
    'int r = setxattr(name, "user.k", v, n, 0);'       "changes a name's metadata by path: setxattr()"
    'int r = ::lsetxattr(name, "user.k", v, n, XATTR_CREATE);' "changes a name's metadata by path: lsetxattr()"
    'int r = removexattr(name, "user.k");'             "changes a name's metadata by path: removexattr()"
    'int r = ::lremovexattr(name, "user.k");'          "changes a name's metadata by path: lremovexattr()"
    'int fd = ::open(name, O_WRONLY | O_CREAT, 0666);' 'opens by path for writing: open()'
    'int fd = open(name, O_RDWR);'                     'opens by path for writing: open()'
    'int fd = ::open(name, flags, 0666);'              'opens by path for writing: open()'
    'int fd = open(name, flags, 0666);'                'opens by path for writing: open()'
    'int Zone::take(int flags) { return open(n, flags); }' 'opens by path for writing: open()'
    'int fd = ::open(name, O_RDONLY | O_TRUNC);'       'opens by path for writing: open()'
    'int fd = ::open64(name, O_WRONLY);'               'opens by path for writing: open64()'
    'int fd = ::openat(d, n, O_WRONLY | O_APPEND);'    'opens by path for writing: openat()'
    'int fd = openat(d, n, flags | O_NOFOLLOW);'       'opens by path for writing: openat()'
    'int fd = openat(d, n, openFlags, 0600);'          'opens by path for writing: openat()'
    'int fd = openat64(d, n, O_CREAT | O_EXCL, 0600);' 'opens by path for writing: openat64()'
    'int fd = ::open(name, O_RDONLY | flags);'         'opens by path for writing: open()'
    'int fd = open(name, O_RDONLY | O_CREAT, 0600);'   'opens by path for writing: open()'
    'int fd = ::open(name, O_RDONLY | (follow ? 0 : O_NOFOLLOW));' 'opens by path for writing: open()'
    'int fd = open64(name, O_RDONLY | 0100, 0600);'    'opens by path for writing: open64()'
    'int fd = ::openat(d, n, O_RDONLY | O_CLOEXEC | extra);' 'opens by path for writing: openat()'
    'int fd = openat64(d, n, O_RDONLY | O_NOFOLLOW | O_TRUNC);' 'opens by path for writing: openat64()'
    'long fd = ::openat2(d, n, &how, sizeof how);'     'opens by path, its flags unseen: openat2()'
    'FILE* f = std::fopen(name, "w");'                 'opens for writing: fopen()'
    'FILE* f = fopen(name, append ? "a" : "w");'       'opens for writing: fopen()'
    "char q = '\"'; FILE* f = fopen(name, \"w\");"     'opens for writing: fopen()'
    'FILE* f = ::fopen64(name, "w+");'                 'opens for writing: fopen64()'
    'FILE* f = ::freopen(name, "a", stderr);'          'opens for writing: freopen()'
    'FILE* f = freopen64(name, "a", stdout);'          'opens for writing: freopen64()'
    'long r = ::syscall(SYS_unlink, name);'            'makes a raw system call: syscall()'
    'long r = syscall(SYS_write, fd, b, n);'           'makes a raw system call: syscall()'
    'int r = std::system(command);'                    'runs a command: system()'
    'FILE* p = ::popen(command, "r");'                 'runs a command: popen()'
    '::execl("/bin/sh", "sh", "-c", command, nullptr);' 'runs a program: execl()'
    'execle(path, name, nullptr, envp);'               'runs a program: execle()'
    '::execlp(program, program, nullptr);'             'runs a program: execlp()'
    'execv(path, argv);'                               'runs a program: execv()'
    '::execve(path, argv, envp);'                      'runs a program: execve()'
    'execvp(argv[0], argv);'                           'runs a program: execvp()'
    '::execvpe(file, argv, envp);'                     'runs a program: execvpe()'
    'execveat(d, n, argv, envp, AT_EMPTY_PATH);'       'runs a program: execveat()'
    '::fexecve(fd, argv, envp);'                       'runs a program: fexecve()'
    'int r = posix_spawn(&pid, path, nullptr, nullptr, argv, envp);' 'runs a program: posix_spawn()'
    'int r = ::posix_spawnp(&pid, file, &actions, &attributes, argv, environ);' 'runs a program: posix_spawnp()'
    'std::ofstream out(name);'                         'writes a file by path: ofstream'
    'std::wofstream out(name);'                        'writes a file by path: wofstream'
    'std::basic_ofstream<char> out(name);'             'writes a file by path: basic_ofstream'
    'std::fstream io(name, std::ios::in | std::ios::out);' 'writes a file by path: fstream'
    'std::wfstream io(name);'                          'writes a file by path: wfstream'
    'std::basic_fstream<char> io(name);'               'writes a file by path: basic_fstream'
    'std::filebuf fb; fb.open(name, std::ios::out);'   'writes a file by path: filebuf'
    'std::wfilebuf fb;'                                'writes a file by path: wfilebuf'
    'std::basic_filebuf<char> fb;'                     'writes a file by path: basic_filebuf'
    'in.rdbuf()->open(name, std::ios::out);'           'writes a file by path: filebuf::open()'
    'std::filesystem::remove(p);'                      'changes a name by path: filesystem::remove()'
    'std::filesystem::remove_all(dir);'                'changes a name by path: filesystem::remove_all()'
    'std::filesystem::rename(a, b);'                   'changes a name by path: filesystem::rename()'
    '::std::filesystem::create_directory(p);'          'changes a name by path: filesystem::create_directory()'
    'std::filesystem::create_directories(p);'          'changes a name by path: filesystem::create_directories()'
    'filesystem::create_symlink(a, b);'                'changes a name by path: filesystem::create_symlink()'
    'std::filesystem::create_directory_symlink(a, b);' 'changes a name by path: filesystem::create_directory_symlink()'
    'std::filesystem::create_hard_link(a, b);'         'changes a name by path: filesystem::create_hard_link()'
    'std::filesystem::copy(a, b);'                     'changes a name by path: filesystem::copy()'
    'std::filesystem::copy_file(a, b);'                'changes a name by path: filesystem::copy_file()'
    'std::filesystem::copy_symlink(a, b);'             'changes a name by path: filesystem::copy_symlink()'
    'std::filesystem::resize_file(p, 0);'              'changes a name by path: filesystem::resize_file()'
    'std::filesystem::permissions(p, perms);'          'changes a name by path: filesystem::permissions()'
    'std::filesystem::last_write_time(p, t);'          'changes a name by path: filesystem::last_write_time()'
    'std::error_code ec; std::filesystem::last_write_time(p, when, ec);'
                                                       'changes a name by path: filesystem::last_write_time()'
    'void f(Time ec) { std::filesystem::last_write_time(p, ec); }'
                                                       'changes a name by path: filesystem::last_write_time()'
    'namespace fs = std::filesystem; void f(const fs::path& p) { fs::remove(p); }'
                                                       'changes a name by path: filesystem::remove()'
    'namespace xfs = std::experimental::filesystem; bool g() { return xfs::copy_file(a, b); }'
                                                       'changes a name by path: filesystem::copy_file()'
    'using namespace std::filesystem; void f() { remove_all(p); }'
                                                       'changes a name by path: filesystem::remove_all()'
    'namespace fs = std::filesystem; using namespace fs; void f() { copy(a, b); }'
                                                       'changes a name by path: filesystem::copy()'
    'using std::filesystem::create_directories; void f() { create_directories(p); }'
                                                       'changes a name by path: filesystem::create_directories()'
    'namespace fs = std::filesystem; using fs::resize_file; void f() { resize_file(p, 0); }'
                                                       'changes a name by path: filesystem::resize_file()'
    'using std::filesystem::last_write_time; void f(Time t) { last_write_time(p, t); }'
                                                       'changes a name by path: filesystem::last_write_time()'
    'void f(const std::filesystem::path& p) { remove_all(p); }'
                                                       'changes a name by path: filesystem::remove_all()'
    'void f(std::filesystem::path p, std::error_code& ec) { remove(p, ec); }'
                                                       'changes a name by path: filesystem::remove()'
    'namespace fs = std::filesystem; void f(fs::path const& a, fs::path b) { rename(a, b, ec); }'
                                                       'changes a name by path: filesystem::rename()'
    'void f() { create_directory(std::filesystem::path(a)); }'
                                                       'changes a name by path: filesystem::create_directory()'
    'namespace fs = std::filesystem; void f() { create_directories(fs::temp_directory_path() / "k"); }'
                                                       'changes a name by path: filesystem::create_directories()'
    'using std::filesystem::path; void f(const path& a) { create_symlink(a, "l"); }'
                                                       'changes a name by path: filesystem::create_symlink()'
    'void f(const std::filesystem::directory_entry& e) { create_directory_symlink(e, "l"); }'
                                                       'changes a name by path: filesystem::create_directory_symlink()'
    'for (const auto& e : std::filesystem::directory_iterator(d)) create_hard_link(e.path(), t);'
                                                       'changes a name by path: filesystem::create_hard_link()'
    'for (auto e : std::filesystem::recursive_directory_iterator(d)) copy(e, t);'
                                                       'changes a name by path: filesystem::copy()'
    'std::filesystem::path from(a); bool ok = copy_file(from, to);'
                                                       'changes a name by path: filesystem::copy_file()'
    'std::filesystem::path* p = &q; copy_symlink(*p, to);'
                                                       'changes a name by path: filesystem::copy_symlink()'
    'void f(std::filesystem::path p) { resize_file(p / "x", 0); }'
                                                       'changes a name by path: filesystem::resize_file()'
    'void f(std::filesystem::path p) { permissions(p, std::filesystem::perms::none); }'
                                                       'changes a name by path: filesystem::permissions()'
    'void f(std::filesystem::path p, Time t) { last_write_time(p, t); }'
                                                       'changes a name by path: filesystem::last_write_time()'
    'auto* f = &::unlink;'                             'takes a host call that changes a name as a value: unlink'
    'auto f = unlink;'                                 'takes a host call that changes a name as a value: unlink'
    'int r = apply(path, ::remove);'                   'takes a host call that changes a name as a value: remove'
    'const Op ops[] = {{"x", ::rename}};'              'takes a host call that changes a name as a value: rename'
    'int (*make)(const char*, mode_t) = mkdir;'        'takes a host call that changes a name as a value: mkdir'
    'auto run = &std::system;'                         'takes a host call that changes a name as a value: system'
    'auto* own = &::chmod;'                            'takes a host call that changes a name as a value: chmod'
    'int r = run(::execv, argv);'                      'takes a host call that changes a name as a value: execv'
  )
  local failed=0 name i
  local -A shown=()
  # Each case in a file of its own: in the file API, below it, above it at
  # any depth, in the program's folder and in the tools.
  check_planted "$tree" "src/platform/fsapi src/platform/common src/nodefs/deep/er src/app tools/fsdiag tools/keldo_dump/kit tests/support tests/fuzz bench" \
    "${cases[@]}" || failed=1
  # Every call name, change and stream the scan knows has a planted case.
  for ((i = 1; i < ${#cases[@]}; i += 2)); do shown[${cases[i]#*: }]=1; done
  for name in $(perl -e "$scanner" -- --names); do
    [ -n "${shown[$name]:-}" ] || { echo "FAIL: no planted case shows $name"; failed=1; }
  done
  # A listed place that no longer writes by path, or no longer exists, fails.
  allowed+=$(printf '\n%s' "src/nodefs/clean.cpp   stale" "src/gone.cpp           stale")
  local status=0 out want
  out=$(scan "$tree") || status=$?
  want='src/gone.cpp: listed as a place that writes by path, but has no such call
src/nodefs/clean.cpp: listed as a place that writes by path, but has no such call'
  [ "$status" = 1 ] && [ "$out" = "$want" ] || { echo "FAIL: stale lines of the list gave status $status: $out"; failed=1; }
  [ "$failed" = 0 ] && echo "the scan knows every name and form, and a stale line of the list fails"
  return "$failed"
}

if [ "${1:-}" = --self ]; then
  self_test
else
  root=${1:-$(dirname "$0")/../../..}
  if scan "$root"; then
    echo "no name is written, made, changed, renamed or removed by path outside the gate and the places listed"
  else
    echo "FAIL: the calls above go through the gate (src/platform/fsapi/fs_target.h) or the file API; a listed place without such calls leaves the list"
    exit 1
  fi
fi
