#!/usr/bin/env bash
# keldo's answers to -ver, -help and a bad command line. Each run starts the
# node first: the answers come from the root task.
set -u
. "$(dirname "$0")/on_exit_lib.sh"
keldo=$1
fail=0
check() {  # check NAME EXPECTED_STATUS ACTUAL_STATUS
  if [ "$2" != "$3" ]; then echo "FAIL $1: status $3, expected $2"; fail=1; else echo "ok   $1"; fi
}
work=$(mktemp -d)
on_exit 'rm -rf "$work";'
cd "$work"

"$keldo" -ver 2>err >out; check "-ver status" 0 $?
[ "$(wc -l <err)" -eq 1 ] && grep -qE 'Build: [0-9]{4}\.[0-9]{3}$' err || { echo "FAIL -ver line: $(cat err)"; fail=1; }
[ -s out ] && { echo "FAIL -ver wrote to stdout"; fail=1; }
ls prozone_* >/dev/null 2>&1 && { echo "FAIL -ver left a zone file: $(ls prozone_*)"; fail=1; }

"$keldo" -help 2>err; check "-help status" 0 $?
grep -q ' Usage : .* {-in name}' err || { echo "FAIL -help text"; fail=1; }
[ -z "$(head -n1 err)" ] || { echo "FAIL usage does not start with an empty line"; fail=1; }

"$keldo" -help -cmdfile 2>err; check "-help -cmdfile status" 0 $?
grep -q 'Detailed help for the tag : -cmdfile' err || { echo "FAIL detailed help"; fail=1; }

"$keldo" -help -bogus 2>err; check "-help -bogus status" 0 $?
grep -q 'Unrecognized tag OR Detailed help not available for the option -bogus' err || { echo "FAIL unknown tag"; fail=1; }

"$keldo" -x 2>err; check "-x status" 10 $?
grep -q ' Usage : ' err || { echo "FAIL -x usage"; fail=1; }

"$keldo" -x -ver 2>err; check "bad option before -ver" 10 $?

"$keldo" 2>err; check "no option status" 10 $?
grep -q ' Usage : ' err || { echo "FAIL no option usage"; fail=1; }

exit $fail
