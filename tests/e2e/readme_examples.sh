#!/usr/bin/env bash
# The README's example commands, as written: every line of README.md of the
# form "    $ COMMAND  # status N" runs, in order and in one shell, in a
# scratch copy of a clone's layout ("build" the build folder, "examples" the
# project's), and must end with status N. Then the sample's consistency: its
# extension values pass the checks of every release that refused the old ones,
# and the old ones are still refused there (status 2).
# Arguments: keldo (in the build folder), README.md, the examples folder.
set -u
KELDO=$(realpath "$1")
README=$(realpath "$2")
EXAMPLES=$(realpath "$3")
BUILD=$(dirname "$KELDO")
fail=0
note() { echo "FAIL: $*"; fail=1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$BUILD" "$work/build"
ln -s "$EXAMPLES" "$work/examples"
cd "$work" || exit 1

commands=$(sed -n 's/^    \$ \(.*[^ ]\) *# status \([0-9][0-9]*\)$/\2 \1/p' "$README")
[ "$(printf '%s\n' "$commands" | grep -c .)" -ge 8 ] || note "too few example commands in README.md: $commands"
printf '%s\n' "$commands" | grep -q 'rules60.cfg -from A3.300 -to A6.000' || note "README.md runs no 3.3 -> 6.0 example"

# Each command in this shell, so that a "cd" holds for the next; its output
# kept for the failure message.
n=0
while IFS= read -r line; do
  [ -n "$line" ] || continue
  n=$((n + 1))
  want=${line%% *}
  command=${line#* }
  eval "$command" </dev/null >"$work/out.$n" 2>&1
  status=$?
  [ "$status" = "$want" ] || note "status $status, expected $want: $command; output: $(tail -n 5 "$work/out.$n")"
done < <(printf '%s\n' "$commands")

# What the examples promise beyond their statuses.
run=$work/run
"$BUILD/keldo_dump" "$run/sample60.tar" MGSL_MGIExt >"$work/dump" 2>&1 || note "keldo_dump of sample60.tar failed"
grep -q '^container version=A6.000 ' "$work/dump" || note "sample60.tar is not at A6.000: $(head -n 1 "$work/dump")"
grep -q 'TMAX=1000 MNWDLY=100 .*ActHbMd=2 ' "$work/dump" || note "the extension's values changed: $(cat "$work/dump")"
[ ! -e "$run/never.tar" ] || note "the run that stopped wrote an archive"
grep -q 'No Registered path for Alarm from version A4.300 to' "$run/stop.log" || note "stop.log does not name the missing path"
[ -z "$(cd "$run" && ls -d from_* to_* prozone_* .tar_* baseDir_* 2>/dev/null)" ] || note "the examples left work files"

# The sample against the releases whose checks refuse TMAX and MNWDLY at 0 or
# ActHbMd 1, and the sample with those old values: runs side by side, each in
# a directory of its own.
mkdir checks && cd checks || exit 1
sed 's/ TMAX=1000 MNWDLY=100 / /; s/ActHbMd=2/ActHbMd=1/' "$EXAMPLES/sample33.fixture" >old33.fixture
grep -q 'ActHbMd=1' old33.fixture || note "the old values were not put back"
"$BUILD/keldo_fixture" "$EXAMPLES/sample33.fixture" new33.tar >/dev/null || note "keldo_fixture of the sample failed"
"$BUILD/keldo_fixture" old33.fixture old33.tar >/dev/null || note "keldo_fixture of the old values failed"
targets="A3.600 A3.700 A4.000 A4.200 A5.100 A5.200 A5.400"
for to in $targets; do
  for sample in new33 old33; do
    mkdir "$sample-$to"
    (cd "$sample-$to" && "$KELDO" -in "../$sample.tar" -cfg "$EXAMPLES/rules60.cfg" -from A3.300 -to "$to" \
       -out out.tar -log run.log >out 2>&1; echo $? >status) &
  done
done
wait
for to in $targets; do
  [ "$(cat "new33-$to/status")" = 0 ] || note "the sample to $to: status $(cat "new33-$to/status")"
  [ "$(cat "old33-$to/status")" = 2 ] || note "the old values to $to: status $(cat "old33-$to/status"), expected 2"
  grep -q 'Consistency ckecking failed' "old33-$to/run.log" || note "the old values to $to: no check failure in the log"
  [ ! -e "old33-$to/out.tar" ] || note "the old values to $to: an archive was written"
done

[ "$fail" = 0 ] && echo "ok: $n README commands and the sample's checks"
exit "$fail"
