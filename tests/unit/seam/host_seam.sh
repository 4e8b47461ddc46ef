#!/usr/bin/env bash
# Keeps the host seam true where the compiled objects cannot show it: below
# SRC (default: the project's src/), no file outside platform/ includes a
# host header (POSIX, Linux, or the C++ library's files, threads, locks, time
# and signals): their macros, types and inline code no symbol shows. What an
# object calls, symbol_seam.sh reads from the build: outside the platform
# layer only the project's own symbols, the C++ library's, the pure C
# functions and what a line of host_places.list names.
# Prints one line per place ("file:line: what") and fails when it finds any.
#
#   host_seam.sh [SRC]       the scan
#   host_seam.sh --self      the scan proven on a tree it makes
set -euo pipefail
. "$(dirname "$0")/../../e2e/on_exit_lib.sh"
. "$(dirname "$0")/scan_lib.sh"

scanner=$(cat <<'PERL'
require $ENV{SCAN_LIB};
my $headers = qr{(?:sys|linux|asm|asm-generic|arpa|netinet|net)/[\w./-]+
  |unistd\.h|fcntl\.h|dirent\.h|poll\.h|termios\.h|pty\.h|pthread\.h|ucontext\.h|sched\.h|spawn\.h
  |semaphore\.h|strings\.h|dlfcn\.h|pwd\.h|grp\.h|glob\.h|ftw\.h|libgen\.h|utime\.h|syslog\.h|mqueue\.h
  |aio\.h|execinfo\.h|signal\.h|csignal|time\.h|ctime|chrono|filesystem|fstream|thread|mutex
  |shared_mutex|condition_variable|future|semaphore|stop_token}x;

my $found = 0;
for my $file (@ARGV) {
  my ($text, $code) = scan_texts($file);
  my @hits;
  while ($text =~ m{^[ \t]*#[ \t]*include[ \t]*<($headers)>}mg) { push @hits, [$-[0], "includes <$1>"]; }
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
  on_exit 'rm -rf "$tree";'
  mkdir -p "$tree/datamngt/core" "$tree/platform/fsapi" "$tree/nodefs"
  # Allowed: the platform layer, the C++ library's other headers, and
  # includes in comments and texts.
  cat >"$tree/platform/fsapi/host.cpp" <<'CPP'
#include <sys/file.h>
#include <unistd.h>
#include <filesystem>
CPP
  cat >"$tree/nodefs/clean.cpp" <<'CPP'
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include "platform/fshost/fs_unix.h"
// <unistd.h> in a comment, and #include <fcntl.h>
/* #include <fcntl.h>
   #include <sys/file.h> */
const char* t = "#include <dirent.h>";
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
  )
  check_planted "$tree" datamngt/core "${cases[@]}"
}

if [ "${1:-}" = --self ]; then
  self_test
else
  src=${1:-$(dirname "$0")/../../../src}
  if scan "$src"; then
    echo "no host header included outside src/platform/"
  else
    echo "FAIL: the host headers above belong in src/platform/"
    exit 1
  fi
fi
