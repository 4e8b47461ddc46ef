#!/usr/bin/env bash
# Every status of the file layer, of the database's files, of the flat
# database API and of the debug layer is looked at:
# a call that drops one fails the build (-Werror=unused-result), and the
# forms that answered "no" for a look the host refused are gone. Each
# planted call below must fail to compile with the build's own compiler and
# the error that names the dropped result; the same calls with their results
# used must compile.
# GCC does not diagnose a dropped result of a call through a virtual
# function: the plants are compiled by the build's own compiler and, where
# that is not clang, by clang too (scripts/install-deps.sh installs it), which
# must refuse every one, those through a virtual call included.
# Arguments: the C++ compiler, the source tree (src/).
set -u
. "$(dirname "$0")/../../e2e/on_exit_lib.sh"
CXX=$1 SRC=$2
work=$(mktemp -d)
on_exit 'rm -rf "$work";'
fail=0

head='#include "platform/fsapi/File.h"
#include "platform/fshost/fs_walk.h"
#include "platform/fshost/fs_regular.h"
#include "platform/fshost/fs_runfiles.h"
#include "datamngt/core/DmFile.h"
#include "datamngt/core/FileTable.h"
#include "datamngt/core/RsTable.h"
#include "datamngt/core/Backup.h"
#include "datamngt/core/IdConversion.h"
#include "platform/fsapi/fs_psos.h"
#include "datamngt/api/DmFlat.h"
#include "debug/DmTrDe.h"
#include "debug/dml/DmExportFile.h"
#include "debug/sql/SqlParser.h"
void planted(FsFile& file, FsDirectory& dir, CDir& cdir, CTable& table, const FsDir& held, const FsTarget& target,
             CRsTable& rs, CDmFile& dmfile, CBackup& backup, datamngt::CTrDe& set, sql::SqlActions& actions) {
  int e = 0;
  t_stat st{};
  std::vector<FsDirEntry> entries;
  const char* role = nullptr;
  (void)file; (void)dir; (void)cdir; (void)table; (void)held; (void)target; (void)e; (void)st; (void)entries; (void)role;
  (void)rs; (void)dmfile; (void)backup; (void)set; (void)actions;
'

compile() {  # COMPILER FILE: every error reported, however many
  local all=-fmax-errors=0
  is_clang "$1" && all=-ferror-limit=0
  "$1" -std=c++20 -fsyntax-only -Wall -Wextra -Werror=unused-result "$all" -I"$SRC" "$2" 2>&1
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
  'CDir::makeDir("x");'
  'CDir::makeDirLogged("x");'
  'table.updateHeader();'
  'file.write("x", 1);'
  'file.closeAfterWriting();'
  'dmfile.closeNrec();'
  'rs.updateHeader();'
  'rs.putRecord(0, nullptr);'
  'backup.clearBackupZone();'
  'dmi_migrateTableHeaderAndRecordIdTo50(FsFileName("x"));'
  'fs_registerAlarmHandler(nullptr);'
  'dm_table_sync(0xFFFF);'
  'dm_delete_table(0, 0);'
  'dm_remove_record(0);'
  'dm_exportStops();'
  'set.executeCmd(nullptr, nullptr, nullptr);'
  'set.handleCmd();'
  'actions.dropTable(sql::SqlStatement());'
)
# The calls through a virtual function, which GCC lets through.
virtual='file.seek(0, FsFile::begin);|table.updateHeader();|file.write("x", 1);|dmfile.closeNrec();'
virtual+='|rs.updateHeader();|rs.putRecord(0, nullptr);|set.handleCmd();|actions.dropTable(sql::SqlStatement());'
is_clang() { "$1" --version 2>/dev/null | grep -q clang; }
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

# Three compiles a compiler, each planted call on a line of its own: every
# line of the dropped calls must be refused for its drop, the same calls with
# their results used must build, and every line of the gone forms must fail.
planted() {  # FILE FORMAT CALL...: the calls, each on its line, after the head
  local file=$1 format=$2 call
  shift 2
  { printf '%s' "$head"; for call in "$@"; do printf "  $format\n" "${call%;}"; done; printf '}\n'; } >"$file"
}
lines_of() { printf '%s' "$head" | wc -l; }
first=$(($(lines_of) + 1))
refused_at() {  # OUTPUT LINE PATTERN: an error of that kind at the line
  grep -qE ":$2:[0-9]+: (fatal )?error: .*($3)" <<<"$1"
}

# Each call planted in FORMAT must fail to compile with an error matching
# PATTERN at its own line; SAYING names a call that does not.
refused_each() {  # COMPILER FILE FORMAT PATTERN SAYING CALL...
  local cc=$1 file=$2 format=$3 pattern=$4 saying=$5 out i
  shift 5
  planted "$file" "$format" "$@"
  out=$(compile "$cc" "$file")
  local calls=("$@")
  for i in "${!calls[@]}"; do
    refused_at "$out" $((first + i)) "$pattern" || { echo "FAIL $cc: $saying: ${calls[$i]}"; bad=1; }
  done
}

check() {  # COMPILER: the plants it must refuse, or build
  local cc=$1 call out bad=0 drops=()
  for call in "${dropped[@]}"; do
    ! is_clang "$cc" && [[ "|$virtual|" == *"|$call|"* ]] && continue
    drops+=("$call")
  done
  refused_each "$cc" "$work/drop.cpp" '%s;' 'ignoring return value' 'dropped and not refused' "${drops[@]}"
  planted "$work/used.cpp" '{ auto used = %s; (void)used; }' "${drops[@]}"
  out=$(compile "$cc" "$work/used.cpp") ||
    { echo "FAIL $cc: the calls with their results used do not build: $(head -n 5 <<<"$out")"; bad=1; }
  refused_each "$cc" "$work/gone.cpp" '{ auto gone = %s; (void)gone; }' \
    'too few arguments|no matching|cannot call member function|invalid conversion' \
    "a form that drops the host's error is there" "${removed[@]}"
  [ "$bad" = 0 ] && echo "ok   $cc: ${#drops[@]} dropped results refused, ${#removed[@]} forms gone"
  [ "$bad" = 0 ] || fail=1
}

check "$CXX"
if ! is_clang "$CXX"; then
  if command -v clang++ >/dev/null; then
    check clang++
  else
    echo "FAIL: no clang++ (scripts/install-deps.sh installs it)"
    fail=1
  fi
fi
exit "$fail"
