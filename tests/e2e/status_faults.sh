#!/usr/bin/env bash
# A status the host refuses is never taken for "done" or "absent": rows that
# each fail one call the file layer or the database once took as answered
# (through the preloaded raise_at_call), and expect the run either to end as
# a clean run does or to fail with the host's reason named, the old output
# kept, and nothing of the run left after the next one.
#   loaddml   a table made again by loaddml, whose header's read-back fails
#   db2xml    the XML export under every low limit of open files
#   chmod     the output archive's mode and owner, taken over from the old
#             archive at each call that sets them, refused
# Arguments: keldo, keldo_fixture, the sample configuration, the sample
# description, the preload raise_at_call, keldo_dump.
set -u
RAISER=$(realpath "$5")
DUMP=$(realpath "$6")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/sample_case_lib.sh"

reason="Input/output error"
printf 'container version=A4.500 name=DBG\ntable T0 max=10 fields=n:UL,t:S6\nrec n=7 t="xy"\n%s\n' \
  'table T1 max=4 fields=k:US' >g.desc
"$FIXTURE" g.desc g.tar >/dev/null || { echo "FAIL fixture"; exit 1; }

# The run's names go with the next clean run in the same directory.
gone_after_next() {  # COMMAND...
  [ -z "$(work_names)" ] && return 0
  "$@" >/dev/null 2>&1 </dev/null
  [ -z "$(work_names)" ] || note "left after the next run: $(work_names)"
}
named() { records_hold "$1" || grep -qF -- "$1" out err 2>/dev/null; }

# ---- a table made again by loaddml -------------------------------------------
# The session drops T0 and makes it again from its DML; the read of the new
# header that gives its sum fails. Before, the table stayed with a header
# keldo itself refuses, and the session ended 0 with it in its archive.
dbg_session() {  # [ENV...]
  printf 'dm\ntable2dml T0.dml T0\nloaddml T0.dml\ntable2dml T0b.dml T0\nexit\nexit\n' >in
  timeout -s KILL 120 env "$@" "$K" -dbg -in ../g.tar -out mod.tar -log run.log <in >out 2>err
  status=$?
}
start_case "loaddml: the new header's read-back fails"
dbg_session
expect_status 0
mkdir clean && tar -xf mod.tar -C clean && "$DUMP" mod.tar >clean.dump || note "the clean session's archive"
rm -f mod.tar && echo "old bytes" >mod.tar
dbg_session LD_PRELOAD="$RAISER" KELDO_RAISE=EIO KELDO_RAISE_AT=read KELDO_RAISE_NAME=T0 \
  KELDO_RAISE_AFTER=write:T0 KELDO_RAISE_NTH=1
grep -q '^raise_at_call: EIO at read 1 ' err || note "the read-back never came: $(head -c 300 err)"
if [ "$status" = 0 ]; then
  "$DUMP" mod.tar >fault.dump 2>&1 && cmp -s clean.dump fault.dump || note "status 0, the archive unlike a clean one"
else
  expect_status 3
  [ "$(cat mod.tar)" = "old bytes" ] || note "status $status and mod.tar changed"
  named "$reason" || note "status $status without [$reason]: $(records | tail -n 2)"
fi
gone_after_next dbg_session
done_case

# ---- the XML export under a low limit of open files -----------------------------
# Each limit from 12 up, until a session exports the whole database. Before,
# the check of the export's names took a climb refused for lack of
# descriptors for "inside the container": the export named a false reason
# for every table and then said "xml database generated" over an empty list.
start_case "db2xml: every low limit of open files"
printf 'dm\ndb2xml\nEXIT\nexit\n' >in
whole=0
for limit in $(seq 12 40); do
  rm -rf xml
  (ulimit -n "$limit" && timeout -s KILL 120 "$K" -dbg -in ../g.tar -out mod.tar -log run.log <in >out 2>err)
  status=$?
  if grep -q "xml database generated" out; then
    grep -q "<dbName>T0</dbName>" xml/database.xml 2>/dev/null && grep -q "<dbName>T1</dbName>" xml/database.xml ||
      note "limit $limit: \"xml database generated\" over $(tr -d '\n' <xml/database.xml 2>/dev/null | head -c 200)"
    [ "$status" = 0 ] && whole=1 && break
  fi
  ! grep -q "is also a file of the open container" out || note "limit $limit: a false reason: $(grep -m1 'is also' out)"
  [ "$status" = 0 ] || named "Too many open files" || named "open files" ||
    note "limit $limit: status $status without the reason: $(records | tail -n 1) $(tail -n 2 out)"
  gone_after_next timeout -s KILL 120 "$K" -dbg -in ../g.tar -out mod.tar -log run.log
done
[ "$whole" = 1 ] || note "no limit up to 40 exported the database"
done_case

# ---- the output archive's mode and owner -----------------------------------------
# The old archive, mode 0600, is replaced by the new one, which takes its
# mode (and owner): every call that sets them, refused in turn. Before, a
# refused fchmod was dropped and the archive stood at 0644, open to every
# local user, with status 0.
migrate() {  # [ENV...]
  timeout -s KILL 120 env "$@" "$K" -in ../sample.tar -cfg rules.cfg -from A3.300 -to A3.500 -out o.tar \
    -log run.log >out 2>err </dev/null
  status=$?
}
for kind in chmod chown; do
  n=1
  while :; do
    start_case "$kind $n refused: the archive's mode kept"
    echo "old bytes" >o.tar && chmod 600 o.tar
    migrate LD_PRELOAD="$RAISER" KELDO_RAISE=EIO KELDO_RAISE_AT="$kind" KELDO_RAISE_NAME='*' KELDO_RAISE_NTH="$n"
    if ! grep -q "^raise_at_call: EIO at $kind $n " err; then
      [ "$n" -gt 1 ] || note "no $kind call came"
      break
    fi
    mode=$(stat -c %a o.tar)
    if [ "$status" = 0 ]; then
      [ "$mode" = 600 ] || note "status 0 with o.tar at $mode"
      tar -tf o.tar >/dev/null 2>&1 || note "status 0 with an archive GNU tar cannot read"
    else
      [ "$(cat o.tar)" = "old bytes" ] && [ "$mode" = 600 ] || note "status $status and o.tar changed (mode $mode)"
      named "$reason" || note "status $status without [$reason]: $(records | tail -n 2) $(head -c 200 err)"
    fi
    gone_after_next migrate
    done_case
    n=$((n + 1))
  done
done

exit "$fail"
