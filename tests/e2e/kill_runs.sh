#!/usr/bin/env bash
# Runs killed with SIGKILL at three moments each, a migration run and a debug
# run: the next run in the same directory leaves exactly the inputs and the
# outputs of the runs that succeeded. The moments are reached by waiting for
# the run's scratch names, never by sleeping: a large file at the end of the
# input archive keeps the unpacking, and in the container the packing, long
# enough to be caught (an input that is no regular file is refused).
# Arguments: keldo, keldo_fixture, the sample configuration, the sample
# description.
set -u
. "$(dirname "$0")/sample_case_lib.sh" "$@"

mkdir big && tar -xf sample.tar -C big 2>/dev/null && tar -cf big.tar -C big . && head -c 32M /dev/zero >big/padding &&
  tar -rf big.tar -C big padding && rm -rf big || { echo "FAIL making the large archive"; exit 1; }

# PATTERN PID: true once a name matching PATTERN exists; false when the run
# ended first. The moment the run's input holds (the console) is polled with a
# short sleep between looks.
wait_for() {
  while ! compgen -G "$1" >/dev/null; do kill -0 "$2" 2>/dev/null || return 1; sleep 0.05; done
}
# The same without sleeping, for the moments nothing holds (unpacking,
# migrating, packing): they last a few tens of milliseconds, and polls 10 ms
# apart miss them about every other time.
catch() {
  while ! compgen -G "$1" >/dev/null; do kill -0 "$2" 2>/dev/null || return 1; done
}

# ---- The moments: each starts keldo in the background (pid), brings it to
# ---- its moment and returns false when the run ended before it.
unpacking() {  # MODE: the archive's last file being written
  if [ "$1" = dbg ]; then
    "$K" -dbg -in ../big.tar -log run.log -out dbg.tar </dev/null >out 2>err &
    pid=$!; catch "baseDir_*/padding" "$pid"
  else
    "$K" -cfg rules.cfg -log run.log -from A3.300 -to A3.500 -in ../big.tar -out out.tar >out 2>err &
    pid=$!; catch "from_*/padding" "$pid"
  fi
}
migrating() {  # the first hop's container
  "$K" -cfg rules.cfg -log run.log -from A3.300 -to A3.500 -in ../sample.tar -out out.tar >out 2>err &
  pid=$!; catch "to_*/dm" "$pid"
}
console() {  # the console waits for a line that never comes
  mkfifo in.pipe
  "$K" -dbg -in ../sample.tar -log run.log -out dbg.tar <in.pipe >out 2>err &
  pid=$!; exec 3>in.pipe; wait_for "baseDir_*/dm" "$pid" && until grep -q '>' out; do kill -0 "$pid" || return 1; sleep 0.05; done
}
packing() {  # MODE: the output archive's temporary
  if [ "$1" = dbg ]; then
    echo exit | "$K" -dbg -in ../big.tar -log run.log -out dbg.tar >out 2>err &
  else
    "$K" -cfg rules.cfg -log run.log -from A3.300 -to A3.500 -in ../big.tar -out out.tar >out 2>err &
  fi
  pid=$!; catch ".tar_*" "$pid"
}

cases=(
  "a migration run while unpacking|unpacking run"
  "a migration run while migrating|migrating"
  "a migration run while packing|packing run"
  "a debug run while unpacking|unpacking dbg"
  "a debug run in the console|console"
  "a debug run while packing|packing dbg"
)

one_case() {  # TITLE MOMENT...
  title=$1
  shift
  case_failed=0
  mkdir "case$index" && cd "case$index" && cp "$CFG" rules.cfg
  # A run that ends before its moment (a busy machine may not let the watcher
  # look in time) is no fault: it starts again, from a directory without its
  # outputs, up to tries times.
  local try reached=0
  for ((try = 1; try <= tries && !reached; try++)); do
    if "$@"; then
      kill -9 "$pid"
      reached=1
    fi
    wait "$pid" 2>/dev/null
    exec 3>&-
    [ "$reached" = 1 ] || rm -f run.log
    rm -f in.pipe out err dbg.tar out.tar
  done
  [ "$reached" = 1 ] || note "the run ended before the moment $tries times"
  "$K" -cfg rules.cfg -log run.log -from A3.300 -to A3.500 -in ../sample.tar -out next.tar >out 2>err
  status=$?
  expect_status 0
  local want
  want=$(printf '%s\n' err next.tar out rules.cfg run.log)
  [ "$(ls -A | sort)" = "$want" ] || note "directory: $(ls -A | tr '\n' ' ')"
  [ "$case_failed" = 0 ] && echo "ok   $title"
  exit $fail
}

tries=50

# The cases run side by side, each in its own directory.
index=0
pids=()
for row in "${cases[@]}"; do
  index=$((index + 1))
  IFS='|' read -r t moment <<<"$row"
  (one_case "$t" $moment) &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p" || fail=1; done
exit $fail
