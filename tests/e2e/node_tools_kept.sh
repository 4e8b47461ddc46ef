#!/usr/bin/env bash
# The node's file-system tools keep what they are given: a command that must
# do nothing changes nothing and says so in its status, a file replaced keeps
# its mode and owner and is never one its user may not write, a line that does
# not fit never runs cut short, and fsdiag's own names, state and signals. A
# table of cases: each case runs in a fresh directory, says what it runs and
# what must hold after it.
# Arguments: fsshell, fsdiag.
set -u
FSSHELL=$(realpath "$1")
FSDIAG=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
log_file=out
. "$here/case_lib.sh"
. "$here/files_case_lib.sh"
: >"$work/empty.cfg"
CFG=$work/empty.cfg

# A case that needs an unprivileged user: the superuser runs fsshell without
# any capability, so that file modes hold it as they hold everyone else (its
# uid stays, so it reaches the scratch directory wherever TMPDIR is); anyone
# else runs it as themselves, whom modes stop already.
unprivileged=()
[ "$root" = 1 ] && unprivileged=(setpriv --bounding-set=-all --inh-caps=-all --no-new-privs)
# "upload a" from S into "download TARGET" in D, two shells joined by two
# FIFOs (each one's output the other's input, the receiver's also in "out",
# whole though the sender may end before the receiver's last words);
# the receiver (run by RUNNER, when given) ends with $status, the sender with
# $sender_status. S/a holds "new bytes" and more, 1000 bytes in all.
transfer() {  # TARGET [RUNNER...]
  local target=$1
  shift
  mkfifo s2d d2s
  timeout -s KILL 60 "$FSSHELL" -c "upload a" S >s2d <d2s 2>s.err &
  local sender=$!
  timeout -s KILL 60 "$@" "$FSSHELL" -c "download $target" D <s2d 2>err | tee -p out >d2s
  status=${PIPESTATUS[0]}
  wait "$sender"
  sender_status=$?
}
new_source() { mkdir S && { printf 'new bytes\n'; printf 'x%.0s' $(seq 990); } >S/a; }
want_mode() {  # PATH MODE
  [ "$(stat -c %a "$1")" = "$2" ] || note "$1 has mode $(stat -c %a "$1"), expected $2"
}
want_only() {  # DIR LISTING (ls -A, blank separated)
  [ "$(ls -A "$1" | grep -v 'kept~$' | tr '\n' ' ')" = "$2" ] || note "$1 holds: $(ls -A "$1")"
}

# ---- copy onto itself -------------------------------------------------------
# The destination is the source once it is open, however it is spelt: refused
# as move refuses it, the file left with its bytes.
for line in "copy f f" "copy f ./f" "copy f /f" "copy ./d/../f f" "copy f lf"; do
  start_case "$line"
  mkdir -p D/d && printf 'precious\n' >D/f && keep D/f && ln -s f D/lf
  run_fsshell -c "$line" D
  want_status 1
  want_out "Error - $line failed, error code = Files are the same (-78)"
  want_kept D/f
  done_case
done

start_case "copy onto a different file still copies"
mkdir D && printf 'precious\n' >D/f && printf 'old\n' >D/g
run_fsshell -c "copy f g" D
want_status 0
cmp -s D/f D/g || note "g is not a copy of f"
done_case

# ---- move keeps both names when it fails ------------------------------------
# The same file, however it is spelt or linked, is refused as copy refuses it;
# a directory onto a file and a file onto a directory are refused before
# either name changes.
for row in "move f ./f@Files are the same (-78)" "move f /f@Files are the same (-78)" \
  "move f d/../f@Files are the same (-78)" "move l f@Files are the same (-78)" \
  "move e f@file system failure (-1)" "move f e@is a directory (-21)"; do
  line=${row%@*}
  start_case "$line keeps both names"
  mkdir -p D/d D/e && printf 'precious\n' >D/f && keep D/f && ln -s f D/l
  run_fsshell -c "$line" D
  want_status 1
  want_out "Error - $line failed, error code = ${row#*@}"
  want_kind D/f regular
  want_kept D/f
  want_kind D/e dir
  done_case
done

start_case "move onto another file replaces it"
mkdir D && printf 'new\n' >D/f && keep D/f && printf 'old\n' >D/g
run_fsshell -c "move f g" D
want_status 0
cmp -s D/f.kept~ D/g || note "g does not hold what f held"
want_no_file D/f
done_case

# ---- download replaces a file as every replacement does --------------------
# The received file takes over the mode (and, where the shell may set them,
# owner and group) of the file it replaces.
for mode in 600 755; do
  start_case "download over a $mode file keeps its mode and owner"
  new_source && mkdir D && printf 'old\n' >D/t && chmod "$mode" D/t
  [ "$root" = 1 ] && chown 65534:65534 D/t
  owner=$(stat -c %u:%g D/t)
  transfer t
  want_status 0
  want_out "1024 bytes successfully received and stored"
  want_mode D/t "$mode"
  [ "$(stat -c %u:%g D/t)" = "$owner" ] || note "D/t owned by $(stat -c %u:%g D/t), expected $owner"
  grep -q 'new bytes' D/t || note "D/t was not replaced"
  want_only D "t "
  done_case
done

start_case "download over a writable 0644 file still works and stays 0644"
new_source && mkdir D && printf 'old\n' >D/t && chmod 644 D/t
transfer t
want_status 0
want_mode D/t 644
grep -q 'new bytes' D/t || note "D/t was not replaced"
done_case

# A 0444 file in a directory its user may write: refused as the open refused
# it, before the transfer starts, the file and the directory as they were.
start_case "download refuses a file its user may not write"
new_source && mkdir D && printf 'read only\n' >D/ro && chmod 444 D/ro && keep D/ro
transfer ro "${unprivileged[@]}"
want_status 1
want_out "Error - TARGET file ro cannot be created. error code = -13"
want_kept D/ro
want_mode D/ro 444
want_only D "ro "
done_case

# Onto a link, the file it names is replaced beside itself and the link
# stays. The link's own directory is closed to the receiver's user (the
# superuser held to the modes), so a temporary beside the link is refused.
start_case "download onto a link replaces the file it names, beside that file"
new_source && mkdir -p D/w && printf 'old\n' >D/w/real && ln -s w/real D/t && chmod 555 D
transfer t "${unprivileged[@]}"
chmod 755 D
want_status 0
want_out "1024 bytes successfully received and stored"
[ "$(readlink D/t)" = w/real ] || note "D/t is no longer the link: $(ls -l D)"
grep -q 'new bytes' D/w/real || note "D/w/real was not replaced"
want_only D/w "real "
done_case

# A link that names nothing names no file to replace: refused before the
# transfer, nothing made.
start_case "download onto a link that names nothing is refused"
new_source && mkdir D && ln -s nothing D/t
transfer t
want_status 1
want_out "Error - TARGET file t cannot be created. error code = -2"
want_kind D/t link
want_only D "t "
done_case

# A file of a block or less (or none) goes as well as a longer one: both
# shells end with status 0 and the receiver holds the bytes, filled up to a
# whole block.
for size in 0 10 128 129; do
  start_case "upload of $size bytes ends with status 0 on both sides"
  mkdir S D && head -c "$size" /dev/zero | tr '\0' x >S/a
  transfer a
  want_status 0
  [ "$sender_status" = 0 ] || note "the sender ended with status $sender_status: $(tail -c 300 s.err)"
  want_out "$(((size + 127) / 128 * 128)) bytes successfully received and stored"
  cmp -s -n "$size" S/a D/a || note "D/a does not begin with S/a"
  done_case
done

# ---- outputs that are not regular files -------------------------------------
# A FIFO where a command would write a file (without a reader, an open would
# wait for ever): refused at once, left as it was.
for row in "dump > p:p:Error -  p cannot be created: not a regular file" \
  "copy a p:p:Error - cannot create destination file" \
  "copy -r src dst:dst/p:Error - cannot create destination file (copy src/p dst/p)"; do
  line=${row%%:*} fifo=${row#*:} fifo=${fifo%%:*} text=${row#*:*:}
  start_case "$line with a FIFO at $fifo"
  mkdir -p D/src D/dst && printf 'bytes\n' >D/a && printf 'tree\n' >D/src/p && mkfifo "D/$fifo"
  run_fsshell -c "$line" D
  want_status 1
  want_out "$text"
  want_kind "D/$fifo" fifo
  done_case
done

# A FIFO as a copy's source is not read (without a writer it would wait for
# ever): refused at once, in a tree named as its entry.
for row in "copy src/q b:Error - cannot open source file" \
  "copy -r src dst:Error - cannot open source file (copy src/q dst/q)"; do
  start_case "${row%%:*} with a FIFO at src/q"
  mkdir -p D/src && printf 'bytes\n' >D/src/a && mkfifo D/src/q
  run_fsshell -c "${row%%:*}" D
  want_status 1
  want_out "${row#*:}"
  want_kind D/src/q fifo
  done_case
done

# ---- copy -r into itself ------------------------------------------------------
# The destination is judged by the directory it is, however it is reached: a
# link to the source is refused as the source's own name is.
for line in "copy -r d d/sub" "copy -r d dl/sub" "copy -r d dl/sub/deeper"; do
  start_case "$line is refused"
  mkdir -p D/d && printf 'x\n' >D/d/f && ln -s d D/dl
  run_fsshell -c "$line" D
  want_status 1
  want_out "Error - $line failed, error code = invalid argument (-22)"
  want_only D/d "f "
  done_case
done

# An entry whose copy would pass the path limit is named with its code.
start_case "copy -r names an entry beyond the path limit"
deep=d
for level in $(seq 20); do deep=$deep/$(printf 'a%.0s' $(seq 195)); done
mkdir -p "D/$deep" && printf 'x\n' >"D/$deep/$(printf 'f%.0s' $(seq 150))"
run_fsshell -c "copy -r d $(printf 'e%.0s' $(seq 100))" D
want_status 1
want_out "failed, error code = pathname too long (-36)"
done_case

# ---- a line that does not fit -----------------------------------------------
# The editor keeps 248 characters: a longer line is refused whole, never run
# cut short (here it would copy over the file its first 241 "b"s name).
start_case "a line longer than 248 characters is refused, not run cut short"
b241=$(printf 'b%.0s' $(seq 241))
mkdir D && printf 'precious\n' >D/f && printf 'other\n' >"D/$b241" && keep "D/$b241"
printf 'copy f %s%s\nmkdir %s\n' "$b241" "$(printf 'b%.0s' $(seq 59))" "$(printf 'd%.0s' $(seq 100000))" >lines
fs_input=lines run_fsshell D
want_status 0
want_out "Error - line too long, at most 248 characters"
[ "$(grep -c 'line too long' out)" = 2 ] || note "not both lines refused: $(head -c 600 out)"
want_kept "D/$b241"
want_only D "$b241 f "
done_case

start_case "-c with a line longer than 248 characters"
mkdir D && printf 'precious\n' >D/f && printf 'other\n' >"D/$b241" && keep "D/$b241"
run_fsshell -c "copy f ${b241}bb" D
want_status 1
want_out "Error - line too long, at most 248 characters"
want_kept "D/$b241"
done_case

start_case "a line of 248 characters still runs"
mkdir D && printf 'precious\n' >D/f
printf 'copy f %s\n' "$b241" >lines
fs_input=lines run_fsshell D
want_status 0
cmp -s D/f "D/$b241" || note "the copy of 248 characters did not run: $(head -c 600 out)"
done_case

# ---- commands that did nothing ---------------------------------------------
start_case "load of nothing ends with status 1"
mkdir D
run_fsshell -c "load x" D
want_status 1
want_out "Command not found"
done_case

# The root, "." (the working directory) and a link that leads out of D: refused
# with the failure line and its code, nothing removed.
for row in "/:invalid argument (-22)" ".:invalid argument (-22)" "esc:file or directory not found (-2)"; do
  start_case "remove -r ${row%%:*} is refused"
  mkdir -p D/d outside && printf 'f\n' >D/d/f && printf 'o\n' >outside/o && ln -s ../outside D/esc
  run_fsshell -c "remove -r ${row%%:*}" D
  want_status 1
  want_out "Error - remove ${row%%:*} failed, error code = ${row#*:}"
  want_file D/d/f
  want_file outside/o
  want_kind D/esc link
  done_case
done

# A link is removed itself, dangling or not, named or within the tree; what
# it leads to stays.
start_case "remove -r of a dangling link removes it"
mkdir D && ln -s nowhere D/dl
run_fsshell -c "remove -r dl" D
want_status 0
want_no_file D/dl
done_case

start_case "remove -r of a tree removes its links themselves"
mkdir -p D/t/s D/k outside && printf 'k\n' >D/k/f && printf 'o\n' >outside/o
ln -s nowhere D/t/dl && ln -s ../k D/t/in && ln -s ../../../outside D/t/s/esc
run_fsshell -c "remove -r t" D
want_status 0
want_no_file D/t
want_file D/k/f
want_file outside/o
done_case

# ---- the line editor ------------------------------------------------------------
# TAB and NUL are dropped from a line typed or given with -c alike, as the
# editor drops every character outside 32 to 126 that it has no use for.
for row in "typed TAB \t" "typed NUL \0" "given TAB \t"; do
  read -r how name char <<<"$row"
  start_case "remove a<$name>b $how removes ab"
  mkdir D && : >D/a && : >D/b && : >D/ab
  if [ "$how" = typed ]; then
    printf "remove a${char}b\n" >lines
    fs_input=lines run_fsshell D
  else
    run_fsshell -c "$(printf "remove a${char}b")" D
  fi
  want_status 0
  want_no_file D/ab
  want_file D/a
  want_file D/b
  done_case
done

# ---- fsdiag ------------------------------------------------------------------
# A signal ends fsdiag as a failed check does: "pid" and the zone file go
# (done_case finds no "prozone_*"), the tree and its state file stay. Sent
# once "pid" and a directory of the tree show the cycle running.
tree_dir() { compgen -G "D/?/" >/dev/null; }
signal_random1() {  # SIGNAL STATUS
  timeout -s KILL 60 "$FSDIAG" -checks 99999999999 D random1 >out 2>err </dev/null &
  local diag=$! polls=0
  until { [ -s D/pid ] && tree_dir; } || [ "$polls" -ge 600 ] || ! kill -0 "$diag" 2>/dev/null; do
    sleep 0.05
    polls=$((polls + 1))
  done
  [ -s D/pid ] && tree_dir && kill -s "$1" "$(cat D/pid)"
  wait "$diag"
  status=$?
  want_status "$2"
  want_err "fsdiag: ended by signal $(($2 - 128))"
  want_no_file D/pid
  want_file D/disktest.opt
}
for row in TERM:143 INT:130 HUP:129 QUIT:131; do
  start_case "SIG${row%:*} ends random1 and keeps its tree"
  mkdir D && echo 12345 >D/seed
  signal_random1 "${row%:*}" "${row#*:}"
  tree_dir || note "no directory of the tree left: $(ls -A D)"
  done_case
done

# A check that found an error fails the run: with -checks 0 every check
# fails, the first one before the cycle starts.
start_case "random1 whose checks find errors ends with status 1"
mkdir D && echo 12345 >D/seed
run_fsdiag -checks 0 D random1
want_status 1
want_out "Error before starting"
want_out "Error after "
want_no_file D/pid
want_no_file D/disktest.opt
done_case

# The next run continues the tree of the state file: a new seed would build
# another tree and rewrite the state file, a continued one leaves it as it is.
start_case "random1 continues the tree an interrupted run left"
mkdir D && echo 12345 >D/seed
signal_random1 TERM 143
keep D/disktest.opt
echo 777 >D/seed
signal_random1 TERM 143
want_kept D/disktest.opt
done_case

# The state file is fsdiag's own name: another kind there is not its state,
# and a file a link there leads to is not written.
for kind in fifo link; do
  start_case "random1 with disktest.opt a $kind"
  mkdir D && echo 12345 >D/seed && printf 'precious\n' >D/victim && keep D/victim
  if [ "$kind" = fifo ]; then mkfifo D/disktest.opt; else ln -s victim D/disktest.opt; fi
  run_fsdiag D random1
  want_status 1
  want_err "/D/disktest.opt: not a regular file"
  want_err "fsdiag: cannot continue the tree of "
  want_kind D/disktest.opt "$kind"
  want_kept D/victim
  want_no_file D/pid
  done_case
done

# Every name the diagnostics make is opened without following a link there.
start_case "cache writes no writeTest2 through a link"
mkdir D && printf 'precious\n' >D/victim && keep D/victim && ln -s victim D/writeTest2
run_fsdiag D cache
want_status 134
want_out "assert error: fd2>FS_FAILURE"
want_kept D/victim
want_kind D/writeTest2 link
done_case

start_case "cache refuses a FIFO at writeTest as not a regular file"
mkdir D && mkfifo D/writeTest
run_fsdiag D cache
want_status 1
want_err "fsdiag: cannot make "
want_err "/D/writeTest: not a regular file"
want_kind D/writeTest fifo
done_case

exit $fail
