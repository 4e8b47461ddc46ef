#!/usr/bin/env bash
# The file shell's writers against whatever stands at the name they write: one
# row per writer and kind. The writers: "copy a t", "copy -r src dst" (the
# kind at dst/a, the name its entry src/a is copied to; src/b beside it),
# "move a t", "download t" (a sender "upload a" in S on the other end of the
# line), "dump > t" (typed text), "ram2file t" (memory of the shell's -ram),
# "remove t", "remove -r t" and "mkdir t". Each row states the status, a text
# the output must hold (a whole line, but for the download, whose line also
# carries the transfer), the file that then holds the new bytes (- none: the
# command was refused; gone:PATH nothing stands at PATH afterwards; dir:PATH a
# directory stands there) and what else the operator's command may change:
# every other file of the case directory (D, S, and "outside", which holds a
# file with a hard link in D in one kind), with its kind, mode and bytes, must
# be as it was, and nothing new may appear (a file made through a link, a
# temporary left behind). A kind ending in "/" stands at the name as the kind
# does, the command spelling the name with a final "/" ("copy a t/", "remove
# t/"): beneath the shell's root as on the host, such a name is a directory's,
# a writer of files refuses it whatever stands there, and a link so named is
# neither removed nor replaced.
# After the matrix, the tree walks ("remove -r", "copy -r") with a directory
# below them turned into a link while they go.
# Arguments: fsshell, the preload library raise_at_call.
set -u
FSSHELL=$(realpath "$1")
RAISER=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
log_file=out
. "$here/case_lib.sh"
. "$here/files_case_lib.sh"
: >"$work/empty.cfg"
CFG=$work/empty.cfg

# The new bytes every writer writes: 1000 bytes, 8 blocks on the line; typed
# (a line end stored as CR LF, Ctrl-D ending the text); and the node's RAM of
# fsshell -ram (byte k holding k mod 251).
new_bytes=$work/new.bytes
{ printf 'new bytes\n'; printf 'x%.0s' $(seq 990); } >"$new_bytes"
padded=$work/new.padded
{ cat "$new_bytes"; head -c 24 /dev/zero | tr '\0' '\032'; } >"$padded"
typed=$work/typed.keys
{ cat "$new_bytes"; printf '\004'; } >"$typed"
typed_stored=$work/typed.stored
{ printf 'new bytes\r\n'; printf 'x%.0s' $(seq 990); } >"$typed_stored"
ram_bytes=$work/ram.bytes
for ((k = 0; k < 1000; k++)); do printf -v e '\\%03o' $((k % 251)); printf "$e"; done >"$ram_bytes"

# "upload a" from S into "download TARGET" in D, two shells joined by two
# FIFOs; the receiver's output also in "out". $status is the receiver's.
transfer() {  # TARGET
  mkfifo s2d d2s
  timeout -s KILL 60 "$FSSHELL" -c "upload a" S >s2d <d2s 2>s.err &
  local sender=$!
  timeout -s KILL 60 "$FSSHELL" -c "download $1" D <s2d 2>err | tee -p out >d2s
  status=${PIPESTATUS[0]}
  wait "$sender"
}

# The kind at PATH (its directory made); UP leads from PATH's directory back
# to D, SRC is the writer's source (a hard link of it is one of the kinds).
# Fails only where the host cannot give the kind (the case is then skipped).
make_kind() {  # KIND PATH UP SRC
  local kind=$1 path=$2 up=$3 src=$4
  case $kind in
    nothing) ;;
    regular) printf 'old bytes\n' >"$path" ;;
    read-only) printf 'old bytes\n' >"$path" && chmod 444 "$path" ;;
    hard-link) ln "$src" "$path" ;;
    hard-out) ln outside/f "$path" ;;  # a file outside D
    link-ahead) ln -s b "$path" ;;  # a name of the session not made yet
    link-other) ln -s "${up}other/f" "$path" ;;
    link-nothing) ln -s nowhere/x "$path" ;;
    link-dir) ln -s "${up}dir" "$path" ;;
    directory) mkdir "$path" && printf 'inner\n' >"$path/inner" ;;
    fifo) mkfifo "$path" ;;
    device) needs device "$path" 1 3 ;;
  esac
}

# Every entry of the case directory but the test's own files and the paths
# named: path, kind, mode and where a link leads, then the bytes of every
# regular file (a few processes, whatever the number of files).
snapshot() {  # NAMED...
  local named=" $* "
  local own=(-path ./out -o -path ./err -o -path ./s.err -o -path ./s2d -o -path ./d2s -o -name '*.snap')
  {
    find . -mindepth 1 \( "${own[@]}" \) -prune -o -printf '%P %y %m %l %D:%i\n'
    find . -mindepth 1 \( "${own[@]}" \) -prune -o -type f -exec md5sum {} +
  } | awk -v named="$named" '{ p = $1 ~ /^\.\// ? substr($1, 3) : $2 ~ /^\.\// ? substr($2, 3) : $1 }
      index(named, " " p " ") == 0' | LC_ALL=C sort
}


# The line each writer runs, with the name spelt T (default t), and the bytes
# it writes.
line_of() {  # WRITER [T]
  local t=${2:-t}
  case $1 in
    "copy -r") echo "copy -r src dst" ;;
    download) echo "download $t" ;;
    copy | move) echo "$1 a $t" ;;
    ram2file) echo "ram2file $t 40000000 3E8" ;;
    *) echo "$1 $t" ;;
  esac
}
bytes_of() {  # WRITER
  case $1 in
    download) echo "$padded" ;;
    "dump >") echo "$typed_stored" ;;
    ram2file) echo "$ram_bytes" ;;
    *) echo "$new_bytes" ;;
  esac
}

# One row in a directory of its own: rows run side by side. Exits with the
# row's failure (77 skipped: a kind the host cannot give).
run_row() {  # INDEX ROW
  local writer kind want_code text written named spelt=t
  IFS='|' read -r writer kind want_code text written named <<<"$2"
  # A kind spelt with a final "/": the kind itself at the name, the name so spelt in the line.
  [ "${kind%/}" = "$kind" ] || spelt=t/
  title="$writer onto $kind"
  mkdir "$work/row$1" && cd "$work/row$1" && mkdir -p D/other D/dir S outside || exit 1
  printf 'other bytes\n' >D/other/f && printf 'in dir\n' >D/dir/g && printf 'outside bytes\n' >outside/f
  case $writer in
    "copy -r")
      mkdir D/src D/dst && cp "$new_bytes" D/src/a && printf 'b bytes\n' >D/src/b
      make_kind "$kind" D/dst/a ../ D/src/a || exit 77 ;;
    download)
      cp "$new_bytes" S/a
      make_kind "${kind%/}" D/t "" S/a || exit 77 ;;
    *)
      cp "$new_bytes" D/a
      make_kind "${kind%/}" D/t "" D/a || exit 77 ;;
  esac
  # shellcheck disable=SC2086 # the names are words
  snapshot $named >before.snap
  case $writer in
    download) transfer "$spelt" ;;
    "dump >") fs_input=$typed run_fsshell -c "$(line_of "$writer" "$spelt")" D ;;
    ram2file) run_fsshell -ram 4 -c "$(line_of "$writer" "$spelt")" D ;;
    *) run_fsshell -c "$(line_of "$writer" "$spelt")" D ;;
  esac
  want_status "$want_code"
  if [ -n "$text" ] && [ "$writer" = download ]; then want_out "$text"; elif [ -n "$text" ]; then want_line "$text"; fi
  case $written in
    -) ;;
    gone:*) want_kind "${written#gone:}" missing ;;
    dir:*) want_kind "${written#dir:}" dir ;;
    *)
      want_kind "$written" regular
      cmp -s "$written" "$(bytes_of "$writer")" || note "$written does not hold the new bytes" ;;
  esac
  # shellcheck disable=SC2086
  snapshot $named >after.snap
  diff before.snap after.snap >changed.snap || note "changed beyond what was named: $(cat changed.snap)"
  done_case
  exit "$fail"
}

# Writer | kind | status | a text of the output | the file that holds the new
# bytes afterwards (- none, gone:PATH, dir:PATH) | the other names the command
# may change.
run_rows run_row <<'ROWS'
copy|nothing|0||D/t|D/t
copy|regular|0||D/t|D/t
copy|read-only|1|Error - cannot create destination file|-|
copy|hard-link|1|Error - copy a t failed, error code = Files are the same (-78)|-|
copy|hard-out|0||D/t|D/t
copy|link-ahead|1|Error - cannot create destination file|-|
copy|link-other|0||D/other/f|D/other/f
copy|link-nothing|1|Error - cannot create destination file|-|
copy|link-dir|1|Error - cannot create destination file|-|
copy|directory|1|Error - cannot create destination file|-|
copy|fifo|1|Error - cannot create destination file|-|
copy|device|1|Error - cannot create destination file|-|
copy -r|nothing|0||D/dst/a|D/dst/a D/dst/b
copy -r|regular|0||D/dst/a|D/dst/a D/dst/b
copy -r|read-only|1|Error - copy src/a dst/a failed, error code = access permission denied (-13)|-|D/dst/b
copy -r|hard-link|1|Error - copy src/a dst/a failed, error code = Files are the same (-78)|-|D/dst/b
copy -r|hard-out|0||D/dst/a|D/dst/a D/dst/b
copy -r|link-ahead|1|Error - copy src/a dst/a failed, error code = file exists on create (-17)|-|D/dst/b
copy -r|link-other|1|Error - copy src/a dst/a failed, error code = file exists on create (-17)|-|D/dst/b
copy -r|link-nothing|1|Error - copy src/a dst/a failed, error code = file exists on create (-17)|-|D/dst/b
copy -r|link-dir|1|Error - copy src/a dst/a failed, error code = file exists on create (-17)|-|D/dst/b
copy -r|directory|1|Error - copy src/a dst/a failed, error code = file exists on create (-17)|-|D/dst/b
copy -r|fifo|1|Error - copy src/a dst/a failed, error code = file exists on create (-17)|-|D/dst/b
copy -r|device|1|Error - copy src/a dst/a failed, error code = file exists on create (-17)|-|D/dst/b
move|nothing|0||D/t|D/a D/t
move|regular|0||D/t|D/a D/t
move|read-only|1|Error - move a t failed, error code = access permission denied (-13)|-|
move|hard-link|1|Error - move a t failed, error code = Files are the same (-78)|-|
move|hard-out|0||D/t|D/a D/t
move|link-ahead|0||D/t|D/a D/t
move|link-other|0||D/t|D/a D/t
move|link-nothing|0||D/t|D/a D/t
move|link-dir|0||D/t|D/a D/t
move|directory|1|Error - move a t failed, error code = file exists on create (-17)|-|
move|fifo|0||D/t|D/a D/t
move|device|0||D/t|D/a D/t
download|nothing|0|1024 bytes successfully received and stored|D/t|D/t
download|regular|0|1024 bytes successfully received and stored|D/t|D/t
download|read-only|1|Error - TARGET file t cannot be created. error code = -13|-|
download|hard-link|0|1024 bytes successfully received and stored|D/t|D/t
download|hard-out|0|1024 bytes successfully received and stored|D/t|D/t
download|link-ahead|1|Error - TARGET file t cannot be created. error code = -2|-|
download|link-other|0|1024 bytes successfully received and stored|D/other/f|D/other/f
download|link-nothing|1|Error - TARGET file t cannot be created. error code = -2|-|
download|link-dir|1|Error - TARGET file t cannot be created. error code = -17|-|
download|directory|1|Error - TARGET file t cannot be created. error code = -17|-|
download|fifo|1|Error - TARGET file t cannot be created. error code = -17|-|
download|device|1|Error - TARGET file t cannot be created. error code = -17|-|
dump >|nothing|0||D/t|D/t
dump >|regular|0||D/t|D/t
dump >|read-only|1|Error -  t cannot be created|-|
dump >|hard-link|0||D/t|D/t
dump >|hard-out|0||D/t|D/t
dump >|link-ahead|1|Error -  t cannot be created|-|
dump >|link-other|0||D/other/f|D/other/f
dump >|link-nothing|1|Error -  t cannot be created|-|
dump >|link-dir|1|Error -  t cannot be created|-|
dump >|directory|1|Error -  t cannot be created|-|
dump >|fifo|1|Error -  t cannot be created|-|
dump >|device|1|Error -  t cannot be created|-|
ram2file|nothing|0|written 1000, filesize 1000|D/t|D/t
ram2file|regular|0|written 1000, filesize 1000|D/t|D/t
ram2file|read-only|1|t: Permission denied|-|
ram2file|hard-link|0|written 1000, filesize 1000|D/t|D/t
ram2file|hard-out|0|written 1000, filesize 1000|D/t|D/t
ram2file|link-ahead|1||-|
ram2file|link-other|0|written 1000, filesize 1000|D/other/f|D/other/f
ram2file|link-nothing|1|t: No such file or directory|-|
ram2file|link-dir|1||-|
ram2file|directory|1||-|
ram2file|fifo|1|t: not a regular file|-|
ram2file|device|1||-|
remove|nothing|1|Error - remove t failed, error code = file or directory not found (-2)|-|
remove|regular|0||gone:D/t|D/t
remove|read-only|0||gone:D/t|D/t
remove|hard-link|0||gone:D/t|D/t
remove|hard-out|0||gone:D/t|D/t
remove|link-ahead|0||gone:D/t|D/t
remove|link-other|0||gone:D/t|D/t
remove|link-nothing|0||gone:D/t|D/t
remove|link-dir|0||gone:D/t|D/t
remove|directory|1|Error - remove t failed, error code = is a directory (-21)|-|
remove|fifo|0||gone:D/t|D/t
remove|device|0||gone:D/t|D/t
remove -r|nothing|1|Error - remove t failed, error code = file or directory not found (-2)|-|
remove -r|regular|0||gone:D/t|D/t
remove -r|read-only|0||gone:D/t|D/t
remove -r|hard-link|0||gone:D/t|D/t
remove -r|hard-out|0||gone:D/t|D/t
remove -r|link-ahead|0||gone:D/t|D/t
remove -r|link-other|0||gone:D/t|D/t
remove -r|link-nothing|0||gone:D/t|D/t
remove -r|link-dir|0||gone:D/t|D/t
remove -r|directory|0||gone:D/t|D/t D/t/inner
remove -r|fifo|0||gone:D/t|D/t
remove -r|device|0||gone:D/t|D/t
mkdir|nothing|0||dir:D/t|D/t
mkdir|regular|1|Error - mkdir t failed, error code = file exists on create (-17)|-|
mkdir|read-only|1|Error - mkdir t failed, error code = file exists on create (-17)|-|
mkdir|hard-link|1|Error - mkdir t failed, error code = file exists on create (-17)|-|
mkdir|hard-out|1|Error - mkdir t failed, error code = file exists on create (-17)|-|
mkdir|link-ahead|1|Error - mkdir t failed, error code = file exists on create (-17)|-|
mkdir|link-other|1|Error - mkdir t failed, error code = file exists on create (-17)|-|
mkdir|link-nothing|1|Error - mkdir t failed, error code = file exists on create (-17)|-|
mkdir|link-dir|1|Error - mkdir t failed, error code = file exists on create (-17)|-|
mkdir|directory|1|Error - mkdir t failed, error code = file exists on create (-17)|-|
mkdir|fifo|1|Error - mkdir t failed, error code = file exists on create (-17)|-|
mkdir|device|1|Error - mkdir t failed, error code = file exists on create (-17)|-|
# Spelt with a final "/": a directory's name, refused by every writer of files
# whatever stands there (no file made, none replaced, no link written
# through), and a link to a directory so named is not removed.
copy|nothing/|1|Error - cannot create destination file|-|
copy|regular/|1|Error - cannot create destination file|-|
copy|link-other/|1|Error - cannot create destination file|-|
move|regular/|1|Error - move a t/ failed, error code = not a directory (-20)|-|
move|nothing/|1|Error - move a t/ failed, error code = not a directory (-20)|-|
download|regular/|1|Error - TARGET file t/ cannot be created. error code = -20|-|
dump >|regular/|1|Error -  t/ cannot be created|-|
ram2file|nothing/|1||-|
remove|regular/|1|Error - remove t/ failed, error code = not a directory (-20)|-|
remove|link-dir/|1|Error - remove t/ failed, error code = not a directory (-20)|-|
remove -r|link-dir/|1|Error - remove t/ failed, error code = not a directory (-20)|-|
mkdir|nothing/|0||dir:D/t|D/t
mkdir|link-dir/|1|Error - mkdir t/ failed, error code = file exists on create (-17)|-|
ROWS

# ---- a directory turned into a link while a tree walk goes ---------------------
# "remove -r t" with t/s holding 50 files, "copy -r d e" with d/s holding 50;
# D/keep beside them holds 50 files of the same names, other bytes. The shell
# stops itself (raise_at_call) at the Nth call of a kind on a name "f*", once
# it is below s: the directory it walks or writes there (t/s, e/s) is renamed
# s.real and a link to ../keep put at its name, then the shell goes on. The
# walk holds the directory it is in and the copy the tree it writes, so
# nothing reaches keep through the link: the rest of t/s goes from s.real and
# the link itself is removed; the copy's later entries behind the link are
# refused, each named. Nothing of D outside the command's own tree may change.

# The shell ($shell) stopped itself: D/NAME becomes NAME.real and a link to
# ../keep, and the shell goes on. Fails when it never stopped. Waits for the
# stop as stopped_pid waits, well within the shell's own limit.
turn_when_stopped() {  # NAME
  local pid
  pid=$(stopped_pid kill -0 "$shell") || return 1
  local turned=1
  mv "D/$1" "D/$1.real" && ln -s ../keep "D/$1" && turned=0
  kill -CONT "$pid"
  return "$turned"
}

# Kind, mode, link and bytes of everything in D but the tree TOP.
outside_tree() {  # TOP
  find D -path "D/$1" -prune -o -printf '%p %y %m %l\n' | LC_ALL=C sort
  find D -path "D/$1" -prune -o -type f -exec md5sum {} + | LC_ALL=C sort
}

run_turn_row() {  # INDEX ROW
  local writer files stop turned when want_code text line top at nth f lost="" extra
  IFS='|' read -r writer files stop turned when want_code text <<<"$2"
  read -r at nth <<<"$stop"
  title="$writer, $turned turned into a link at $stop ($when)"
  mkdir "$work/turn$1" && cd "$work/turn$1" && mkdir -p "D/$files" D/keep || exit 1
  for f in $(seq -f 'f%02g' 50); do
    printf '%s of %s\n' "$f" "$files" >"D/$files/$f" && printf '%s kept\n' "$f" >"D/keep/$f" || exit 1
  done
  case $writer in
    "remove -r") line="remove -r t" top=t ;;
    "copy -r") line="copy -r d e" top=e ;;
  esac
  # A file that the walk meets, and removes, before it reaches s.
  [ "$when" = before ] && { echo first >D/t/f00 || exit 1; }
  outside_tree "$top" >before.snap
  timeout -s KILL "$run_limit" env LD_PRELOAD="$RAISER" KELDO_RAISE=STOP "KELDO_RAISE_AT=$at" KELDO_RAISE_NAME='f*' \
    "KELDO_RAISE_NTH=$nth" "$FSSHELL" -c "$line" D >out 2>err </dev/null &
  shell=$!
  turn_when_stopped "$turned" || note "never stopped at $stop and turned $turned: $(head -c 300 err)"
  wait "$shell"
  status=$?
  want_status "$want_code"
  want_line "$text"
  outside_tree "$top" >after.snap
  diff before.snap after.snap >changed.snap || note "changed outside $top: $(head -c 600 changed.snap)"
  case "$writer $when" in
    "remove -r before")
      # The link removed as a link; the directory it replaced, never entered, left as it was.
      want_kind D/t/s missing
      [ "$(ls -A D/t)" = s.real ] || note "t holds $(ls -A D/t | tr '\n' ' '), not s.real alone"
      [ "$(ls -A D/t/s.real | wc -l)" = 50 ] || note "t/s.real holds $(ls -A D/t/s.real | wc -l) files, not its 50" ;;
    "remove -r inside")
      # The link removed itself; the directory it replaced emptied through the walk's hold, and left.
      want_kind D/t/s missing
      [ "$(ls -A D/t)" = s.real ] || note "t holds $(ls -A D/t | tr '\n' ' '), not s.real alone"
      [ -z "$(ls -A D/t/s.real)" ] || note "t/s.real still holds $(ls -A D/t/s.real | wc -l) files" ;;
    "copy -r inside")
      # Every entry copied where the copy made it, or refused and named; the operator's link stays.
      want_kind D/e/s link
      for f in $(seq -f 'f%02g' 50); do
        cmp -s "D/e/s.real/$f" "D/d/s/$f" ||
          tr -d '\r' <out | grep -qxF "Error - copy d/s/$f e/s/$f failed, error code = file exists on create (-17)" ||
          lost+=" $f"
      done
      [ -z "$lost" ] || note "entries neither copied into e/s.real nor refused by name:$lost"
      extra=$(find D/e/s.real -mindepth 1 ! -name 'f[0-9][0-9]')
      [ -z "$extra" ] || note "e/s.real holds more than copies: $extra" ;;
  esac
  done_case
  exit "$fail"
}

# Writer | the directory of its 50 files | where it stops (call, Nth on f*) |
# the directory turned into a link | when: once the walk is inside it, or
# before it entered it (the walk stops as it removes t/f00, the entry before
# s) | status | a line of the output.
run_rows run_turn_row <<'ROWS'
remove -r|t/s|unlink 20|t/s|inside|1|Error - remove t failed, error code = directory not empty (-66)
remove -r|t/s|unlink 1|t/s|before|1|Error - remove t failed, error code = directory not empty (-66)
copy -r|d/s|open 3|e/s|inside|1|Error - copy d/s/f50 e/s/f50 failed, error code = file exists on create (-17)
ROWS

end_script
