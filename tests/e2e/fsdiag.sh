#!/bin/bash
# The file-system diagnostics inside the node, each on a fresh directory.
#   fsdiag.sh FSDIAG CASE
set -u
. "$(dirname "$0")/on_exit_lib.sh"
FSDIAG=$1
CASE=$2
T=$(mktemp -d)
on_exit 'rm -rf "$T";'
cd "$T" || exit 1
fail() { echo "FAIL $CASE: $*"; exit 1; }
fresh() { rm -rf "$T/D"; mkdir "$T/D"; }
run() { "$FSDIAG" "$@" > "$T/out" 2> "$T/err"; }
has() { grep -aqF -- "$1" "$T/out" || fail "no \"$1\" in: $(head -c 2000 "$T/out")"; }
hasnt() { ! grep -aqF -- "$1" "$T/out" || fail "\"$1\" printed"; }
in_order() {
  local at=0 line
  for text in "$@"; do
    line=$(grep -anF -- "$text" "$T/out" | awk -F: -v a="$at" '$1 >= a {print $1; exit}')
    [ -n "$line" ] || fail "\"$text\" missing or out of order"
    at=$line
  done
}
only() { [ "$(ls -A "$T/D" | tr '\n' ' ')" = "$1" ] || fail "D holds: $(ls -A "$T/D")"; }

case $CASE in
stress)
  fresh; run -kib 1024 D fs_stress || fail "status $?"
  in_order "min. file_size = 0x400 bytes" "Start creating,filling and checking files" \
    "OK : pre and post test_total_left_disk_size are the same" "Fs stress test successfully completed"
  only "" ;;
sst)
  fresh; run D fs_sst || fail "status $?"
  in_order "FSgc_test " "FSreaddir_test " "FScreate_test" "FSopen_test " "Max open files = 0x13" "FSwrite_test" \
    "FSwrite_test4" "FSread_test " "FSclose_test " "FSunlink_test " "FSlink_test " "FSmkdir_test " "FSrmdir_test " \
    "FSchdir_test " "FSgetcwd_test " "FSopendir_test " "FSreaddir_test " "FSclosedir_test dummy" \
    "FSmout_test  - dummy" "FSinit_test dummy" "FS SST done"
  only "pid " ;;
sstpp)
  fresh; run D fs_sstpp || fail "status $?"
  in_order "FScreate_test " "FSopen_test " "FSwrite_test " "FSwrite_test4 " "FSread_test " "FSremove_test " \
    "FSrename_test " "FSmkdir_test " "FSrmdir_test " "FSchdir_test " "FSopendir_test " "FSreaddir_test " \
    "FSclosedir_test - dummy" "FSinit_test  - dummy" "FS SST CPP done"
  only "pid " ;;
sst_abort)
  fresh; mkdir D/aaaaaaaaaaaaa
  run D fs_sst; status=$?
  [ $status = 134 ] || fail "status $status"
  has "assert error: fd>FS_FAILURE in file: src/FSTEST/sst, line: "
  [ ! -e D/pid ] || fail "pid left" ;;
reset)
  fresh; run D fs_reset1_begin || fail "begin status $?"
  has "FSwrite_test2"
  run D fs_reset1_end || fail "end status $?"
  hasnt "_test"
  [ "$(stat -c %s D/writeTest)" = 10000 ] || fail "writeTest size"
  fresh; run D fs_reset1_end || fail "end on empty status $?"
  only "" ;;
cache)
  fresh; head -c 512000 /dev/urandom > D/writeTest
  run D cache || fail "status $?"
  has "FScache_test "
  [ "$(stat -c %s D/writeTest2)" = 512000 ] || fail "writeTest2 size" ;;
random1)
  # The cycle ends at the 301st check, which fails: status 1.
  fresh; echo 12345 > D/seed
  run -kib 8192 -checks 300 D random1; status=$?
  [ $status = 1 ] || fail "status $status"
  line=$(grep -a "Error after" "$T/out") || fail "no iterations line"
  [[ $line =~ ^Error\ after\ [0-9]+\ iterations ]] || fail "line: $line"
  [ ! -e D/disktest.opt ] || fail "state file left"
  cp "$T/out" "$T/first"
  fresh; echo 12345 > D/seed
  run -kib 8192 -checks 300 D random1; status=$?
  [ $status = 1 ] || fail "rerun status $status"
  cmp -s "$T/out" "$T/first" || fail "rerun differs" ;;
random1_trees)
  # A cycle that ends removes every directory it made, each while the test
  # holds it: nothing but the seed stays, and no removal is refused.
  for seed in 111 222 333; do
    fresh; echo $seed > D/seed
    run -kib 2048 D random1; status=$?
    [ $status = 1 ] || fail "seed $seed: status $status"
    grep -aq "^Error after [0-9]* iterations" "$T/out" || fail "seed $seed: no iterations line"
    hasnt "Cannot remove"
    only "seed "
  done ;;
iostone)
  fresh; run D iostone || fail "status $?"
  in_order "Pass 1:" "Pass 2:" "Pass 3:" "Pass 4:" "Total elapsed time is 0 sec." "Files were opened 9504 times."
  read_kb=$(grep -ao ' [0-9]* kb was read' "$T/out" | awk '{print $1}')
  written_kb=$(grep -ao ' [0-9]* kb written' "$T/out" | awk '{print $1}')
  total=$((read_kb + written_kb))
  [ $total = 23040 ] || [ $total = 23041 ] || fail "kb total $total"
  hasnt "iostones/sec"
  only "" ;;
iozone)
  fresh; run D iozone || fail "status $?"
  has "40960 records which are each 512 bytes in length."
  has "I/O error during read."
  [ ! -e D/iozone.tmp ] || fail "iozone.tmp left" ;;
help)
  fresh; run D help || fail "status $?"
  [ "$(grep -ac $'\r$' "$T/out")" -ge 10 ] || fail "lines"
  in_order "*** FS TESTS ***" "fs_stress         : file system stress test" "iozone            : benchmark with iozone"
  run D fs_1
  [ $? = 2 ] || fail "a word it does not know: status not 2"
  grep -aqF "usage: fsdiag" "$T/err" || fail "a word it does not know: no usage line" ;;
*) fail "unknown case" ;;
esac
echo "fsdiag $CASE: ok"
