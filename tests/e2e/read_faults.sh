#!/usr/bin/env bash
# Every read the host refuses fails what asked, never passing for an empty
# directory, an absent file, a shorter one or zeros. A table of runs: the
# Nth call of one kind fails (raise_at_call) for every N the run makes, from
# the first to the last, and each run must end either as a clean run does
# (status 0, the files of its archive those of a clean run) or as a failure
# (a non-zero status, the file at -out as it stood, the host's reason named:
# in an error record of the log, or on standard error where the run ends
# before its log), and leave no work name after the next run in the same
# directory (a run that could not remove its work directories keeps its zone
# file, by which the next run removes them).
#   keldo   a migration of the sample, 3.3 to 3.5 (two hops)
#   shell   the node shell's "copy -r" and "remove -r" of a small tree
# Arguments: keldo, keldo_fixture, the sample configuration, the sample
# description, the preload raise_at_call, fsshell, then what runs (keldo or
# shell), the kind of call (list, read, stat, open, seek, dup) and the error
# (an error number's name, or EOF: a read that answers the end of its file).
set -u
RAISER=$(realpath "$5")
FSSHELL=$(realpath "$6")
what=$7 kind=$8 err=$9
here=$(cd "$(dirname "$0")" && pwd)
. "$here/sample_case_lib.sh"

# The host's reason as the run names it, and as the node shell does.
case $err in
  EIO) reason="Input/output error" node_reason="I/O error" ;;
  EMFILE) reason="Too many open files" node_reason="open files exceeded" ;;
  *) reason="" node_reason="" ;;  # a short file is named in words of the place that met it
esac

# Whether the reason stands in the log's records or on standard error; a
# short file has no host reason, but the place that met it still names the
# failure there (a record not a warning, or a line not the preload's).
named() {
  if [ -n "$reason" ]; then
    { [ -e run.log ] && records_hold "$reason"; } || file_holds err "$reason"
  else
    { [ -e run.log ] && records | grep -v '^!!WARNING!!' | grep -q .; } || grep -v '^raise_at_call: ' err | grep -q .
  fi
}

# ---- a migration of the sample -------------------------------------------------
migrate() {  # [ENV...]
  timeout -s KILL 120 env "$@" "$K" -in ../sample.tar -cfg rules.cfg -from A3.300 -to A3.500 -out out.tar \
    -log run.log >out 2>err </dev/null
}
keldo_reference() {
  mkdir clean && (cd clean && cp "$CFG" rules.cfg && migrate && mkdir files && tar -xf out.tar -C files 2>/dev/null) ||
    { echo "FAIL the clean run"; exit 1; }
}
as_clean() { mkdir files && tar -xf out.tar -C files 2>/dev/null && diff -r files ../clean/files >/dev/null; }
# The run whose Nth call fails; $sweep_ended where the run made fewer such
# calls (a clean run), $sweep_failed where the call's message is missing from
# another end (fault_sweep_lib.sh).
keldo_row() {  # N
  cp "$CFG" rules.cfg && echo "old bytes" >out.tar
  migrate LD_PRELOAD="$RAISER" KELDO_RAISE="$err" KELDO_RAISE_AT="$kind" KELDO_RAISE_NAME='*' KELDO_RAISE_NTH="$1"
  status=$?
  if ! line_begins err "raise_at_call: $err at $kind $1 "; then
    [ "$status" = 0 ] && as_clean && return "$sweep_ended"
    note "no message of call $1, status $status: $(head -c 300 err)"
    return "$sweep_failed"
  fi
  keldo_judge
}
# A run that failed ($status) kept ARCHIVE as it stood (TEXT), but where a
# log line was lost once the new archive stood: that archive stays, and the
# run says so on standard error; and but for a debug session that lost an
# export, whose archive stands as its record says. Once LOG began the status
# is 3, with an error record unless the log is what was lost.
failed_run_kept() {  # ARCHIVE TEXT LOG
  local lost=0
  line_begins err "ERROR writing log file: $3: " && lost=1
  file_holds "$3" "An export of the session could not be written" && lost=1
  if [ "$(<"$1")" != "$2" ]; then
    [ "$lost" = 1 ] && mkdir -p kept_x && tar -xf "$1" -C kept_x 2>/dev/null || note "status $status and $1 changed"
  fi
  # A run that ends before its log (its options, its log itself) ends with 10, or 255 for its zone file.
  if [ -s "$3" ] && [ "$status" != 10 ] && [ "$status" != 255 ]; then
    expect_status 3
    [ "$lost" = 1 ] || [ -n "$(records)" ] || note "status $status without an error record"
  fi
}
# A run the fault reached, ended with $status: status 0 with a clean run's
# archive, or the old out.tar kept, status 3 with an error record once the
# log began, and the reason named; what it left goes with the next run.
keldo_judge() {
  if [ "$status" = 0 ]; then
    as_clean || note "status 0 with an archive unlike a clean run's"
  else
    failed_run_kept out.tar "old bytes" run.log
    named || note "status $status without [${reason:-words of the place}]: $(records | tail -n 2) $(head -c 300 err)"
  fi
  keldo_next
}
# What the run left goes with the next run in the same directory.
keldo_next() {
  [ -z "$(work_names)" ] && return 0
  migrate && [ -z "$(work_names)" ] || note "left after the next run: $(work_names)"
}

# ---- the node shell ----------------------------------------------------------------
tree() {  # DIR: a small tree of files and directories, one empty
  mkdir -p "$1/d/sub" "$1/d/s2" "$1/d/empty" && echo a >"$1/d/a" && echo b >"$1/d/sub/b" && echo c >"$1/d/s2/c"
}
shell_reference() { mkdir clean && tree clean; }
shell_row() {  # N
  local line rc ran=0
  for line in "copy -r d e" "remove -r d"; do
    rm -rf r && mkdir r && tree r
    timeout -s KILL 60 env LD_PRELOAD="$RAISER" KELDO_RAISE="$err" KELDO_RAISE_AT="$kind" KELDO_RAISE_NAME='*' \
      KELDO_RAISE_NTH="$1" "$FSSHELL" -c "$line" r >out 2>err </dev/null
    rc=$?
    if ! line_begins err "raise_at_call: $err at $kind $1 "; then
      # Fewer such calls: the command ran as without the preload.
      case "$rc $line" in
        "0 copy"*) diff -r r/e ../clean/d >/dev/null && continue ;;
        "0 remove"*) [ ! -e r/d ] && continue ;;
      esac
      title="$line, $kind $1 $err"
      note "no message of call $1, status $rc: $(head -c 300 err)"
      return "$sweep_failed"
    fi
    ran=1
    title="$line, $kind $1 $err"
    if [ "$rc" = 0 ]; then
      case $line in
        copy*) diff -r r/d ../clean/d >/dev/null && diff -r r/e ../clean/d >/dev/null || note "status 0, the copy differs" ;;
        remove*) [ ! -e r/d ] || note "status 0, r/d still there" ;;
      esac
    else
      diff -r r/d ../clean/d >/dev/null || [ "${line%% *}" = remove ] || note "status $rc, the source changed"
      ! grep -q "directory not empty" out || note "status $rc named as \"directory not empty\": $(tr -d '\r' <out)"
      # The shell's own start names the host's words on standard error.
      [ -z "$node_reason" ] || grep -qF "$node_reason" out || grep -qF "$reason" err ||
        note "status $rc without [$node_reason]: $(tr -d '\r' <out) $(cat err)"
    fi
  done
  [ "$ran" = 1 ] || return "$sweep_ended"
}

# The debug console, keldo_dump (its path the tenth argument) and the shell's
# dir have their rows in read_faults_debug.sh.
case $what in debug | debugfds | debugxml | dump | dumpfull | dir) . "$here/read_faults_debug.sh" "${10}" ;; esac

# ---- the table -------------------------------------------------------------------
# One row a directory, every N from the first call on (fault_sweep_lib.sh),
# until a row's Nth call never came, or one ended without the call's message
# otherwise (a failure, which ends the table too).
. "$here/fault_sweep_lib.sh"
row() {  # TAG N
  title="$what: $kind $2 $err"
  case_failed=0
  mkdir "n$2" && cd "n$2" || exit 1
  "${what}_row" "$2"
  row_exit $?
}
# The container's sweeps, the CDE scenario and the descriptor limits choose their own rows.
case $what:$kind in full:* | cde:* | keldo:limit) . "$here/read_faults_full.sh" ;; esac
"${what}_reference"
sweep "$what" "$kind" calls row 10000 1
[ "$fail" = 0 ] && echo "ok   $what: $kind $err at each of $rows calls"
exit "$fail"
