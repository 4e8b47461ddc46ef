#!/usr/bin/env bash
# The node's file-system tools keep what they are given: a command that must
# do nothing changes nothing and says so in its status, a file replaced keeps
# its mode and owner and is never one its user may not write, a line that does
# not fit never runs cut short, and fsdiag's own names, state and signals. A
# table of cases: each case runs in a fresh directory, says what it runs and
# what must hold after it.
# Arguments: fsshell, fsdiag, the preload library raise_at_call.
set -u
FSSHELL=$(realpath "$1")
FSDIAG=$(realpath "$2")
RAISER=$(realpath "$3")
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
# either name changes, the latter with the node's code for a name taken.
for row in "move f ./f@Files are the same (-78)" "move f /f@Files are the same (-78)" \
  "move f d/../f@Files are the same (-78)" "move l f@Files are the same (-78)" \
  "move e f@file system failure (-1)" "move f e@file exists on create (-17)"; do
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

# A write of the received bytes that the host refuses aborts the transfer:
# the old file stays, and the abort's line is followed by the file and the
# host's reason.
start_case "download that cannot write names the reason and keeps the old file"
new_source && mkdir D && printf 'old\n' >D/t && keep D/t
transfer t env LD_PRELOAD="$RAISER" KELDO_RAISE=ENOSPC KELDO_RAISE_AT=write KELDO_RAISE_NAME='.tmp_t_*'
want_status 1
want_out "Error - file transfer aborted."
want_out "t: No space left on device"
want_kept D/t
want_only D "t "
done_case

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
want_out "ro: Permission denied"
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
want_out "t: No such file or directory"
want_kind D/t link
want_only D "t "
done_case

# A file of a block or less goes as well as a longer one: both shells end
# with status 0 and the receiver holds the bytes, filled up to a whole block.
# An empty file sends no block: the receiver replaces nothing and cancels, so
# both shells end with status 1.
start_case "upload of an empty file replaces nothing and fails on both sides"
mkdir S D && : >S/a && printf 'PRECIOUS\n' >D/a && keep D/a
transfer a
want_status 1
[ "$sender_status" = 1 ] || note "the sender ended with status $sender_status: $(tail -c 300 s.err)"
want_out "Error - file transfer aborted: no block received, nothing stored."
want_kept D/a
want_only D "a "
done_case

for size in 10 128 129; do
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
for row in "dump > p:p:Error -  p cannot be created" \
  "copy a p:p:Error - cannot create destination file" \
  "copy -r src dst:dst/p:Error - copy src/p dst/p failed, error code = file exists on create (-17)"; do
  line=${row%%:*} fifo=${row#*:} fifo=${fifo%%:*} text=${row#*:*:}
  start_case "$line with a FIFO at $fifo"
  mkdir -p D/src D/dst && printf 'bytes\n' >D/a && printf 'tree\n' >D/src/p && mkfifo "D/$fifo"
  run_fsshell -c "$line" D
  want_status 1
  want_line "$text"
  want_kind "D/$fifo" fifo
  done_case
done

# A FIFO as a copy's source is not read (without a writer it would wait for
# ever): refused at once, in a tree named as its entry.
for row in "copy src/q b:Error - cannot open source file" \
  "copy -r src dst:Error - copy src/q dst/q failed, error code = invalid argument (-22)"; do
  start_case "${row%%:*} with a FIFO at src/q"
  mkdir -p D/src && printf 'bytes\n' >D/src/a && mkfifo D/src/q
  run_fsshell -c "${row%%:*}" D
  want_status 1
  want_line "${row#*:}"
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

# ---- a copy that fails keeps its destination ---------------------------------
# A write past the file-size limit fails as one on a full disk does (the
# shell takes SIGXFSZ as a failed write): the copy says so in the node's
# words (nothing after the text of its code; a tree's entry with the failure
# line and its code), ends with status 1 and leaves the destination as it
# was, in a tree as well.
for row in "copy a z:D/z:Error - cannot write to destination file" \
  "copy -r src dst:D/dst/a:Error - copy src/a dst/a failed, error code = file too large (-27)"; do
  line=${row%%:*} target=${row#*:} target=${target%%:*}
  start_case "$line past the file-size limit keeps $target"
  mkdir -p D/src D/dst && head -c 204800 /dev/zero | tr '\0' a >D/a && cp D/a D/src/a
  printf 'PRECIOUS\n' >D/z && cp D/z D/dst/a && keep "$target"
  timeout -s KILL 60 bash -c 'ulimit -f 50 && exec "$0" -c "$1" D' "$FSSHELL" "$line" >out 2>err </dev/null
  status=$?
  want_status 1
  want_line "${row#*:*:}"
  want_kept "$target"
  want_only D "a dst src z "
  want_only D/dst "a "
  done_case
done

# A typed file ("dump > FILE") past the limit: the same, the file as it was.
start_case "dump > z past the file-size limit keeps z"
mkdir D && printf 'PRECIOUS\n' >D/z && keep D/z
{ printf 'x%.0s' $(seq 3000); printf '\004'; } >typed
# The echo goes through a pipe, which the limit does not hold.
timeout -s KILL 60 bash -c 'ulimit -f 1 && exec "$0" -c "dump > z" D' "$FSSHELL" <typed 2>err | cat >out
status=${PIPESTATUS[0]}
want_status 1
want_out "Error - dump > z failed, error code = file too large (-27)"
want_kept D/z
want_only D "z "
done_case

# A commit whose directory cannot be flushed, after which the old file can
# neither take its name back (by a second exchange, by a rename) nor get a
# name of its own: both files stand, and the line says where (raise_at_call
# fails those calls).
for row in "copy a t:t:t" "copy -r src dst:dst/a:a"; do
  line=${row%%:*} target=${row#*:} target=${target%%:*} name=${row##*:}
  start_case "$line whose commit cannot put the old file back names where it is"
  mkdir -p D/src D/dst && printf 'new bytes\n' >D/a && cp D/a D/src/a && printf 'PRECIOUS\n' >"D/$target"
  cp "D/$target" precious
  timeout -s KILL 60 env LD_PRELOAD="$RAISER" KELDO_FAIL="fsync-dir exchange:2 rename noreplace" \
    "$FSSHELL" -c "$line" D >out 2>err </dev/null
  status=$?
  want_status 1
  kept=$(cd "D/$(dirname "$target")" && compgen -G ".tmp_${name}_*")
  want_line "Error - $target holds the copy; the old file is kept beside it as $kept"
  cmp -s D/a "D/$target" || note "$target does not hold the copy"
  cmp -s precious "D/$(dirname "$target")/$kept" || note "the old file is not kept as [$kept]"
  done_case
done

# The same for the shell's other writers of a whole file: the typed text of
# "dump >" and the memory of ram2file. The command's own failure line follows.
printf 'new bytes\n\004' >"$work/typed.keys"
for row in "dump > t:1:new bytes" "ram2file t 40000000 3E8:1:written 1000, filesize 1000"; do
  line=${row%%:*} want=${row#*:} want=${want%%:*} said=${row##*:}
  start_case "$line whose commit cannot put the old file back names where it is"
  mkdir D && printf 'PRECIOUS\n' >D/t && cp D/t precious
  timeout -s KILL 60 env LD_PRELOAD="$RAISER" KELDO_FAIL="fsync-dir exchange:2 rename noreplace" \
    "$FSSHELL" -ram 4 -c "$line" D >out 2>err <"$work/typed.keys"
  status=$?
  want_status "$want"
  want_line "$said"
  kept=$(cd D && compgen -G ".tmp_t_*")
  want_line "Error - t holds the new file; the old file is kept beside it as $kept"
  cmp -s precious "D/$kept" || note "the old file is not kept as [$kept]"
  done_case
done

# ---- a ".." after a link ---------------------------------------------------------
# A ".." climbs from where the path so far leads, as the host takes it: with
# L a link to d/e, L/../x names d/x, never the x beside L.
for line in "remove L/../x" "copy a L/../x" "remove -r L/../x"; do
  start_case "$line names d/x"
  mkdir -p D/d/e && printf 'top\n' >D/x && keep D/x && printf 'inner\n' >D/d/x && printf 'a bytes\n' >D/a
  ln -s d/e D/L
  run_fsshell -c "$line" D
  want_status 0
  want_kept D/x
  case $line in
    remove*) want_no_file D/d/x ;;
    copy*) cmp -s D/a D/d/x || note "d/x is not a copy of a" ;;
  esac
  done_case
done

# ---- every stop ends a command that reads ----------------------------------------
# "dump" shows a regular file only, opened without waiting: a FIFO (which would
# wait for a writer) and a device (which would feed it for ever) are refused at
# once, and a long file ends at the stop point between two pieces. The shell
# raises SIGTERM itself right after it opened the file (raise_at_call), so the
# stop comes while the command runs; the time-out only ends a hang.
for row in fifo:fi device:z sparse:big; do
  kind=${row%:*} name=${row#*:}
  start_case "dump of a $kind stopped by SIGTERM ends"
  mkdir D
  case $kind in
    fifo) mkfifo D/fi ;;
    device) needs device D/z 1 5 || continue ;;
    sparse) truncate -s 50G D/big ;;
  esac
  timeout -s KILL "$run_limit" env LD_PRELOAD="$RAISER" KELDO_RAISE=TERM KELDO_RAISE_AT=open KELDO_RAISE_NAME="$name" \
    "$FSSHELL" -c "dump $name" D >/dev/null 2>err </dev/null
  status=$?
  want_status 143
  want_err "raise_at_call: SIGTERM at open 1 of $name"
  want_err "fsshell: ended by signal 15"
  done_case
done

# ---- copy -r and the links of its trees ----------------------------------------
# A link in the destination tree is never written through, as no directory is
# made through one; a link in the source is not copied. Both are named and
# end the copy with status 1; the other entries are copied.
start_case "copy -r refuses a link in its destination tree"
mkdir -p D/src D/dst D/keep && printf 'src a\n' >D/src/a && printf 'src b\n' >D/src/b
printf 'PRECIOUS\n' >D/keep/k && keep D/keep/k && ln -s ../keep/k D/dst/a
run_fsshell -c "copy -r src dst" D
want_status 1
want_out "Error - copy src/a dst/a failed, error code = file exists on create (-17)"
want_kept D/keep/k
want_kind D/dst/a link
cmp -s D/src/b D/dst/b || note "dst/b is not a copy of src/b"
done_case

start_case "copy -r names a link of its source as not copied"
mkdir -p D/src && printf 'src a\n' >D/src/a && ln -s a D/src/l
run_fsshell -c "copy -r src dst" D
want_status 1
want_out "Error - source is a link, not copied (copy src/l dst/l)"
want_no_file D/dst/l
cmp -s D/src/a D/dst/a || note "dst/a is not a copy of src/a"
done_case

# ---- remove -r judges the working directory by identity -----------------------
# However the working directory is reached (through a link to a directory
# above it), a tree that holds it is refused before anything goes.
for name in /L/e /L ../../L/e /d; do
  start_case "remove -r $name from d/e"
  mkdir -p D/d/e && printf 'f\n' >D/d/e/f && ln -s d D/L
  printf 'cd d/e\nremove -r %s\n' "$name" >lines
  fs_input=lines run_fsshell D
  if [ "$name" = /L ]; then
    # The link named itself is removed itself, never what it leads to.
    want_no_file D/L
  else
    want_out "Error - remove $name failed, error code = invalid argument (-22)"
    want_kind D/L link
  fi
  want_file D/d/e/f
  done_case
done

# A removal that fails within the tree is named with its own code (the
# directory that still holds what stays is not named again).
start_case "remove -r names a removal that fails with its code"
mkdir -p D/t/ro && printf 'f\n' >D/t/ro/f && printf 'g\n' >D/t/g && chmod 555 D/t/ro
timeout -s KILL 60 "${unprivileged[@]}" "$FSSHELL" -c "remove -r t" D >out 2>err </dev/null
status=$?
chmod 755 D/t/ro
want_status 1
want_out "Error - remove t/ro/f failed, error code = access permission denied (-13)"
want_file D/t/ro/f
want_no_file D/t/g
done_case

# ---- a download without a transfer changes nothing -----------------------------
# A line on which no block arrives (a lone EOT, noise that holds one, a frame
# begun and ended) replaces nothing and ends with status 1.
for bytes in '\x04' 'g@rbage\xff\x13\x04\x99' '\x16\x16\x04'; do
  start_case "download of a line $bytes keeps the file"
  mkdir D && printf 'PRECIOUS\n' >D/imp && keep D/imp
  printf "$bytes" >line
  fs_input=line run_fsshell -c "download imp" D
  want_status 1
  want_out "Error - file transfer aborted: no block received, nothing stored."
  want_kept D/imp
  want_only D "imp "
  done_case
done

# ---- a stop during a download ------------------------------------------------------
# The receiver waits on a line the test holds open; once it asked for a
# sender and its temporary exists, the signal ends it at its next stop point
# with 128+N: the temporary goes, the old file stays.
receiving() { grep -q 'please start WXMODEM' out && compgen -G 'D/.tmp_imp_*' >/dev/null; }
start_download() {  # (the shell's process id in shell.pid)
  mkfifo line
  timeout -s KILL "$run_limit" sh -c 'echo $$ >shell.pid && exec "$0" -c "download imp" D' "$FSSHELL" \
    <line >out 2>err &
  receiver=$!
  exec 3>line
  wait_until "$receiver" receiving
  compgen -G 'D/.tmp_imp_*' >/dev/null || note "no temporary while receiving: $(ls -A D)"
}
for row in TERM:143 INT:130 HUP:129 QUIT:131; do
  start_case "SIG${row%:*} during a download ends the shell and leaves no temporary"
  mkdir D && printf 'PRECIOUS\n' >D/imp && keep D/imp
  start_download
  kill -s "${row%:*}" "$(cat shell.pid)"
  wait "$receiver"
  status=$?
  exec 3>&-
  want_status "${row#*:}"
  want_err "fsshell: ended by signal $((${row#*:} - 128))"
  want_kept D/imp
  want_only D "imp "
  done_case
done

# A shell killed outright leaves its temporary; the next download into that
# directory removes it, and any other of a shell that no longer runs, but
# never one of a shell still running (here a sleeping process's key).
start_case "a download removes the temporaries of killed shells only"
mkdir D && printf 'PRECIOUS\n' >D/imp && keep D/imp
start_download
kill -s KILL "$(cat shell.pid)"
wait "$receiver" 2>/dev/null
exec 3>&-
left=$(compgen -G 'D/.tmp_imp_*')
[ -n "$left" ] || note "the killed shell left no temporary"
run_keys
printf 'x\n' >"D/.tmp_other_${dead}_abc123" && printf 'x\n' >"D/.tmp_imp_${live}_abc123"
printf '\x04' >eot
fs_input=eot run_fsshell -c "download imp" D
kill "$sleeper"
want_status 1
for f in $left "D/.tmp_other_${dead}_abc123"; do want_no_file "$f"; done
want_file "D/.tmp_imp_${live}_abc123"
want_kept D/imp
done_case

# ---- a stop signal ignored at the start stays ignored ------------------------------
# Started by nohup (HUP ignored) or under trap '' (HUP and INT), the shell
# takes none of them and runs on: it still runs the line that comes after.
ignoring() {  # nohup|trap COMMAND...
  case $1 in
    nohup) shift && exec nohup "$@" ;;
    trap) shift && trap '' HUP INT && exec "$@" ;;
  esac
}
ignored_signals() { [ "$1" = nohup ] && echo HUP || echo HUP INT; }
for runner in nohup trap; do
  start_case "fsshell under $runner runs on after SIG$(ignored_signals $runner)"
  mkdir D && mkfifo line
  timeout -s KILL "$run_limit" bash -c "echo \$\$ >shell.pid && $(declare -f ignoring) && ignoring \"\$@\"" bash \
    "$runner" "$FSSHELL" D <line >out 2>err &
  receiver=$!
  exec 3>line
  wait_until "$receiver" test -s out || note "the shell never showed its prompt: $(cat err)"
  for sig in $(ignored_signals $runner); do kill -s "$sig" "$(cat shell.pid)"; done
  printf 'mkdir x\n' >&3
  exec 3>&-
  wait "$receiver"
  status=$?
  want_status 0
  want_file D/x
  done_case
done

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
# once "pid" and a directory of the tree show the cycle running; a cycle
# that never shows so is ended, and the case fails.
tree_dir() { compgen -G "D/?/" >/dev/null; }
random1_running() { [ -s D/pid ] && tree_dir; }
# fsdiag's random1 in D, its checks endless, in the background ($diag), once
# its cycle runs; false (and fsdiag ended) where it never showed so.
start_random1() {  # [RUNNER...]
  timeout -s KILL "$run_limit" "$@" "$FSDIAG" -checks 99999999999 D random1 >out 2>err </dev/null &
  diag=$!
  wait_until "$diag" random1_running && return 0
  note "random1 never showed its cycle running: $(ls -A D) $(head -c 300 err)"
  kill -s TERM "$diag" 2>/dev/null
  return 1
}
signal_random1() {  # SIGNAL STATUS
  start_random1 && kill -s "$1" "$(cat D/pid)"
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

# Started by nohup or under trap '', fsdiag takes none of the signals ignored
# and runs on; a TERM then ends it (a HUP taken would have come first).
for runner in nohup trap; do
  start_case "fsdiag under $runner runs on after SIG$(ignored_signals $runner)"
  mkdir D && echo 12345 >D/seed
  start_random1 bash -c "$(declare -f ignoring) && ignoring \"\$@\"" bash "$runner" &&
    for sig in $(ignored_signals $runner) TERM; do kill -s "$sig" "$(cat D/pid)"; done
  wait "$diag"
  status=$?
  want_status 143
  want_err "fsdiag: ended by signal 15"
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

# A run that continues the tree removes only what the tree's runs made, and
# only while it is what they made: here the user's directories a to z stand
# at the tree's paths (each holding a file), and two runs, each stopped by
# SIGTERM once its output shows its 200th iteration, leave all 26 and name
# them.
start_case "random1 continued keeps the user's files at its paths"
mkdir D && echo 12345 >D/seed
for l in {a..z}; do mkdir "D/$l" && printf 'mine\n' >"D/$l/keep.txt"; done
for run in 1 2; do
  random1_until 200
  want_status 143
  want_file D/disktest.opt
done
want_out "Leaving /a, not made by the test"
for l in {a..z}; do grep -qx mine "D/$l/keep.txt" 2>/dev/null || note "D/$l/keep.txt is gone"; done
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

# A look at writeTest that the host refuses (raise_at_call fails it with EIO)
# says nothing of what stands there: nothing is written over it, and the run
# fails with the host's reason.
start_case "cache whose look at writeTest is refused writes nothing there"
mkdir D && printf 'precious\n' >D/writeTest && keep D/writeTest
timeout -s KILL "$run_limit" env LD_PRELOAD="$RAISER" KELDO_RAISE=EIO KELDO_RAISE_AT=stat KELDO_RAISE_NAME=writeTest \
  "$FSDIAG" D cache >out 2>err </dev/null
status=$?
want_status 1
want_err "raise_at_call: EIO at stat 1 of writeTest"
want_err "/D/writeTest: Input/output error"
want_kept D/writeTest
done_case

exit $fail
