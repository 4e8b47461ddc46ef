#!/bin/bash
# The node's file-system tools, fsshell and fsdiag, case by case: each case
# runs in a fresh directory T holding the tool's directory D, a directory
# "outside" beside it with "secret.txt", and the link D/esc -> ../outside.
#   fstools.sh FSSHELL FSDIAG
set -u
. "$(dirname "$0")/on_exit_lib.sh"
FSSHELL=$(realpath "$1")
FSDIAG=$(realpath "$2")
work=$(mktemp -d)
on_exit 'rm -rf "$work";'
failed=0
passed=0

# One case, its fields separated by "@":
#   name @ setup (shell, in T) @ command (in T; its first word names the tool)
#   @ status @ text the output must hold ("" none) @ text it must not hold
#   @ paths in T that must exist @ paths in T that must not exist (globs allowed)
cases=(
  # The debug dispatcher is set up before the "fs_0" set registers.
  'help without an error record @ @ fsdiag D help @ 0 @ fs_stress         : file system stress test
   @ No free dbg_link space @ @ prozone_*'
  # The cache check makes its "writeTest" first, or grows a short one.
  'cache on an empty directory @ @ fsdiag D cache @ 0 @ FScache_test @ assert error
   @ D/writeTest D/writeTest2 @ prozone_* D/pid'
  'cache on a short writeTest @ head -c 10000 /dev/zero > D/writeTest @ fsdiag D cache @ 0 @ FScache_test
   @ assert error @ D/writeTest2 @ prozone_*'
  # random1 without -kib: a bounded file system; running out of space ends the cycle.
  'random1 without -kib @ echo 12345 > D/seed @ fsdiag D random1 @ 1 @ Error after @ all tasks blocked
   @ D/seed @ D/disktest.opt prozone_* D/pid'
  'usage tells random1 and cache @ @ fsdiag @ 2 @ random1 without -kib: 8192 @ @ @ prozone_*'
  # A word whose own result is a failure ends with status 1: the benchmarks
  # on a file system of 16 KiB.
  'iozone on a full file system @ @ fsdiag -kib 16 D iozone @ 1 @ Error writing block 32 @ @ @ D/iozone.tmp prozone_*'
  'iostone on a full file system @ @ fsdiag -kib 16 D iostone @ 1 @ init: error writing block @ @ @ prozone_*'
  # -c: status 1 when the command failed.
  'command not found @ @ fsshell -c "nosuch" D @ 1 @ Command not found @ @ @'
  'missing words @ @ fsshell -c "mkdir" D @ 1 @ usage : mkdir <directoryPath> @ @ @'
  'failed copy @ @ fsshell -c "copy nofile b" D @ 1 @ Error - cannot open source file @ @ @ D/b'
  # The text of a copy's code stands as the node prints it, nothing after it.
  'copy into a missing directory @ echo a > D/a @ fsshell -c "copy a nodir/b" D @ 1
   @ Error - cannot create destination file @ error code @ @ D/nodir'
  'failed move @ @ fsshell -c "move a a" D @ 1 @ Files are the same @ @ @'
  'usage of fsshell @ @ fsshell @ 2 @ status 0 when its command succeeded, 1 when it @ @ @'
  # "dump > FILE" ends at the end of its input as at Ctrl-D and keeps what was typed.
  'dump > FILE at the end of piped input @ @ fsshell D < <(printf "dump > f\\nabc") && echo "f: $(cat D/f)"
   @ 0 @ f: abc @ @ D/f @'
  'dump > FILE with -c and no input @ @ fsshell -c "dump > g" D @ 0 @ @ Error @ D/g @'
  'dump > FILE last in a script @ printf "dump > x\\nhello" > D/s @ fsshell -c "shell s" D && echo "x: $(cat D/x)"
   @ 0 @ x: hello @ Error @ D/x @'
  # A script that runs itself ends where the node's descriptors would end it.
  'a script that runs itself @ printf "shell s\\n" > D/s @ fsshell -c "shell s" D @ 1
   @ Error - shell s failed, error code = per-process number of open files exceeded (-24) @ @ @'
  # Paths never leave D through a link; links inside D keep working.
  'read through a link out of D @ @ fsshell -c "copy esc/secret.txt got.txt" D @ 1
   @ Error - cannot open source file @ @ @ D/got.txt'
  'write through a link out of D @ echo mine > D/got.txt @ fsshell -c "copy got.txt esc/x" D @ 1
   @ Error - cannot create destination file @ @ D/got.txt @ outside/x'
  'show through a link out of D @ @ fsshell -c "dump esc/secret.txt" D @ 1 @ Error -  file does not exist
   @ top secret @ @'
  'list through a link out of D @ @ fsshell -c "dir esc" D @ 1 @ Error dir command failed @ secret.txt @ @'
  'directory through a link out of D @ @ fsshell -c "mkdir esc/n" D @ 1 @ file or directory not found (-2)
   @ @ @ outside/n'
  'enter a link out of D @ @ fsshell -c "cd esc" D @ 1 @ file or directory not found (-2) @ @ @'
  'link a name out of D @ echo mine > D/got.txt @ fsshell -c "link got.txt esc/l" D @ 1
   @ file or directory not found (-2) @ @ @ outside/l'
  'move a file out of D @ echo mine > D/got.txt @ fsshell -c "move got.txt esc/m" D @ 1
   @ file or directory not found (-2) @ @ D/got.txt @ outside/m'
  'absolute link into D @ mkdir D/sub && echo hi > D/sub/a && ln -s "$PWD/D/sub/a" D/abs
   @ fsshell -c "copy abs b" D @ 1 @ Error - cannot open source file @ @ @ D/b'
  'a link inside D @ mkdir D/sub && echo hi > D/sub/a && ln -s sub D/in @ fsshell -c "copy in/a b" D @ 0
   @ @ Error @ D/b D/in @'
  'removing a link out of D keeps outside @ @ fsshell -c "remove esc" D @ 0 @ @ Error
   @ outside/secret.txt @ D/esc'
  # A failed check ends through the clean-up: no zone file, no "pid", status 134.
  'failed check removes the zone @ printf "\\377%.0s" $(seq 10000) > D/writeTest @ fsdiag D fs_reset1_end @ 134
   @ assert error: buffer[j]==(unsigned char)i in file: src/FSTEST/sst @ @ D/writeTest @ prozone_* D/pid'
  'failed system check removes the zone @ mkdir D/aaaaaaaaaaaaa @ fsdiag D fs_sst @ 134
   @ assert error: fd>FS_FAILURE @ @ @ prozone_* D/pid'
)

# Drops the blanks and line ends around each named variable's value.
trim() {
  local -n v
  for v in "$@"; do
    v=${v#"${v%%[![:space:]]*}"}
    v=${v%"${v##*[![:space:]]}"}
  done
}
# The command's words, its first naming the tool.
run() {
  local tool=$1
  shift
  case $tool in
    fsshell) timeout 30 "$FSSHELL" "$@" ;;
    fsdiag) timeout 30 "$FSDIAG" "$@" ;;
    *) echo "unknown tool $tool"; return 99 ;;
  esac
}

for row in "${cases[@]}"; do
  IFS='@' read -r -d '' name setup command status want unwanted present absent <<< "$row"
  trim name setup command status want unwanted present absent
  T="$work/case"
  rm -rf "$T"; mkdir -p "$T/D" "$T/outside"
  echo "top secret" > "$T/outside/secret.txt"
  ln -s ../outside "$T/D/esc"
  why=()
  (
    cd "$T" || exit 99
    if [ -n "$setup" ]; then eval "$setup" || exit 98; fi
    eval "run $command" > out 2>&1 < /dev/null
  )
  got=$?
  [ "$got" = "$status" ] || why+=("status $got, expected $status")
  [ -z "$want" ] || grep -aqF -- "$want" "$T/out" || why+=("no \"$want\"")
  [ -z "$unwanted" ] || ! grep -aqF -- "$unwanted" "$T/out" || why+=("\"$unwanted\" printed")
  for p in $present; do [ -e "$T/$p" ] || [ -L "$T/$p" ] || why+=("no $p"); done
  for p in $absent; do
    (cd "$T" && compgen -G "$p" > /dev/null) && why+=("$p left")
  done
  if [ ${#why[@]} -eq 0 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL $name: ${why[*]}"
    head -c 1500 "$T/out" | sed 's/^/    /'
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
