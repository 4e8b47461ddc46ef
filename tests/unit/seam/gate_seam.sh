#!/usr/bin/env bash
# Keeps the gate the only way to write: outside the gate's own source
# (platform/fsapi/fs_target.cpp), no file of the file API, nor of any layer
# above it (the layers from platform/fsapi on in the top CMakeLists.txt's
# KELDO_LAYERS, the program's own folder app/), nor the node tools' programs
# (tools/fsshell, tools/fsdiag), calls a host function that writes,
# truncates, renames, removes or makes a name by path: an open or openat with
# any flag but a reading one, creat, unlink, rename, link, symlink, mkdir,
# rmdir, mknod, mkfifo, truncate, the temporary-file makers, remove, an fopen
# for writing, the C++ library's file streams for writing and its
# std::filesystem changes. Such a change goes through a directory the gate
# holds (FsDir) or the file API. Prints one line per place ("file:line:
# what") and fails when it finds any.
#
#   gate_seam.sh [ROOT]      the scan of the project at ROOT (default: this checkout)
#   gate_seam.sh --self      the scan proven on a tree it makes
set -euo pipefail
. "$(dirname "$0")/scan_lib.sh"

scanner=$(cat <<'PERL'
require $ENV{SCAN_LIB};
# Host calls that make, change or remove a name, with the host's number of
# arguments where the project's own functions and members share the name
# ("" takes any number).
my %calls;
sub calls { my $arity = shift; $calls{$_} = $arity for @_; }
calls("", qw(creat unlinkat renameat renameat2 linkat symlinkat mkdirat mknodat mkfifoat mkstemp mkostemp mkstemps
             mkostemps mkdtemp tempnam));
calls(0, qw(tmpfile));
calls(1, qw(unlink rmdir remove tmpnam));
calls(2, qw(rename link symlink mkdir mkfifo truncate));
calls(3, qw(mknod));
my %flagArg = (open => 1, openat => 2);  # the flags' argument, from 0
my %modeArg = (fopen => 1, freopen => 1);
my $writeFlag = qr{\bO_(?:WRONLY|RDWR|CREAT|TRUNC|APPEND|TMPFILE)\b};
my $readFlag = qr{\bO_(?:RDONLY|PATH)\b};
my $fsChange = qr{remove|remove_all|rename|create_directory|create_directories|create_symlink
  |create_directory_symlink|create_hard_link|copy|copy_file|copy_symlink|resize_file|permissions}x;

my $found = 0;
for my $file (@ARGV) {
  my ($text, $code) = scan_texts($file);
  my @hits;
  my $wanted = sub { exists $calls{$_[0]} || exists $flagArg{$_[0]} || exists $modeArg{$_[0]} };
  for my $call (free_calls($code, $wanted)) {
    my ($name, $qualified, $at, $open) = @$call;
    my @args = call_arguments($code, $open);
    if (exists $flagArg{$name}) {
      my $flags = $args[$flagArg{$name}] // "";
      # A member open of the project's (no host flags, not "::") is none of these.
      next if $qualified !~ /^::/ && $flags !~ /\bO_[A-Z]/;
      push @hits, [$at, "opens by path for writing: $name()"] if $flags =~ $writeFlag || $flags !~ $readFlag;
    } elsif (exists $modeArg{$name}) {
      my $mode = (call_arguments($text, $open))[$modeArg{$name}] // "";
      push @hits, [$at, "opens for writing: $name()"] if $mode !~ /^\s*"rb?"\s*$/;
    } elsif (arity_fits($calls{$name}, scalar @args)) {
      push @hits, [$at, "changes a name by path: $name()"];
    }
  }
  while ($code =~ m{(?:std::)?filesystem::($fsChange)\s*\(}g) { push @hits, [$-[0], "changes a name by path: filesystem::$1()"]; }
  while ($code =~ m{\b(?:std::)?(ofstream|fstream)\b}g) { push @hits, [$-[0], "writes a file by path: $1"]; }
  $found = 1 if report($file, $code, @hits);
}
exit $found;
PERL
)

# The folders the gate covers: the layers from platform/fsapi on, the
# program's own folder, the node tools' programs.
folders() {
  local root=$1
  sed -n '/^set(KELDO_LAYERS/,/)/p' "$root/CMakeLists.txt" | sed -e 's/set(KELDO_LAYERS//' -e 's/)//' | tr -s ' \t' '\n\n' |
    sed -n '/^platform\/fsapi$/,$p' | grep -v '^$' | sed 's|^|src/|'
  echo src/app
  echo tools/fsshell
  echo tools/fsdiag
}

scan() {
  local root=$1 folder
  for folder in $(folders "$root"); do
    [ -d "$root/$folder" ] || { echo "$folder: no such folder"; return 2; }
    (cd "$root" && find "$folder" -maxdepth 1 -type f \
        \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cc' -o -name '*.cpp' \) \
        ! -path src/platform/fsapi/fs_target.cpp -print)
  done | sort | (cd "$root" && xargs -r perl -e "$scanner")
}

self_test() {
  tree=$(mktemp -d)
  trap 'rm -rf "$tree"' EXIT
  mkdir -p "$tree/src/platform/common" "$tree/src/platform/fsapi" "$tree/src/nodefs" "$tree/src/app" \
    "$tree/tools/fsshell" "$tree/tools/fsdiag"
  printf 'set(KELDO_LAYERS\n  platform/common\n  platform/fsapi\n  nodefs\n)\n' >"$tree/CMakeLists.txt"
  # Allowed: the gate's own source, a layer below the file API, reads by
  # path, descriptors, members and the project's own functions named like
  # host calls, declarations, comments and texts.
  cat >"$tree/src/platform/fsapi/fs_target.cpp" <<'CPP'
int a() { ::unlinkat(d, n, 0); ::renameat2(d, a, d, b, 0); return ::openat(d, n, O_WRONLY | O_CREAT, 0666); }
CPP
  cat >"$tree/src/platform/common/below.cpp" <<'CPP'
int b() { ::unlink("pid"); return ::open("pid", O_WRONLY | O_CREAT, 0666); }
CPP
  cat >"$tree/src/nodefs/clean.cpp" <<'CPP'
// ::unlink(path), open(n, O_WRONLY | O_CREAT) and std::rename(a, b) in a comment
/* mkdir(d, 0777) fopen(n, "w") */
struct F { int open(const char*, unsigned); bool remove(const char*); int rename(const char*, const char*); };
int c(F& f, F* p, std::vector<int>& v, const FsDir& dir) {
  const char* t = "unlink(t) ::rename(a, b) fopen(n, \"w\")";
  f.open(t, 4); p->remove(t); F::remove(t); dir.remove("x"); p->rename(t, t);
  v.erase(std::remove(v.begin(), v.end(), 0), v.end());
  int fd = ::open(t, O_RDONLY | O_CLOEXEC);
  int dirFd = ::openat(fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  FILE* in = std::fopen(t, "r");
  FILE* out = ::fdopen(fd, "a");
  FSunlink(t); FSmkdir(t, 0777); FSopen(t, FS_O_WRONLY | FS_O_CREAT, 0666); ::write(fd, t, 1); ::ftruncate(fd, 0);
  return fd + dirFd + (in != nullptr) + (out != nullptr);
}
int remove(const char* name, int& error);
bool rename(const char* from, const char* to);
CPP
  cp "$tree/src/nodefs/clean.cpp" "$tree/tools/fsshell/clean.cpp"
  local -a cases=(
    'int r = ::unlink(path);'                          'changes a name by path: unlink()'
    'unlink(name.c_str());'                            'changes a name by path: unlink()'
    'int r = std::remove(name);'                       'changes a name by path: remove()'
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
    'int r = ::mkfifo(n, 0666);'                       'changes a name by path: mkfifo()'
    'int r = ::mknod(n, S_IFCHR, d);'                  'changes a name by path: mknod()'
    'int r = ::truncate(n, 0);'                        'changes a name by path: truncate()'
    'int r = ::creat(n, 0666);'                        'changes a name by path: creat()'
    'int fd = ::mkostemp(&name[0], O_CLOEXEC);'        'changes a name by path: mkostemp()'
    'int fd = mkstemp(name);'                          'changes a name by path: mkstemp()'
    'FILE* f = std::tmpfile();'                        'changes a name by path: tmpfile()'
    'int fd = ::open(name, O_WRONLY | O_CREAT, 0666);' 'opens by path for writing: open()'
    'int fd = open(name, O_RDWR);'                     'opens by path for writing: open()'
    'int fd = ::open(name, flags, 0666);'              'opens by path for writing: open()'
    'int fd = ::open(name, O_RDONLY | O_TRUNC);'       'opens by path for writing: open()'
    'int fd = ::openat(d, n, O_WRONLY | O_APPEND);'    'opens by path for writing: openat()'
    'int fd = openat(d, n, flags | O_NOFOLLOW);'       'opens by path for writing: openat()'
    'FILE* f = std::fopen(name, "w");'                 'opens for writing: fopen()'
    'FILE* f = fopen(name, append ? "a" : "w");'       'opens for writing: fopen()'
    'FILE* f = ::freopen(name, "a", stderr);'          'opens for writing: freopen()'
    'std::ofstream out(name);'                         'writes a file by path: ofstream'
    'std::filesystem::remove_all(dir);'                'changes a name by path: filesystem::remove_all()'
    'std::filesystem::rename(a, b);'                   'changes a name by path: filesystem::rename()'
  )
  # Each case in a file of its own, in each kind of folder the scan covers.
  check_planted "$tree" "src/platform/fsapi src/nodefs src/app tools/fsdiag" "${cases[@]}"
}

if [ "${1:-}" = --self ]; then
  self_test
else
  root=${1:-$(dirname "$0")/../../..}
  if scan "$root"; then
    echo "no name is written, made, renamed or removed by path outside the gate"
  else
    echo "FAIL: the calls above go through the gate (src/platform/fsapi/fs_target.h) or the file API"
    exit 1
  fi
fi
