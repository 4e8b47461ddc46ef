#!/usr/bin/env bash
# Every status of the file layer and of the database's files is looked at:
# a call that drops one fails the build (-Werror=unused-result), and the
# forms that answered "no" for a look the host refused are gone. Each
# planted call below must fail to compile with the build's own compiler and
# the error that names the dropped result; the same calls with their results
# used must compile.
# Arguments: the C++ compiler, the source tree (src/).
set -u
CXX=$1 SRC=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

head='#include "platform/fsapi/File.h"
#include "platform/fsapi/fs_walk.h"
#include "platform/fsapi/fs_regular.h"
#include "platform/fsapi/fs_runfiles.h"
#include "datamngt/core/DmFile.h"
#include "datamngt/core/FileTable.h"
void planted(FsFile& file, FsDirectory& dir, CDir& cdir, CTable& table, const FsDir& held, const FsTarget& target) {
  int e = 0;
  t_stat st{};
  std::vector<FsDirEntry> entries;
  const char* role = nullptr;
  (void)file; (void)dir; (void)cdir; (void)table; (void)held; (void)target; (void)e; (void)st; (void)entries; (void)role;
'

compile() {  # FILE
  "$CXX" -std=c++20 -fsyntax-only -Wall -Wextra -Werror=unused-result -I"$SRC" "$1" 2>&1
}

# A call whose result is dropped: the build must refuse it, naming the drop.
dropped=(
  'FsFile::exist("x", e);'
  'FsFile::isDirectory("x", e);'
  'FsFile::isRegular("x", e);'
  'FsFile::getLength("x", e);'
  'file.getLength(e);'
  'FsDirectory::exist("x", e);'
  'FsDirectory::getNbrOfFiles("x", true, e);'
  'FsDirectory::hasFiles("x", true, e);'
  'FsDirectory::isEmpty("x", e);'
  'dir.lastIsDirectory("x", e);'
  'dir.read(*(FsFileName*)nullptr);'
  'file.seek(0, FsFile::begin);'
  'FSstat("x", &st);'
  'FSread(0, nullptr, 0);'
  'FSwrite(0, nullptr, 0);'
  'FSclose(0);'
  'FSunlink("x");'
  'FSsync();'
  'fsLstat("x", &st);'
  'fsListDir(held, entries);'
  'fsRunFileRole(target, role);'
  'CDir::exist("x");'
  'CDmFile::exist("x");'
  'cdir.lastIsDirectory("x");'
  'CDir::clean("x", true);'
  'table.updateHeader();'
)
# GCC does not diagnose a dropped result of a call through a virtual
# function (clang does, and CI's clang build compiles every source with
# -Werror): those plants count only with clang.
virtual='file.seek(0, FsFile::begin);|table.updateHeader();'
clang=0
"$CXX" --version 2>/dev/null | grep -q clang && clang=1
# A form that answered "no" for a failed look: it must be gone.
removed=(
  'FsFile::exist("x");'
  'FsFile::isDirectory("x");'
  'FsFile::isRegular("x");'
  'FsFile::getLength("x");'
  'file.getLength();'
  'FsDirectory::exist("x");'
  'FsDirectory::getNbrOfFiles("x", true);'
  'FsDirectory::hasFiles("x", true);'
  'FsDirectory::isEmpty("x");'
  'dir.lastIsDirectory("x");'
)

n=0
for call in "${dropped[@]}"; do
  n=$((n + 1))
  [ "$clang" = 0 ] && [[ "|$virtual|" == *"|$call|"* ]] && continue
  printf '%s  %s\n}\n' "$head" "$call" >"$work/drop$n.cpp"
  out=$(compile "$work/drop$n.cpp") && { echo "FAIL dropped and built: $call"; fail=1; continue; }
  grep -q 'ignoring return value' <<<"$out" || { echo "FAIL [$call] failed otherwise: $(head -n 3 <<<"$out")"; fail=1; }
  # The same call with its result used builds: the failure above is the drop's alone.
  printf '%s  auto used = %s;\n  (void)used;\n}\n' "$head" "${call%;}" >"$work/used$n.cpp"
  out=$(compile "$work/used$n.cpp") || { echo "FAIL [$call] used and not built: $(head -n 3 <<<"$out")"; fail=1; }
done
for call in "${removed[@]}"; do
  n=$((n + 1))
  printf '%s  auto gone = %s;\n  (void)gone;\n}\n' "$head" "${call%;}" >"$work/gone$n.cpp"
  out=$(compile "$work/gone$n.cpp") && { echo "FAIL a form that drops the host's error is there: $call"; fail=1; continue; }
  grep -q 'too few arguments\|no matching function\|no matching member function\|cannot call member function\|invalid conversion from .const char\*. to .short unsigned int.' <<<"$out" ||
    { echo "FAIL [$call] failed otherwise: $(head -n 3 <<<"$out")"; fail=1; }
done
[ "$fail" = 0 ] && echo "ok   the dropped results refused, ${#removed[@]} forms gone"
exit "$fail"
