#!/bin/sh
# keldo_fixture as the tests run it, in a fresh working directory: an archive
# GNU tar reads, a directory, and refusals that leave nothing behind.
# Arguments: the keldo_fixture program, the preload library raise_at_call.
. "$(dirname "$0")/../../../e2e/on_exit_lib.sh"
FIXTURE=$1
RAISER=$(realpath "$2")
command -v tar >/dev/null || { echo "SKIP: GNU tar is not installed"; exit 77; }
work=$(mktemp -d) || exit 1
on_exit 'rm -rf "$work"'
cd "$work" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# Nothing but the named entries may be in the working directory.
only() {
  left=$(ls -A | grep -v -x -e good.desc -e bad.desc "$@")
  [ -z "$left" ] || fail "left behind: $left"
}

cat >good.desc <<'END'
container version=A3.300 name=fx
table MigrMGIMGSL33V
rec MGIId=1 userLab="abcdefghijklmnopqrstuvwxyz0123456789"
table MigrMGSLMGITbl34V
END
cat >bad.desc <<'END'
container version=A3.300
table MigrMGSLMGITbl34V
rec idMGI=1 nothing=2
END

"$FIXTURE" >out.txt 2>err.txt; rc=$?
[ $rc -eq 2 ] && grep -q "^usage: keldo_fixture DESC OUT" err.txt || fail "usage: exit $rc"
rm -f out.txt err.txt

"$FIXTURE" good.desc g.tar >out.txt 2>err.txt; rc=$?
[ $rc -eq 0 ] && [ ! -s out.txt ] || fail "archive: exit $rc, $(cat out.txt err.txt)"
listing=$(tar -tf g.tar 2>/dev/null | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
case "$listing" in
  "config dm/ dm/MGIMGSL_33V dm/MGSL_Table "*) ;;
  *) fail "archive lists: $listing" ;;
esac
rm -f out.txt err.txt
only -e g.tar

"$FIXTURE" bad.desc b.tar >out.txt 2>err.txt; rc=$?
[ $rc -eq 2 ] && [ "$(cat err.txt)" = "bad.desc:3: unknown field nothing in MGSL_Table" ] || fail "refused description: exit $rc, $(cat err.txt)"
rm -f out.txt err.txt
only -e g.tar

"$FIXTURE" good.desc d >/dev/null 2>&1; rc=$?
[ $rc -eq 0 ] && [ -f d/config ] && [ -f d/dm/MGSL_Table ] && grep -q "^version=A3.300.\?$" d/config ||
  fail "directory: exit $rc"
"$FIXTURE" good.desc d >/dev/null 2>err.txt; rc=$?
[ $rc -eq 1 ] && grep -q "d exists" err.txt || fail "existing directory: exit $rc"
rm -f err.txt
"$FIXTURE" good.desc no/where.tar >/dev/null 2>&1; rc=$?
[ $rc -eq 1 ] || fail "missing directory: exit $rc"
only -e g.tar -e d

# A look at the output that the host refuses (raise_at_call fails every one
# with EIO) says nothing of what stands there: nothing takes its place, here
# an empty directory that a rename would replace, and the reason is said.
mkdir e
LD_PRELOAD=$RAISER ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" KELDO_RAISE=EIO KELDO_RAISE_AT=stat KELDO_RAISE_NAME=e KELDO_RAISE_NTH=1+ \
  "$FIXTURE" good.desc e >/dev/null 2>err.txt; rc=$?
[ $rc -eq 1 ] && grep -q "cannot look at e: Input/output error" err.txt && [ -d e ] && [ -z "$(ls -A e)" ] ||
  fail "refused look at the output: exit $rc, $(cat err.txt)"
rm -f err.txt
only -e g.tar -e d -e e

[ $failures -eq 0 ] && echo "fixture program: all cases passed"
exit $((failures != 0))
