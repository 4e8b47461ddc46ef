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
# call must be refused at that line, and a clean source (a C one too) not;
# so must one that takes a precompiled header of GCC's (CMake's layout: the
# header, its .gch and the target's own entries beside them), and the first,
# which shares its options with the clean one, under the check's own header
# of the standard headers.
if [ "$1" = --self ]; then
  src=$2
  self=$(mktemp -d)
  on_exit 'rm -rf "$self";'
  printf '#include "platform/fsapi/File.h"\nint dropped(FsFile& f) { f.write("x", 1); return 0; }\n' >"$self/drop.cpp"
  printf '#include "platform/fsapi/File.h"\nint used(FsFile& f) { return f.write("x", 1); }\n' >"$self/used.cpp"
  printf 'int plain(void) { return 0; }\n' >"$self/plain.c"
  pch_dir=CMakeFiles/t.dir
  hxx=$self/$pch_dir/cmake_pch.hxx
  mkdir -p "$self/$pch_dir"
  printf '#pragma GCC system_header\n#include <string>\n' >"$hxx"
  printf "/* the header, compiled (CMake's layout) */\\n" >"$hxx.cxx"
  printf '// the target of the precompiled header\n' >"$self/$pch_dir/donor.cpp"
  printf '#include "platform/fsapi/File.h"\nstd::string named(FsFile& f) { f.write("x", 1); return "x"; }\n' \
    >"$self/pch_drop.cpp"
  c++ -std=c++20 -x c++-header -include "$hxx" "$hxx.cxx" -o "$hxx.gch" || { echo "FAIL: GCC makes no precompiled header"; exit 1; }
  # A define of a text with a space as CMake writes it, and GCC's options.
  flags='\\"-DTEXT=\\\\\\"a b\\\\\\"\\" -I%s -Wall -Wextra -Wno-restrict -Werror -Werror=unused-result -fcheck-new'
  entry() {  # COMPILER FILE [OPTIONS]
    printf '{\n  "directory": "%s",\n  "command": "%s '"$flags"'%s -o %s.o -c %s",\n  "file": "%s"\n}' \
      "$self" "$1" "$src" "${3:+ $3}" "$2" "$self/$2" "$self/$2"
  }
  { echo '['; entry /usr/bin/c++ drop.cpp; echo ','; entry /usr/bin/c++ used.cpp; echo ','; entry /usr/bin/cc plain.c
    echo ','; entry /usr/bin/c++ "$pch_dir/cmake_pch.hxx.cxx" "-Winvalid-pch -x c++-header -include $hxx"
    echo ','; entry /usr/bin/c++ "$pch_dir/donor.cpp" "-Winvalid-pch -include $hxx"
    echo ','; entry /usr/bin/c++ pch_drop.cpp "-Winvalid-pch -include $hxx"
    echo; echo ']'; } >"$self/compile_commands.json"
  out=$(bash "$0" "$self")
  if grep -q '/drop.cpp:2:[0-9]*: error: ignoring return value' <<<"$out" &&
    grep -q '^FAIL .* -include-pch [^ ]*/std[0-9]*\.pch [^ ]*/drop\.cpp ' <<<"$out" &&
    grep -q '/pch_drop.cpp:2:[0-9]*: error: ignoring return value' <<<"$out" &&
    ! grep -qE '(used.cpp|plain.c|donor.cpp|cmake_pch.hxx[.a-z]*):' <<<"$out"; then
    echo "ok   the dropped virtual calls refused (one under the standard headers precompiled, one under a precompiled header of the build), the clean sources passed"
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
as_clang() {  # clang's options for GCC's, each line's compiler swapped for clang's
  sed -E -e 's#&& [^ ]+ #\&\& COMPILER #' -e 's# (-fcheck-new|-Wno-restrict)( |$)# #g' \
    | awk -v cc=clang -v cxx=clang++ '{ c = ($0 ~ / [^ ]+\.c( |$)/) ? cc : cxx; sub(/ COMPILER /, " " c " "); print }'
}
# The build's own commands that make a precompiled header (a source
# "cmake_pch.hxx.cxx" that only includes the header) are left out: the header
# is parsed with every source that takes it (below).
syntax_only='-fsyntax-only -Werror=unused-result -Wno-unknown-warning-option'
grep -v '/cmake_pch\.hxx\.cxx$' "$work/raw" | as_clang | sed -E -e 's# -o [^ ]+# #' -e 's# -c # #' \
  -e "s#\$# $syntax_only#" >"$work/commands"
count=$(wc -l <"$work/commands")

# A precompiled header of the build ("-include DIR/cmake_pch.hxx", GCC's
# DIR/cmake_pch.hxx.gch beside it, which clang cannot read) is made again as
# clang's own, once, by the command of the target it belongs to (the entry
# whose object lies in DIR), and every source that takes it takes clang's.
grep -v '/cmake_pch\.hxx\.cxx$' "$work/raw" | awk '{ d = o = h = ""
       if (match($0, /^cd "[^"]*"/)) d = substr($0, 5, RLENGTH - 5)
       if (match($0, / -o [^ ]+/)) { o = substr($0, RSTART + 4, RLENGTH - 4); sub(/\/[^\/]*$/, "", o) }
       if (match($0, / -include [^ ]+\/cmake_pch\.hxx /)) h = substr($0, RSTART + 10, RLENGTH - 11)
       if (h != "" && h == d "/" o "/cmake_pch.hxx" && !seen[h]++) print h "\t" $0 }' >"$work/pch_donors"
n=0
while IFS=$'\t' read -r hxx line; do
  n=$((n + 1))
  pch="$work/pch$n.pch"
  printf '%s\n' "$line" | as_clang | sed -E -e "s# -Winvalid-pch -include $hxx # #" \
    -e "s# -o [^ ]+ -c [^ ]+\$# -Wno-unknown-warning-option -Wno-pragma-system-header-outside-header -x c++-header $hxx -o $pch#" >"$work/pch_command"
  out=$(sh "$work/pch_command" 2>&1) || { printf "FAIL %s\n%s\n" "$(cat "$work/pch_command")" "$out"; exit 1; }
  sed -i -e "s# -Winvalid-pch -include $hxx # -include-pch $pch #" "$work/commands"
done <"$work/pch_donors"
if grep -q ' -include [^ ]*/cmake_pch\.hxx ' "$work/commands"; then
  echo "FAIL: a precompiled header without the entry of its own target in $db"
  exit 1
fi

# The C++ sources without a precompiled header of their own (src/, tools/,
# ...) take one of clang's of the standard headers they include most, made
# once for each set of options that more than one shares (the same options
# but the folders searched and the source): they parse in a third of the
# time. It is the check's own; the build never sees it.
std_headers=(algorithm array atomic cctype cerrno climits cstdarg cstddef cstdint cstdio cstdlib cstring deque
  functional limits map memory new set span string string_view utility vector)
printf '#include <%s>\n' "${std_headers[@]}" >"$work/std_headers.h"
# "OPTIONS<tab>DIR" of each command that may take one, in its order.
awk -v suffix=" $syntax_only" '{ key = dir = ""
    if (index($0, " -include-pch ") == 0 && match($0, /^cd "[^"]*" && clang\+\+ /) &&
        substr($0, length($0) - length(suffix) + 1) == suffix) {
      dir = substr($0, 1, RLENGTH); sub(/^cd "/, "", dir); sub(/" && clang\+\+ $/, "", dir)
      key = "clang++ " substr($0, RLENGTH + 1, length($0) - RLENGTH - length(suffix))
      sub(/ [^ ]+$/, "", key); gsub(/ -I[^ ]+/, "", key) }
    print key "\t" dir }' "$work/commands" >"$work/std_keys"
cut -f 1 "$work/std_keys" | grep -v '^$' | sort | uniq -d >"$work/std_shared"
n=0
while IFS= read -r key; do
  n=$((n + 1))
  pch=$work/std$n.pch
  dir=$(awk -F '\t' -v key="$key" '$1 == key { print $2; exit }' "$work/std_keys")
  command="cd \"$dir\" && $key -Wno-unknown-warning-option -fpch-instantiate-templates -x c++-header $work/std_headers.h -o $pch"
  out=$(sh -c "$command" 2>&1) || { printf "FAIL %s\n%s\n" "$command" "$out"; exit 1; }
  printf '%s\t%s\n' "$key" "$pch"
done <"$work/std_shared" >"$work/std_pchs"
# Each command of a shared set takes its set's header, just before the source.
awk -F '\t' -v suffix=" $syntax_only" 'FILENAME == ARGV[1] { pch[$1] = $2; next }
    FILENAME == ARGV[2] { key[FNR] = $1; next }
    key[FNR] in pch { body = substr($0, 1, length($0) - length(suffix)); match(body, / [^ ]+$/)
                      $0 = substr(body, 1, RSTART - 1) " -include-pch " pch[key[FNR]] substr(body, RSTART) suffix }
    { print }' "$work/std_pchs" "$work/std_keys" "$work/commands" >"$work/commands.std"
with_std=$(grep -c " -include-pch $work/std[0-9]*\.pch " "$work/commands.std")
mv "$work/commands.std" "$work/commands"

jobs=$(nproc)
# Each source's diagnostics together, under the command that gave them.
run_one='out=$(sh -c "$1" 2>&1) || { printf "FAIL %s\n%s\n" "$1" "$out"; exit 1; }'
if xargs -d '\n' -P "$jobs" -n 1 bash -c "$run_one" _ <"$work/commands"; then
  echo "ok   $count sources checked by clang ($with_std of them with the standard headers precompiled), $jobs at once"
  exit 0
fi
echo "FAIL: clang refuses the sources above (a dropped [[nodiscard]] result is \"ignoring return value\")"
exit 1
