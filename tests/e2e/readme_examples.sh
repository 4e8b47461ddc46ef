#!/usr/bin/env bash
# The README's example commands, as written: every line of README.md of the
# form "    $ COMMAND  # status N" runs, in order and in one shell, starting
# in a scratch copy of a clone's layout ("build" the build folder, "examples"
# the project's), and must end with status N; what keldo prints at the end is
# as the README says; none changes a file of examples/ (a tag option's run
# works on a copy), and they leave nothing in the clone: they move to a
# scratch directory of their own (under a TMPDIR of this script's), far from
# the clone. Then what the README says of the runs' logs and of -out, and
# the sample's consistency: its extension values pass the checks of every
# release that refused the old ones, and the old ones are still refused there
# (status 2).
# Arguments: keldo (in the build folder), README.md, the examples folder.
set -u
. "$(dirname "$0")/on_exit_lib.sh"
KELDO=$(realpath "$1")
README=$(realpath "$2")
EXAMPLES=$(realpath "$3")
BUILD=$(dirname "$KELDO")
fail=0
note() { echo "FAIL: $*"; fail=1; }

work=$(mktemp -d)
on_exit 'rm -rf "$work";'
clone=$work/clone
mkdir "$clone" "$work/tmp" || exit 1
ln -s "$BUILD" "$clone/build"
ln -s "$EXAMPLES" "$clone/examples"
cd "$clone" || exit 1

commands=$(sed -n 's/^    \$ \(.*[^ ]\) *# status \([0-9][0-9]*\)$/\2 \1/p' "$README")
[ "$(printf '%s\n' "$commands" | grep -c .)" -ge 8 ] || note "too few example commands in README.md: $commands"
printf '%s\n' "$commands" | grep -q 'rules60.cfg -from A3.300 -to A6.000' || note "README.md runs no 3.3 -> 6.0 example"

# keldo's last words: nothing at all with -cap; "Migration finished with code
# N" at the end of a run or session that ends with status 0, 1 or 2 (a debug
# session's follows its last prompt); no such line after -help, -ver or any
# other status.
finished_line() {  # COMMAND STATUS OUTPUT
  case "$1" in *build/keldo\ *) ;; *) return ;; esac
  case "$1 $2" in
    *" -cap "*) [ ! -s "$3" ] || note "-cap printed: $(head -c 300 "$3")" ;;
    *" -help"* | *" -ver "*) grep -q "Migration finished" "$3" && note "a closing line: $1" ;;
    *" "[012]) [ "$(tail -n 1 "$3" | sed 's/^.*>//')" = "Migration finished with code $2" ] ||
        note "no closing line after status $2: $1; output: $(tail -n 2 "$3")" ;;
    *) grep -q "Migration finished" "$3" && note "a closing line after status $2: $1" ;;
  esac
}

# The examples folder is the project's own: no command may change it.
examples_before=$(cd "$EXAMPLES" && cksum ./*)

# Each command in this shell, so that a variable and a "cd" hold for the
# next; its output kept for the failure message. A scratch directory the
# commands make goes under this script's directory.
export TMPDIR=$work/tmp
n=0
while IFS= read -r line; do
  [ -n "$line" ] || continue
  n=$((n + 1))
  want=${line%% *}
  command=${line#* }
  eval "$command" </dev/null >"$work/out.$n" 2>&1
  status=$?
  [ "$status" = "$want" ] || note "status $status, expected $want: $command; output: $(tail -n 5 "$work/out.$n")"
  finished_line "$command" "$want" "$work/out.$n"
done < <(printf '%s\n' "$commands")

# What the examples promise beyond their statuses: they ran in a scratch
# directory of their own, not below the clone, and left the clone as it was.
[ "$(cd "$EXAMPLES" && cksum ./*)" = "$examples_before" ] || note "the examples changed a file of examples/"
run=$PWD
case $run/ in "$work/tmp/"?*) ;; *) note "the examples did not move to a scratch directory: $run" ;; esac
[ "$(ls -A "$clone" | tr '\n' ' ')" = "build examples " ] || note "the examples left files in the clone: $(ls -A "$clone")"
grep -A1 -x END_PATH_CFG "$run/site.cfg" | grep -qx 'LOOPBACK 1' || note "site.cfg: no LOOPBACK 1 after END_PATH_CFG"
[ "$(grep -v -x 'LOOPBACK 1' "$run/site.cfg")" = "$(cat "$EXAMPLES/rules.cfg")" ] || note "site.cfg: more changed than its tag"
"$BUILD/keldo_dump" "$run/sample60.tar" MGSL_MGIExt >"$work/dump" 2>&1 || note "keldo_dump of sample60.tar failed"
grep -q '^container version=A6.000 ' "$work/dump" || note "sample60.tar is not at A6.000: $(head -n 1 "$work/dump")"
grep -q 'TMAX=1000 MNWDLY=100 .*ActHbMd=2 ' "$work/dump" || note "the extension's values changed: $(cat "$work/dump")"
[ ! -e "$run/never.tar" ] || note "the run that stopped wrote an archive"
grep -q 'No Registered path for Alarm from version A4.300 to' "$run/stop.log" || note "stop.log does not name the missing path"
[ -z "$(cd "$run" && ls -d from_* to_* prozone_* .tar_* baseDir_* 2>/dev/null)" ] || note "the examples left work files"

# The logs as the README shows and explains them: the status-1 message as it
# stands, broken by the record's wrap; a good run's ERROR RECORDs only of the
# kinds it explains, and as many of them; the -cap log without a footer; the
# status-3 runs' reasons.
quoted=$(sed -n '/^     error info *:No Registered path/{N;s/^    //;s/\n    /\n/;p}' "$README")
[ "$(printf '%s\n' "$quoted" | wc -l)" = 2 ] || note "README.md quotes no two log lines of the missing path: $quoted"
logged=$(sed 's/ *$//' "$run/stop.log" | grep -A1 -xF "$(printf '%s\n' "$quoted" | head -n 1)")
[ "$logged" = "$quoted" ] || note "stop.log does not hold the lines README.md quotes: [$quoted] [$logged]"
others=$(grep -A1 '^ error info' "$run/run60.log" | grep -v -e '^--' -e ':!!WARNING!!Invalid Reg by ' -e ':No free dbg_link space *$' -e '^ *$')
[ -z "$others" ] || note "run60.log holds ERROR RECORDs the README does not explain: $others"
[ "$(grep -c ':No free dbg_link space' "$run/run60.log")" = 47 ] || note "run60.log: not 47 dbg_link records"
grep -q "Can't find CDE_FILE_PATH at configure file" "$run/run60.log" || note "run60.log: no CDE_FILE_PATH line"
grep -q 'The tool is exiting' "$run/cap.log" && note "the -cap log has a footer"
grep -q 'Target version supplied (3.5) has the wrong format' "$run/badto.log" || note "badto.log: no format error"
grep -q 'The FROM A3.500 to TO version A3.400 is not' "$run/down.log" || note "down.log: no refusal"

# -out over an existing regular file: replaced; one its owner may not write is
# refused with status 10 and kept.
mkdir out && cd out || exit 1
echo old >replaced.tar
echo old >kept.tar
chmod 0444 kept.tar
"$KELDO" -in "$run/sample33.tar" -cfg "$EXAMPLES/rules.cfg" -to A3.400 -out replaced.tar -log r.log >out 2>&1
[ $? = 0 ] || note "-out over a file: $(tail -n 3 out)"
"$BUILD/keldo_dump" replaced.tar | grep -q '^container version=A3.400 ' || note "-out over a file: not replaced"
"$KELDO" -in "$run/sample33.tar" -cfg "$EXAMPLES/rules.cfg" -to A3.400 -out kept.tar -log k.log >out 2>&1
[ $? = 10 ] || note "-out over a read-only file: $(head -n 1 out)"
[ "$(cat kept.tar)" = old ] || note "-out over a read-only file: changed"
cd "$run" || exit 1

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
