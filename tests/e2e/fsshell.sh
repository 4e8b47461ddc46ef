#!/bin/bash
# The file shell program: a session on standard input, and a WXModem transfer
# between two shells joined by two FIFOs.
#   fsshell.sh FSSHELL
set -u
. "$(dirname "$0")/on_exit_lib.sh"
FSSHELL=$1
T=$(mktemp -d)
on_exit 'rm -rf "$T";'
fail() { echo "FAIL: $*"; exit 1; }

mkdir "$T/D"
printf 'mkdir d\ncd d\npwd\necho hello\nmove a a\n' | "$FSSHELL" "$T/D" > "$T/out" || fail "session status"
printf '\r\n/d/\r\nhello\r\nError - move a a failed, error code = Files are the same (-78)\r\n' > "$T/expected"
cmp "$T/out" "$T/expected" || fail "session output: $(od -c "$T/out" | head -20)"
[ -d "$T/D/d" ] || fail "no directory d"

mkdir "$T/S" "$T/R"
# Every byte value four times, then bytes of a fixed generator: 40000 in all.
escapes=""
for ((i = 0; i < 1024; i++)); do printf -v e '\\%03o' $((i % 256)); escapes+=$e; done
x=29
for ((i = 1024; i < 40000; i++)); do
  x=$(((x * 1103515245 + 12345) % 2147483648))
  printf -v e '\\%03o' $(((x >> 16) % 256))
  escapes+=$e
done
printf "$escapes" > "$T/S/a"
[ "$(stat -c %s "$T/S/a")" = 40000 ] || fail "test file"
mkfifo "$T/to_r" "$T/to_s"
# The timeouts only end a transfer that hangs (status 124).
timeout 60 "$FSSHELL" -c "upload a" "$T/S" > "$T/to_r" < "$T/to_s" 2> "$T/s.err" &
sender=$!
timeout 60 "$FSSHELL" -c "download b" "$T/R" < "$T/to_r" > "$T/to_s" 2> "$T/r.err" &
receiver=$!
wait $sender || fail "sender status $? $(cat "$T/s.err")"
wait $receiver || fail "receiver status $? $(cat "$T/r.err")"
{ cat "$T/S/a"; head -c 64 /dev/zero | tr '\0' '\032'; } > "$T/padded"
cmp "$T/R/b" "$T/padded" || fail "received file differs"
echo "fsshell: ok"
