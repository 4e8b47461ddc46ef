#!/usr/bin/env bash
# Every source of the build, compiled again by clang for its diagnostics
# alone (-fsyntax-only), with the build's own warnings and
# -Werror=unused-result: GCC does not diagnose a dropped [[nodiscard]] result
# of a call through a virtual function, clang does, so a drop fails the
# README's test command whichever compiler built the tree. Each command of
# compile_commands.json is taken as the build ran it, its compiler swapped
# for clang and GCC's own options left out; the sources run side by side on
# the processors this test may use.
#   clang_unused_result.sh BUILD_DIR
#   clang_unused_result.sh --self SOURCE_TREE
set -u
. "$(dirname "$0")/../../e2e/on_exit_lib.sh"
# --self SRC: the check on a build of its own making, in CMake's layout and
# with GCC's options: a source that drops FsFile::write through a virtual
# call must be refused at that line, and a clean source (a C one too) not.
if [ "$1" = --self ]; then
  src=$2
  self=$(mktemp -d)
  on_exit 'rm -rf "$self";'
  printf '#include "platform/fsapi/File.h"\nint dropped(FsFile& f) { f.write("x", 1); return 0; }\n' >"$self/drop.cpp"
  printf '#include "platform/fsapi/File.h"\nint used(FsFile& f) { return f.write("x", 1); }\n' >"$self/used.cpp"
  printf 'int plain(void) { return 0; }\n' >"$self/plain.c"
  # A define of a text with a space as CMake writes it, and GCC's options.
  flags='\\"-DTEXT=\\\\\\"a b\\\\\\"\\" -I%s -Wall -Wextra -Wno-restrict -Werror -Werror=unused-result -fcheck-new'
  entry() {  # COMPILER FILE
    printf '{\n  "directory": "%s",\n  "command": "%s '"$flags"' -o %s.o -c %s",\n  "file": "%s"\n}' \
      "$self" "$1" "$src" "$2" "$self/$2" "$self/$2"
  }
  { echo '['; entry /usr/bin/c++ drop.cpp; echo ','; entry /usr/bin/c++ used.cpp; echo ','; entry /usr/bin/cc plain.c
    echo; echo ']'; } >"$self/compile_commands.json"
  out=$(bash "$0" "$self")
  if grep -q 'drop.cpp:2:[0-9]*: error: ignoring return value' <<<"$out" &&
    ! grep -qE '(used.cpp|plain.c):' <<<"$out"; then
    echo "ok   the dropped virtual call refused, the clean sources passed"
    exit 0
  fi
  echo "FAIL the self test:"
  echo "$out"
  exit 1
fi

build=$1
db=$build/compile_commands.json
[ -s "$db" ] || { echo "FAIL: no $db (CMAKE_EXPORT_COMPILE_COMMANDS)"; exit 1; }
command -v clang++ >/dev/null || { echo "FAIL: no clang++ (scripts/install-deps.sh installs it)"; exit 1; }
work=$(mktemp -d)
on_exit 'rm -rf "$work";'

# One shell command a source: "cd DIR && COMPILER ARGS". CMake writes each
# entry's "directory", "command" and "file" one a line, the command escaped
# for JSON (\\ and \") over what a shell reads.
sed -n -e 's/^  "directory": "\(.*\)",$/cd "\1" \&\& /p' -e 's/^  "command": "\(.*\)",$/\1/p' "$db" \
  | sed -e 's/\\"/"/g' -e 's/\\\\/\\/g' | paste -d '' - - >"$work/raw"
count=$(wc -l <"$work/raw")
[ "$count" -gt 0 ] || { echo "FAIL: no compile command in $db"; exit 1; }
# GCC's own options (-fcheck-new, -Wno-restrict) are not clang's; a warning
# option clang does not know is no error here; the object is not written.
sed -E -e 's#&& [^ ]+ #\&\& COMPILER #' \
       -e 's# -o [^ ]+# #' -e 's# -c # #' \
       -e 's# (-fcheck-new|-Wno-restrict)( |$)# #g' \
       -e 's#$# -fsyntax-only -Werror=unused-result -Wno-unknown-warning-option#' "$work/raw" \
  | awk -v cc=clang -v cxx=clang++ \
      '{ c = ($0 ~ / [^ ]+\.c( |$)/) ? cc : cxx; sub(/ COMPILER /, " " c " "); print }' >"$work/commands"

jobs=$(nproc)
# Each source's diagnostics together, under the command that gave them.
run_one='out=$(sh -c "$1" 2>&1) || { printf "FAIL %s\n%s\n" "$1" "$out"; exit 1; }'
if xargs -d '\n' -P "$jobs" -n 1 bash -c "$run_one" _ <"$work/commands"; then
  echo "ok   $count sources checked by clang, $jobs at once"
  exit 0
fi
echo "FAIL: clang refuses the sources above (a dropped [[nodiscard]] result is \"ignoring return value\")"
exit 1
