#!/usr/bin/env bash
# Keeps the host seam true: below SRC (default: the project's src/), no file
# outside platform/ includes a host header of the file, process or memory
# calls, nor calls the host's file, process or generator functions directly.
# Prints one line per place ("file:line: what") and fails when it finds any.
#
#   host_seam.sh [SRC]       the scan
#   host_seam.sh --self      the scan proven on a tree it makes
set -euo pipefail

scan() {
  local src=$1
  (cd "$src" && find . -path ./platform -prune -o -type f \
      \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cc' -o -name '*.cpp' \) -print | sort) |
  (cd "$src" && xargs -r perl -e '
    my $headers = qr{fcntl\.h|unistd\.h|sys/mman\.h|sys/stat\.h|dirent\.h};
    # Host calls whatever their arguments: free or "::" or "std::" qualified,
    # never a member (".", "->", "Class::").
    my $calls = qr{fopen|freopen|fdopen|fstatat|fstat|getpid|random|srandom|posix_fallocate|mmap|munmap|getcwd|openat|opendir};
    my $found = 0;
    for my $file (@ARGV) {
      open(my $fh, "<", $file) or die "$file: $!";
      local $/; my $text = <$fh>; close $fh;
      # Comments, then string and character literals, become blanks; the
      # newlines stay so that line numbers hold.
      $text =~ s{/\*.*?\*/}{ (my $c = $&) =~ s/[^\n]/ /g; $c }gse;
      $text =~ s{//[^\n]*}{}g;
      my @hits;
      while ($text =~ m{^[ \t]*#[ \t]*include[ \t]*<($headers)>}mg) { push @hits, [$-[0], "includes <$1>"]; }
      $text =~ s{"(?:\\.|[^"\\\n])*"}{""}g;
      $text =~ s{\x27(?:\\.|[^\x27\\\n])*\x27}{\x27\x27}g;
      # A name after a type or another word is a declaration, not a call.
      my $declared = sub { substr($text, 0, $_[0]) =~ /\b(\w+)\s+$/ && $1 !~ /^(return|else|do|co_return)$/ };
      while ($text =~ m{(?:^|[^\w.>:])((?:std::|::)?($calls))\s*\(}mg) {
        push @hits, [$-[1], "calls $2()"] unless $declared->($-[1]);
      }
      # open() is also a member name: only the global one, or one given the
      # host flags.
      while ($text =~ m{(?:^|[^\w:])::open\s*\(|(?:^|[^\w.>:])open\s*\([^;]*?\bO_[A-Z]}mg) { push @hits, [$-[0], "calls open()"]; }
      for my $h (sort { $a->[0] <=> $b->[0] } @hits) {
        my $line = 1 + (substr($text, 0, $h->[0]) =~ tr/\n//);
        (my $name = $file) =~ s{^\./}{};
        print "$name:$line: $h->[1]\n";
        $found = 1;
      }
    }
    exit $found;')
}

self_test() {
  local status
  tree=$(mktemp -d)
  trap 'rm -rf "$tree"' EXIT
  mkdir -p "$tree/rules/x" "$tree/platform/fsapi" "$tree/nodefs"
  # Allowed: the platform layer, members named like host calls, comments and texts.
  printf '#include <unistd.h>\nint f() { return ::open("a", O_RDONLY); }\n' >"$tree/platform/fsapi/host.cpp"
  cat >"$tree/nodefs/clean.cpp" <<'CPP'
#include <cstdio>
// fopen( and <unistd.h> in a comment; getpid() too
/* #include <fcntl.h>
   mmap( */
struct F { int open(const char*); long random(); };
int g(F& f, F* p) {
  const char* t = "fopen(x) #include <dirent.h>";
  f.open(t); p->open("seed"); return static_cast<int>(f.random() + F::random());
}
int F::open(const char*) { return open_count(); }
CPP
  local -a cases=(
    '#include <unistd.h>'              'includes <unistd.h>'
    '#  include <sys/stat.h>'          'includes <sys/stat.h>'
    '#include <fcntl.h>'               'includes <fcntl.h>'
    '#include <sys/mman.h>'            'includes <sys/mman.h>'
    '#include <dirent.h>'              'includes <dirent.h>'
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
  )
  local i failed=0
  for ((i = 0; i < ${#cases[@]}; i += 2)); do
    printf 'int a;\n%s\n' "${cases[i]}" >"$tree/rules/x/bad.cpp"
    status=0; out=$(scan "$tree") || status=$?
    if [ "$status" = 0 ] || [ "$out" != "rules/x/bad.cpp:2: ${cases[i+1]}" ]; then
      echo "FAIL: '${cases[i]}' gave status $status: $out"; failed=1
    fi
  done
  rm "$tree/rules/x/bad.cpp"
  status=0; out=$(scan "$tree") || status=$?
  [ "$status" = 0 ] && [ -z "$out" ] || { echo "FAIL: a clean tree gave status $status: $out"; failed=1; }
  [ "$failed" = 0 ] && echo "the scan finds every case and nothing in the clean tree"
  return "$failed"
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
