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

scanner=$(cat <<'PERL'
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
my $writeFlag = qr{\bO_(?:WRONLY|RDWR|CREAT|TRUNC|APPEND|TMPFILE)\b};
my $readFlag = qr{\bO_(?:RDONLY|PATH)\b};
my $fsChange = qr{remove|remove_all|rename|create_directory|create_directories|create_symlink
  |create_directory_symlink|create_hard_link|copy|copy_file|copy_symlink|resize_file|permissions}x;

# The arguments of the call whose "(" ends just before $at, as texts.
sub arguments {
  my ($text, $at) = @_;
  my ($depth, @args, $arg) = (0);
  $arg = "";
  for (my $i = $at; $i < length $text; $i++) {
    my $c = substr($text, $i, 1);
    if ($c =~ /[(\[{]/) { $depth++; }
    elsif ($c =~ /[)\]}]/) {
      if ($depth == 0) { push @args, $arg if $arg =~ /\S/ || @args; return @args; }
      $depth--;
    } elsif ($c eq "," && $depth == 0) { push @args, $arg; $arg = ""; next; }
    $arg .= $c;
  }
  return ();
}
sub arityFits {
  my ($arity, $n) = @_;
  return 1 if $arity eq "";
  my ($low, $high) = $arity =~ /^(\d+)(?:-(\d+))?$/;
  return $n >= $low && $n <= ($high // $low);
}

my $found = 0;
for my $file (@ARGV) {
  open(my $fh, "<", $file) or die "$file: $!";
  local $/; my $text = <$fh>; close $fh;
  # Comments become blanks (newlines stay, so that line numbers hold); a
  # string literal stays for fopen's mode, blanked where names are looked for.
  $text =~ s{/\*.*?\*/}{ (my $c = $&) =~ s/[^\n]/ /g; $c }gse;
  $text =~ s{//[^\n]*}{}g;
  my $raw = $text;
  $text =~ s{"(?:\\.|[^"\\\n])*"}{ (my $c = $&) =~ s/[^"\n]/ /g; $c }ge;
  $text =~ s{'(?:\\.|[^'\\\n])*'}{''}g;
  my @hits;
  # A name after a type (or a type and "*" or "&") is a declaration, not a call.
  my $declared = sub {
    substr($text, 0, $_[0]) =~ /(?:\b([A-Za-z_]\w*)|[^\s>]>)(?:\s+|\s*(?:\*+|(?<!&)&)\s*)$/ &&
      ($1 // "") !~ /^(return|else|do|co_return|co_yield|throw|case|and|or|not|new|delete)$/;
  };
  # Free, "::" or "std::" qualified calls, never a member (".", "->", "Class::").
  while ($text =~ m{(?<![\w.>:])((?:std::|::)?([A-Za-z_]\w*))(?=\s*\()}g) {
    my ($name, $qualified, $at, $open) = ($2, $1, $-[1], index($text, "(", $+[0]) + 1);
    next if !exists $calls{$name} && !exists $flagArg{$name} && $name !~ /^(?:fopen|freopen)$/;
    next if $declared->($at);
    my @args = arguments($text, $open);
    if (exists $flagArg{$name}) {
      my $flags = $args[$flagArg{$name}] // "";
      # A member open of the project's (no host flags, not "::") is none of these.
      next if $qualified !~ /^::/ && $flags !~ /\bO_[A-Z]/;
      push @hits, [$at, "opens by path for writing: $name()"] if $flags =~ $writeFlag || $flags !~ $readFlag;
    } elsif ($name =~ /^(?:fopen|freopen)$/) {
      my @rawArgs = arguments($raw, $open);
      my $mode = $rawArgs[1] // "";
      push @hits, [$at, "opens for writing: $name()"] if $mode !~ /^\s*"r[b]?"\s*$/;
    } elsif (exists $calls{$name} && arityFits($calls{$name}, scalar @args)) {
      push @hits, [$at, "changes a name by path: $name()"];
    }
  }
  while ($text =~ m{(?:std::)?filesystem::($fsChange)\s*\(}g) { push @hits, [$-[0], "changes a name by path: filesystem::$1()"]; }
  while ($text =~ m{\b(?:std::)?(ofstream|fstream)\b}g) { push @hits, [$-[0], "writes a file by path: $1"]; }
  for my $h (sort { $a->[0] <=> $b->[0] } @hits) {
    my $line = 1 + (substr($text, 0, $h->[0]) =~ tr/\n//);
    (my $name = $file) =~ s{^\./}{};
    print "$name:$line: $h->[1]\n";
    $found = 1;
  }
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
  local status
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
  # Each case in a file of its own, in each folder kind the scan covers.
  local i file line failed=0 where
  local -A found=()
  for where in src/platform/fsapi src/nodefs src/app tools/fsdiag; do
    for ((i = 0; i < ${#cases[@]}; i += 2)); do
      printf 'int a;\n%s\n' "${cases[i]}" >"$tree/$where/bad_$((1000 + i / 2)).cpp"
    done
  done
  status=0; out=$(scan "$tree") || status=$?
  [ "$status" != 0 ] || { echo "FAIL: the planted cases gave status 0"; failed=1; }
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    file=${line%%:*}
    found[$file]+="${found[$file]:+ / }$line"
  done <<<"$out"
  for where in src/platform/fsapi src/nodefs src/app tools/fsdiag; do
    for ((i = 0; i < ${#cases[@]}; i += 2)); do
      file="$where/bad_$((1000 + i / 2)).cpp"
      if [ "${found[$file]:-}" != "$file:2: ${cases[i+1]}" ]; then
        echo "FAIL: '${cases[i]}' in $where gave: ${found[$file]:-nothing}"; failed=1
      fi
    done
  done
  rm "$tree"/src/*/bad_*.cpp "$tree"/src/*/*/bad_*.cpp "$tree"/tools/*/bad_*.cpp 2>/dev/null || true
  status=0; out=$(scan "$tree") || status=$?
  [ "$status" = 0 ] && [ -z "$out" ] || { echo "FAIL: a clean tree gave status $status: $out"; failed=1; }
  [ "$failed" = 0 ] && echo "the scan finds every case and nothing in the clean tree"
  return "$failed"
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
