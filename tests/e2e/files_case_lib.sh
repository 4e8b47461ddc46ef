# Shared by the end-to-end tables of the files keldo and its tools are given
# or make (each case in a fresh directory): how keldo, a debug session, fsshell
# and fsdiag run, a small full file system, and what must hold afterwards.
# Sourced after sample_case_lib.sh, with FSSHELL and FSDIAG set where the
# script runs those tools. $root is 1 when the script runs as the superuser.
# A script of this form ends with end_script.
root=0
[ "$(id -u)" = 0 ] && root=1

# ---- what a case needs of the host ------------------------------------------
# A case that needs what a host may not give asks for it first and runs only
# when it is there; otherwise the case alone is skipped (skip_case), the
# others run, and the script ends as skipped unless a case failed:
#   needs small_fs                  a mount namespace for in_small_fs and
#                                   in_few_inodes;
#   needs owners                    files of other users, made with chown by
#                                   the superuser;
#   needs device NAME MAJOR MINOR   a character device NAME of the case's own
#                                   (1 3 null, 1 5 zero, 1 7 full), made with
#                                   mknod by the superuser: a case never hands
#                                   keldo or a tool the machine's own devices
#                                   as a file to write, which a faulty build
#                                   could truncate, remove or replace.
needs() {  # WHAT [ARGS...]
  case $1 in
    small_fs)
      [ -n "$mount_ns" ] && return 0
      skip_case "no mount namespace for a small file system" ;;
    owners)
      [ "$root" = 1 ] && return 0
      skip_case "files of other users need the superuser" ;;
    device)
      [ "$root" = 1 ] && mknod "$2" c "$3" "$4" && { : <"$2"; } 2>/dev/null && return 0
      skip_case "a device of the case's own needs the superuser and a file system that takes devices" ;;
  esac
  return 1
}

# ---- running --------------------------------------------------------------
# keldo on the sample with the case's extra options; standard output in "out",
# standard error in "err", the status in $status. A hang is a failure: the
# limit ($run_limit) is beyond any wait of the case while the program runs
# (a row that changes a name while keldo stands stopped). A case may give
# keldo an environment of its own in keldo_env (NAME=VALUE words; env runs
# only where there are some).
keldo_env=()
run_keldo() {
  timeout -s KILL "$run_limit" ${keldo_env[@]+env "${keldo_env[@]}"} "$K" -in ../sample.tar -cfg rules.cfg -from A3.300 -to A3.500 "$@" \
    >out 2>err </dev/null
  status=$?
  [ "$status" = 137 ] && note "killed after $run_limit s: it hung"
}
# A debug session on the sample with LINES on standard input.
run_console() {  # LINES [OPTIONS...]
  local lines=$1
  shift
  printf '%b' "$lines" | timeout -s KILL "$run_limit" ${keldo_env[@]+env "${keldo_env[@]}"} "$K" -dbg -in ../sample.tar "$@" >out 2>err
  status=$?
  [ "$status" = 137 ] && note "killed after $run_limit s: it hung"
}
run_fsshell() {  # ARGS... (standard input from $fs_input, default /dev/null)
  timeout -s KILL "$run_limit" "$FSSHELL" "$@" <"${fs_input:-/dev/null}" >out 2>err
  status=$?
  [ "$status" = 137 ] && note "killed after $run_limit s: it hung"
}
run_fsdiag() {
  timeout -s KILL "$run_limit" "$FSDIAG" "$@" >out 2>err </dev/null
  status=$?
  [ "$status" = 137 ] && note "killed after $run_limit s: it hung"
}
# fsdiag's random1 in D stopped by SIGTERM once its output (in "out") shows
# an iteration of ITERATION or more, read from a FIFO as it comes: no clock
# (the limit only ends a hang).
random1_until() {  # ITERATION
  rm -f progress && mkfifo progress
  timeout -s KILL "$run_limit" "$FSDIAG" -checks 99999999999 D random1 >progress 2>>err </dev/null &
  local diag=$! line
  exec 4<progress
  while IFS= read -r line <&4; do
    printf '%s\n' "$line" >>out
    [[ $line =~ ^([0-9]+): ]] && [ "${BASH_REMATCH[1]}" -ge "$1" ] && kill -s TERM "$(cat D/pid)" && break
  done
  cat <&4 >>out
  exec 4<&-
  wait "$diag"
  status=$?
}
# A command in a user and mount namespace where "small" is a full 64 KiB file
# system (its listing afterwards in "small.ls"): SCRIPT runs under sh with the
# case directory as working directory, $K, $FSSHELL and $FSDIAG set.
in_small_fs() {  # SCRIPT
  in_tmpfs size=64k '{ cat /dev/zero >small/fill; } 2>/dev/null' "$1"
}
# The same where "small" has bytes enough but room for only INODES files and
# directories, its root one of them: making one more fails with ENOSPC, as a
# full tmpfs alone never refuses a directory or an empty file.
in_few_inodes() {  # INODES SCRIPT
  in_tmpfs "size=16m,nr_inodes=$1" : "$2"
}
# "small" a tmpfs mounted with OPTIONS, where FILL runs before SCRIPT.
in_tmpfs() {  # OPTIONS FILL SCRIPT
  mkdir -p small
  K=$K FSSHELL=$FSSHELL FSDIAG=$FSDIAG $mount_ns sh -c 'mount -t tmpfs -o "$0" tmpfs small && eval "$1"
      sh -c "$2" >out 2>err </dev/null; echo $? >status; ls -A small | grep -vx fill >small.ls' "$@"
  status=$(cat status)
}

# The same with "a" and "b" two small file systems of their own (4 MiB), where
# the first file made in each (a/in.tar, a copy of the sample, and b/TWIN
# holding "old bytes", unless TWIN is "-") and their roots have one inode
# number: two files apart only by their device. CHECK then runs there too, its
# status in $held. $status is 77 where the host gives no such two files.
in_two_fs() {  # TWIN SCRIPT CHECK
  mkdir -p a b
  K=$K $mount_ns sh -c 'mount -t tmpfs -o size=4m tmpfs a && mount -t tmpfs -o size=4m tmpfs b &&
      cp ../sample.tar a/in.tar && { [ "$0" = - ] || printf "old bytes\n" >"b/$0"; } || exit 1
      twin=$(stat -c %i "a/in.tar"); [ "$0" = - ] || [ "$(stat -c %i "b/$0")" = "$twin" ] || exit 77
      [ "$(stat -c %i a)" = "$(stat -c %i b)" ] || exit 77
      sh -c "$1" >out 2>err </dev/null; echo $? >status; sh -c "$2" >held.out 2>&1; echo $? >held' "$@"
  local made=$?
  status=$(cat status 2>/dev/null || echo "$made")
  held=$(cat held 2>/dev/null || echo 1)
}

# The process the test preload stopped at its call (its message in "err"),
# once the kernel shows it stopped: its pid on standard output. Gives up
# (status 1) once ALIVE (a command) fails or after $wait_limit seconds (the
# program itself runs under $run_limit); a process that never showed as
# stopped is let go on.
stopped_pid() {  # ALIVE...
  local pid="" state="" timer found=1
  sleep "$wait_limit" >/dev/null 2>&1 </dev/null &
  timer=$!
  while [ -z "$pid" ] && "$@" 2>/dev/null && kill -0 "$timer" 2>/dev/null; do
    sleep 0.02
    pid=$(sed -n 's/^raise_at_call: SIGSTOP .* in process \([0-9]*\)$/\1/p' err 2>/dev/null)
  done
  while [ -n "$pid" ] && kill -0 "$timer" 2>/dev/null && read -r _ _ state _ <"/proc/$pid/stat"; do
    [ "$state" = T ] && { echo "$pid"; found=0; break; }
    sleep 0.01
  done
  kill "$timer" 2>/dev/null
  wait "$timer" 2>/dev/null
  [ "$found" = 0 ] || [ -z "$pid" ] || kill -CONT "$pid" 2>/dev/null
  return "$found"
}

# ---- rows side by side ----------------------------------------------------
# A table's rows (standard input, one a line; blank lines and "#" comments
# skipped), each run as FUNCTION INDEX ROW in a subshell of its own with
# standard input from /dev/null, as many at once as rows_at_once says
# (case_lib.sh).
# A row's exit status is its failure, 77 a row skipped: fail and skipped say
# them all once the last row ended. FUNCTION works in a directory of its own.
run_rows() {  # FUNCTION
  local index=0 at_once row
  local -a row_pids=()
  at_once=$(rows_at_once)
  while IFS= read -r row; do
    [ -z "$row" ] || [ "${row:0:1}" = "#" ] && continue
    index=$((index + 1))
    while [ "${#row_pids[@]}" -ge "$at_once" ]; do reap_rows; done
    ("$1" "$index" "$row") </dev/null &
    row_pids+=("$!")
  done
  while [ "${#row_pids[@]}" -gt 0 ]; do reap_rows; done
}
# Waits till one of the rows running (row_pids) ends, then takes the status of
# every row that ended: "wait PID" gives it however long ago the row ended,
# where "wait -n" alone would miss a row that ended before it was called (a
# row failed fast would pass unseen). Only the rows are waited for.
reap_rows() {
  local pid left=()
  wait -n "${row_pids[@]}" 2>/dev/null
  for pid in "${row_pids[@]}"; do
    if kill -0 "$pid" 2>/dev/null; then left+=("$pid"); continue; fi
    wait "$pid"
    case $? in
      0) ;;
      77) skipped=1 ;;
      *) fail=1 ;;
    esac
  done
  row_pids=("${left[@]}")
}

# ---- checks ---------------------------------------------------------------
want_status() { expect_status "$1"; }
want_err() { file_holds err "$1" || note "standard error without [$1]: $(head -c 600 err)"; }
want_out() { file_holds out "$1" || note "output without [$1]: $(tail -c 600 out)"; }
# A line of the output that is TEXT and nothing more (its line end aside).
want_line() {
  local all
  { all=$(<out); } 2>/dev/null
  [[ $'\n'${all//$'\r'/}$'\n' == *$'\n'"$1"$'\n'* ]] || note "output without the line [$1]: $(tail -c 600 out)"
}
want_log() {  # FILE TEXT
  file_holds "$1" "$2" || note "$1 without [$2]"
}
want_record() { has_record "$1"; }
want_file() { [ -e "$1" ] || note "$1 is missing"; }
want_no_file() { [ -e "$1" ] || [ -L "$1" ] && note "$1 exists"; }
# The kind of PATH afterwards (not following a link): regular, fifo, char,
# dir or link.
want_kind() {  # PATH KIND
  local k=missing
  if [ -L "$1" ]; then k=link
  elif [ -p "$1" ]; then k=fifo
  elif [ -c "$1" ]; then k=char
  elif [ -d "$1" ]; then k=dir
  elif [ -f "$1" ]; then k=regular
  fi
  [ "$k" = "$2" ] || note "$1 is $k, expected $2"
}
# keep PATH before the run, want_kept PATH after it: the same bytes.
keep() { cp -- "$1" "$1.kept~"; }
want_kept() { cmp -s -- "$1" "$1.kept~" || note "$1 changed"; }
no_scratch() {  # nothing of a run's own left in the case directory
  local left
  left=$(work_names .tree_*)
  [ -z "$left" ] || note "left behind: $left"
}
