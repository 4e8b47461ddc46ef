#!/usr/bin/env bash
# The file shell's writers against whatever stands at the name they write: one
# row per writer and kind. The writers: "copy a t", "copy -r src dst" (the
# kind at dst/a, the name its entry src/a is copied to; src/b beside it),
# "move a t" and "download t" (a sender "upload a" in S on the other end of
# the line). Each row states the status, a text the output must hold, the file
# that then holds the new bytes (- none: the command was refused) and what
# else the operator's command may change: every other file of the case
# directory, with its kind, mode and bytes, must be as it was, and nothing
# new may appear (a file made through a link, a temporary left behind).
# Arguments: fsshell.
set -u
FSSHELL=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
log_file=out
. "$here/case_lib.sh"
. "$here/files_case_lib.sh"
: >"$work/empty.cfg"
CFG=$work/empty.cfg

# The new bytes every writer writes: 1000 bytes, 8 blocks on the line.
new_bytes=$work/new.bytes
{ printf 'new bytes\n'; printf 'x%.0s' $(seq 990); } >"$new_bytes"
padded=$work/new.padded
{ cat "$new_bytes"; head -c 24 /dev/zero | tr '\0' '\032'; } >"$padded"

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
  local own=(-path ./out -o -path ./err -o -path ./s.err -o -path ./s2d -o -path ./d2s)
  {
    find . -mindepth 1 \( "${own[@]}" \) -prune -o -printf '%P %y %m %l %D:%i\n'
    find . -mindepth 1 \( "${own[@]}" \) -prune -o -type f -exec md5sum {} +
  } | awk -v named="$named" '{ p = $1 ~ /^\.\// ? substr($1, 3) : $2 ~ /^\.\// ? substr($2, 3) : $1 }
      index(named, " " p " ") == 0' | LC_ALL=C sort
}

# Writer, kind, status, a text of the output, the file that holds the new
# bytes afterwards (- none), the other names the command may change.
rows=(
  "copy|nothing|0||D/t|D/t"
  "copy|regular|0||D/t|D/t"
  "copy|read-only|1|Error - cannot create destination file, error code = access permission denied (-13)|-|"
  "copy|hard-link|1|Error - copy a t failed, error code = Files are the same (-78)|-|"
  "copy|link-ahead|1|Error - cannot create destination file|-|"
  "copy|link-other|0||D/other/f|D/other/f"
  "copy|link-nothing|1|Error - cannot create destination file|-|"
  "copy|link-dir|1|Error - cannot create destination file|-|"
  "copy|directory|1|Error - cannot create destination file|-|"
  "copy|fifo|1|Error - cannot create destination file|-|"
  "copy|device|1|Error - cannot create destination file|-|"
  "copy -r|nothing|0||D/dst/a|D/dst/a D/dst/b"
  "copy -r|regular|0||D/dst/a|D/dst/a D/dst/b"
  "copy -r|read-only|1|Error - cannot create destination file (copy src/a dst/a), error code = access permission denied (-13)|-|D/dst/b"
  "copy -r|hard-link|1|Error - copy src/a dst/a failed, error code = Files are the same (-78)|-|D/dst/b"
  "copy -r|link-ahead|1|Error - copy src/a dst/a failed, error code = file exists on create (-17)|-|D/dst/b"
  "copy -r|link-other|1|Error - copy src/a dst/a failed, error code = file exists on create (-17)|-|D/dst/b"
  "copy -r|link-nothing|1|Error - copy src/a dst/a failed, error code = file exists on create (-17)|-|D/dst/b"
  "copy -r|link-dir|1|Error - copy src/a dst/a failed, error code = file exists on create (-17)|-|D/dst/b"
  "copy -r|directory|1|Error - cannot create destination file (copy src/a dst/a)|-|D/dst/b"
  "copy -r|fifo|1|Error - cannot create destination file (copy src/a dst/a)|-|D/dst/b"
  "copy -r|device|1|Error - cannot create destination file (copy src/a dst/a)|-|D/dst/b"
  "move|nothing|0||D/t|D/a D/t"
  "move|regular|0||D/t|D/a D/t"
  "move|read-only|1|Error - move a t failed, error code = access permission denied (-13)|-|"
  "move|hard-link|1|Error - move a t failed, error code = Files are the same (-78)|-|"
  "move|link-ahead|0||D/t|D/a D/t"
  "move|link-other|0||D/t|D/a D/t"
  "move|link-nothing|0||D/t|D/a D/t"
  "move|link-dir|0||D/t|D/a D/t"
  "move|directory|1|Error - move a t failed, error code = file exists on create (-17)|-|"
  "move|fifo|0||D/t|D/a D/t"
  "move|device|0||D/t|D/a D/t"
  "download|nothing|0|1024 bytes successfully received and stored|D/t|D/t"
  "download|regular|0|1024 bytes successfully received and stored|D/t|D/t"
  "download|read-only|1|Error - TARGET file t cannot be created. error code = -13|-|"
  "download|hard-link|0|1024 bytes successfully received and stored|D/t|D/t"
  "download|link-ahead|1|Error - TARGET file t cannot be created. error code = -2|-|"
  "download|link-other|0|1024 bytes successfully received and stored|D/other/f|D/other/f"
  "download|link-nothing|1|Error - TARGET file t cannot be created. error code = -2|-|"
  "download|link-dir|1|Error - TARGET file t cannot be created: not a regular file|-|"
  "download|directory|1|Error - TARGET file t cannot be created: not a regular file|-|"
  "download|fifo|1|Error - TARGET file t cannot be created: not a regular file|-|"
  "download|device|1|Error - TARGET file t cannot be created: not a regular file|-|"
)

for row in "${rows[@]}"; do
  IFS='|' read -r writer kind want_code text written named <<<"$row"
  start_case "$writer onto $kind"
  rm -f rules.cfg
  mkdir -p D/other D/dir S
  printf 'other bytes\n' >D/other/f && printf 'in dir\n' >D/dir/g
  case $writer in
    "copy -r")
      mkdir D/src D/dst && cp "$new_bytes" D/src/a && printf 'b bytes\n' >D/src/b
      make_kind "$kind" D/dst/a ../ D/src/a || continue
      line="copy -r src dst" ;;
    download)
      cp "$new_bytes" S/a
      make_kind "$kind" D/t "" S/a || continue
      line="download t" ;;
    *)
      cp "$new_bytes" D/a
      make_kind "$kind" D/t "" D/a || continue
      line="$writer a t" ;;
  esac
  # shellcheck disable=SC2086 # the names are words
  snapshot $named >"$work/before"
  if [ "$writer" = download ]; then transfer t; else run_fsshell -c "$line" D; fi
  want_status "$want_code"
  [ -z "$text" ] || want_out "$text"
  if [ "$written" != - ]; then
    want_kind "$written" regular
    expected=$new_bytes
    [ "$writer" = download ] && expected=$padded
    cmp -s "$written" "$expected" || note "$written does not hold the new bytes"
  fi
  # shellcheck disable=SC2086
  snapshot $named >"$work/after"
  diff "$work/before" "$work/after" >"$work/changed" || note "changed beyond what was named: $(cat "$work/changed")"
  done_case
done
end_script
