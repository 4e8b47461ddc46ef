#!/usr/bin/env bash
# Keeps the gate the only way to write by path where the compiled objects
# cannot show it: symbol_seam.sh finds every import of a call that writes by
# path, and confines the opens by path (open, openat and their 64 forms,
# fopen, freopen and theirs, a file buffer's open), whose flags no symbol
# shows, to the places host_places.list allows them: the gate and the
# writers, and a few readers ("opens"). Of the sources of those readers, and
# the project's headers they include, this scan reads each open's flags: an open counts as a write unless every word
# of its flags is a reading flag (so also with flags the call's text does not
# show), fopen and freopen unless their mode reads ("r", "rb"); and an open
# taken as a value (&::open, "= open;", a macro that names one), whose flags
# no call shows. A name spelt like one but the project's own (a member, also
# one named without "this->" in a member function of its class, a variable
# or a parameter in its scope, a declaration, a call with another number of
# arguments, a comment or a text) does not count. Such a
# write goes through a directory the gate (src/platform/fshost/fs_target.h)
# holds (FsDir) or the file API.
# Prints one line per place ("file:line: what") and fails when it finds any.
#
#   gate_seam.sh [ROOT [LIST]]   the scan of the project at ROOT (default: this checkout)
#   gate_seam.sh --self          the scan proven on a tree it makes
set -euo pipefail
. "$(dirname "$0")/../../e2e/on_exit_lib.sh"
. "$(dirname "$0")/scan_lib.sh"

scanner=$(cat <<'PERL'
require $ENV{SCAN_LIB};
# Opens judged by their flags: the flags' argument (from 0) and the host's
# numbers of arguments. Such an open reads only when every word of its flags
# is a reading flag: a variable or any other word does not show that it reads.
my %flagArg = (open => [1, "2-3"], open64 => [1, "2-3"], openat => [2, "3-4"], openat64 => [2, "3-4"]);
my $readFlags = qr{^(?:[\s|()]|\bO_(?:RDONLY|PATH|CLOEXEC|NOFOLLOW|DIRECTORY|NONBLOCK|NDELAY|NOCTTY|NOATIME|LARGEFILE)\b)+$};
# Opens judged by their mode: the mode's argument.
my %modeArg = (fopen => 1, fopen64 => 1, freopen => 1, freopen64 => 1);
my $names = join "|", sort { length $b <=> length $a } keys %flagArg, keys %modeArg;

my (%sources, %classes);
chomp(my @files = <STDIN>);
for my $file (@files) {
  my ($text, $code) = scan_texts($file);
  $code =~ s{^[ \t]*#[ \t]*(?:include|if|ifdef|ifndef|elif|else|endif|undef|pragma|error|warning)\b[^\n]*}{ blank($&) }mge;
  my @blocks = blocks($code);
  index_classes(\%classes, $code, @blocks);
  $sources{$file} = [$text, $code, \@blocks];
}

# The opens that may write, [offset, what] each; a name called unqualified
# in a member function of a class that declares it (or whose base does) is
# the class's member, whatever its arguments.
sub open_hits {
  my ($text, $code, $blocks) = @_;
  my @hits;
  for my $call (free_calls($code, sub { exists $flagArg{$_[0]} || exists $modeArg{$_[0]} })) {
    my ($name, $qualified, $at, $open) = @$call;
    next if $qualified eq $name && has_member(\%classes, scope_class($at, @$blocks), $name);
    if (my $opens = $flagArg{$name}) {
      my @args = call_arguments($code, $open);
      my $flags = $args[$opens->[0]] // "";
      next if !arity_fits($opens->[1], scalar @args) || $flags =~ $readFlags;
      push @hits, [$at, "opens by path for writing: $name()"];
    } else {
      my $mode = (call_arguments($text, $open))[$modeArg{$name}] // "";
      push @hits, [$at, "opens for writing: $name()"] if $mode !~ /^\s*"rb?"\s*$/;
    }
  }
  # Named by a macro without a qualifier and not called there: the macro's
  # calls show no flags. Found at the macro's first line.
  my @macros;
  while ($code =~ m{^[ \t]*#[ \t]*define\b(?:[^\n\\]|\\[\s\S])*}mg) {
    my ($at, $macro) = ($-[0], $&);
    push @macros, [$at, $+[0]];
    while ($macro =~ m{(?<![\w.>:])($names)\b(?![ \t]*(?:\(|::))}g) {
      push @hits, [$at, "names an open in a macro: $1"];
    }
  }
  # Taken as a value (assigned, passed, returned, its address taken),
  # judged on its own line (what the next line holds is no call of it): the
  # host's by its qualifier; without one, unless the name there is the
  # file's own (a variable, a parameter or a data member the file declares,
  # in its scope; a member of the class whose member function it stands in)
  # or a macro's (above).
  my %scopes;
  while ($code =~ m{(?<![\w.>:])((?:::|(?:::)?std::)?)($names)\b(?![ \t]*(?:\(|::|\w))}g) {
    my ($qualifier, $name, $at) = ($1, $2, $-[0]);
    if ($qualifier eq "") {
      $scopes{$name} //= [variable_scopes($code, $name, @$blocks)];
      next if has_member(\%classes, scope_class($at, @$blocks), $name) ||
        grep { $_->[0] <= $at && $at < $_->[1] } @macros, @{$scopes{$name}};
    }
    push @hits, [$at, "takes an open as a value: $name"];
  }
  return @hits;
}

my $found = 0;
for my $file (@files) {
  $found = 1 if report($file, $sources{$file}[1], open_hits(@{$sources{$file}}));
}
exit $found;
PERL
)

# The places of LIST whose line allows KIND, one a line.
places() {  # LIST KIND
  awk -v kind="$2" '!/^[[:space:]]*(#|$)/ { n = split($1, k, ","); for (i = 1; i <= n; i++) if (k[i] == kind) print $2 }' "$1"
}

# The sources of ROOT below the places LIST allows an open but no write, and
# the project's headers they include at any depth (an inline open of one is
# the source's import), one a line.
sources() {  # ROOT LIST
  local opens writes
  opens=$(places "$2" opens)
  writes=$(places "$2" writes)
  [ -n "$opens" ] || return 0
  (cd "$1" && find $opens -type f \( -name '*.h' -o -name '*.hh' -o -name '*.hpp' -o -name '*.c' -o -name '*.cc' \
      -o -name '*.cpp' -o -name '*.cxx' \) |
    WRITES=$writes perl -ne 'my $s = $_; print $s if !grep { index($s, $_) == 0 } split /\n/, $ENV{WRITES}' |
    included | sort -u)
}

# The files on STDIN and the project's headers they include ("..." from the
# file's folder or from src/), at any depth.
included() {
  perl -e '
    my (%seen, @todo);
    chomp(@todo = <STDIN>);
    while (defined(my $file = shift @todo)) {
      next if $seen{$file}++;
      print "$file\n";
      open(my $fh, "<", $file) or next;
      my $dir = $file =~ m{^(.*)/} ? $1 : ".";
      while (<$fh>) {
        my ($name) = /^\s*#\s*include\s*"([^"]+)"/ or next;
        for my $path ("$dir/$name", "src/$name") {
          1 while $path =~ s{(?:^|/)\./}{/} || $path =~ s{[^/]+/\.\./}{};
          $path =~ s{^/}{};
          if (-f $path) { push @todo, $path; last; }
        }
      }
    }'
}

scan() {  # ROOT (the list: $list)
  local root=$1
  sources "$root" "$list" | (cd "$root" && perl -e "$scanner")
}

self_test() {
  tree=$(mktemp -d)
  on_exit 'rm -rf "$tree";'
  mkdir -p "$tree/src/platform/fsapi" "$tree/src/platform/common/deep" "$tree/tools/fsshell"
  list=$tree/list
  printf '%s\n' "opens   src/platform/                 reads" "writes  src/platform/fsapi/gate.cpp   the gate" >"$list"
  # Not scanned: the gate, and a place where no open may stand at all (the
  # symbol check's business).
  cat >"$tree/src/platform/fsapi/gate.cpp" <<'CPP'
int a() { return ::openat(d, n, O_WRONLY | O_CREAT, 0666) + fopen(n, "w"); }
CPP
  cp "$tree/src/platform/fsapi/gate.cpp" "$tree/tools/fsshell/tool.cpp"
  # Allowed: reading opens, members (also called without "this->" in a
  # member function of a class that has them), the project's own functions
  # and variables, declarations, comments, texts and includes.
  cat >"$tree/src/platform/fsapi/clean.cpp" <<'CPP'
#include <fstream>
// open(n, O_WRONLY | O_CREAT) and fopen(n, "w") in a comment
/* ::open(d, O_RDWR) auto f = &::open; */
struct F { int open(const char*, unsigned); FILE* fopen(const char*); };
struct G : public F { int again(unsigned o) { return open("x", o); } };
struct H final : G { int go(unsigned o); };
int F::open(const char* name, unsigned o) { return fopen(name) ? 0 : static_cast<int>(o); }
int H::go(unsigned o) { return open("y", o) + openat2Count(); }
int c(F& f, F* p, Ops& ops) {
  const char* t = "open(t, O_WRONLY) fopen(n, \"w\") // ";
  char q = '"';
  f.open(t, 4); p->open(t, O_RDWR); ops.openat(1, t, O_CREAT); FSopen(t, FS_O_WRONLY | FS_O_CREAT, 0666);
  int fd = ::open(t, O_RDONLY | O_CLOEXEC) + ::open64(t, O_RDONLY) + open(t) + open(t, 1, 2, 3);
  int dirFd = ::openat(fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  int ro = ::openat(fd, t, (O_RDONLY | O_NOFOLLOW) | O_NONBLOCK | O_NOCTTY | O_NOATIME | O_LARGEFILE | O_NDELAY, 0);
  FILE* in = std::fopen(t, "r");
  FILE* in64 = fopen64(t, "rb");
  int open = 0; char fopen[4] = {}; open += fopen[0];
  return fd + dirFd + ro + (in != nullptr) + (in64 != nullptr) + q + open;
}
int open(const char* name, int flags);
#define KELDO_READ(n) ::open(n, O_RDONLY | O_CLOEXEC)
#define KELDO_REOPEN(f, n) f.open(n, 1) + f->fopen(n)
#define KELDO_OPEN_MODE "r"
struct Door { bool open = false; int fopen64[2] = {}; bool shut() const { return !open; } int count() const; };
int Door::count() const { return open ? fopen64[0] : 0; }
int shown(bool open, const Door& d, const Door* p) { return open + d.open + p->open + sizeof(Door::open); }
auto any = [](int openat) { return openat; };
int loop() { int n = 0; for (int freopen = 0; freopen < 3; ++freopen) n += freopen; return n; }
int (*opener(int openat64))(int) { return openat64 ? nullptr : any; }
CPP
  local -a cases=(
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
    'FILE* f = std::fopen(name, "w");'                 'opens for writing: fopen()'
    'FILE* f = fopen(name, append ? "a" : "w");'       'opens for writing: fopen()'
    "char q = '\"'; FILE* f = fopen(name, \"w\");"     'opens for writing: fopen()'
    'FILE* f = ::fopen64(name, "w+");'                 'opens for writing: fopen64()'
    'FILE* f = ::freopen(name, "a", stderr);'          'opens for writing: freopen()'
    'FILE* f = freopen64(name, "a", stdout);'          'opens for writing: freopen64()'
    'auto* f = &::open;'                               'takes an open as a value: open'
    'int r = apply(path, ::openat);'                   'takes an open as a value: openat'
    'const Op ops[] = {{"x", std::fopen}};'            'takes an open as a value: fopen'
    'auto g = &::freopen;'                             'takes an open as a value: freopen'
    'int (*op)(const char*, int, ...) = open; op(p, O_WRONLY | O_CREAT | O_TRUNC, 0600);' 'takes an open as a value: open'
    'auto* f = &openat;'                               'takes an open as a value: openat'
    'int r = apply(path, open64);'                     'takes an open as a value: open64'
    'int r = apply((openat64), path);'                 'takes an open as a value: openat64'
    'auto pick() { return fopen; }'                    'takes an open as a value: fopen'
    'const Op ops[] = {{"x", freopen64}};'             'takes an open as a value: freopen64'
    'Op o{fopen64};'                                   'takes an open as a value: fopen64'
    'int Zone::take() { auto* f = &open; return f != nullptr; }' 'takes an open as a value: open'
    'int x() { int open = 0; return open; } auto* f = &open;' 'takes an open as a value: open'
    'int y(int open) { return open; } int z() { return run(open); }' 'takes an open as a value: open'
    $'#define KELDO_OPEN ::open\nint fd = KELDO_OPEN(name, O_WRONLY | O_CREAT, 0666);' 'takes an open as a value: open'
    $'#define KELDO_OPEN open\nint fd = KELDO_OPEN(name, O_WRONLY);' 'names an open in a macro: open'
    $'#  define KELDO_OPENERS(x) \\\n  { x, fopen64 }'  'names an open in a macro: fopen64'
  )
  local failed=0 out want="src/nodefs/keep.h:2: opens by path for writing: open()"
  check_planted "$tree" "src/platform/fsapi src/platform/common/deep" "${cases[@]}" || failed=1
  # A header a reader includes (from src/, at any depth) is read as the
  # reader is: its inline open is the reader's import.
  mkdir -p "$tree/src/nodefs"
  printf '%s\n' '#include <fcntl.h>' 'inline int keep(const char* n) { return ::open(n, O_WRONLY | O_CREAT, 0666); }' \
    >"$tree/src/nodefs/keep.h"
  printf '%s\n' '#include "../nodefs/keep.h"' >"$tree/src/nodefs/keeps.h"
  printf '%s\n' '#include "nodefs/keeps.h"' >"$tree/src/platform/fsapi/keeper.cpp"
  out=$(scan "$tree") || true
  [ "$out" = "$want" ] || { echo "FAIL: the header a reader includes gave: ${out:-nothing}"; failed=1; }
  return "$failed"
}

if [ "${1:-}" = --self ]; then
  self_test
else
  root=${1:-$(dirname "$0")/../../..}
  list=$(realpath "${2:-$(dirname "$0")/host_places.list}")
  if scan "$root"; then
    echo "every open by path where host_places.list allows opens but no write only reads"
  else
    echo "FAIL: the opens above write: they go through the gate (src/platform/fshost/fs_target.h) or the file API"
    exit 1
  fi
fi
