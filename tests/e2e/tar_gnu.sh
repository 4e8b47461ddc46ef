#!/usr/bin/env bash
# The tool's archives against GNU tar, through keldo_tar: GNU tar reads what
# the writer produces, the reader takes what GNU tar writes in each of its
# formats, and a pack / unpack / pack round trip keeps entries and data.
set -u
. "$(dirname "$0")/on_exit_lib.sh"
keldo_tar=$(realpath "$1")
command -v tar >/dev/null || { echo "SKIP: GNU tar is not installed"; exit 77; }
fail=0
check() {  # check NAME CONDITION-STATUS [detail]
  if [ "$2" != 0 ]; then echo "FAIL $1${3:+: $3}"; fail=1; else echo "ok   $1"; fi
}
work=$(mktemp -d)
on_exit 'rm -rf "$work";'
cd "$work"
umask 022

# T: nested directories, an empty directory, an empty file, a 513-byte binary
# file and a directory of 20 entries.
mkdir -p T/a/b/c T/empty T/many
: >T/zero
head -c 513 /dev/urandom >T/bin
for i in $(seq 1 20); do echo "$i" >"T/many/f$i"; done
echo deep >T/a/b/c/d
echo top >T/a/top

# G: T plus a path of 120 characters and a hard-linked pair.
mkdir -p G/T
cp -a T/. G/T/
long=dir456789/dir456789/dir456789/dir456789/dir456789/dir456789/dir456789/dir456789/dir456789/dir456789/file5678901234567890
[ ${#long} -eq 120 ] || { echo "FAIL test setup: long path has ${#long} characters"; exit 1; }
mkdir -p "G/T/$(dirname "$long")"
echo long >"G/T/$long"
echo pair >G/T/h1
ln G/T/h1 G/T/h2

# Our archive read by GNU tar.
"$keldo_tar" c o.tar T >out; check "keldo_tar c" $? "$(cat out)"
grep -qx 'result 0' out; check "keldo_tar c prints its result" $?
tar tvf o.tar >/dev/null 2>&1; check "tar tvf" $?
mkdir X
tar xf o.tar -C X 2>err; check "tar xf" $?
[ "$(wc -l <err)" -eq 1 ] && grep -q 'A lone zero block' err; check "tar xf warns only of the lone zero block" $? "$(cat err)"
diff -r T X; check "GNU tar extracts our tree" $?

# GNU tar's archives read by us.
for format in gnu ustar posix v7; do
  src=G
  [ $format = v7 ] && { rm -rf V; mkdir V; cp -a T V/T; src=V; }
  for form in dot parent; do
    rm -rf Y g.tar
    if [ $form = dot ]; then tar --format=$format -cf g.tar -C $src/T .; else tar --format=$format -cf g.tar -C $src T; fi
    "$keldo_tar" x g.tar Y >out; check "$format $form: keldo_tar x" $? "$(cat out)"
    if [ $form = dot ]; then diff -r $src/T Y; else diff -r $src Y; fi
    check "$format $form: same tree" $?
    [ -z "$(find Y -name '*PaxHeaders*' -o -name '*LongLink*')" ]; check "$format $form: no extended headers as files" $?
  done
done

# Round trip: pack, unpack, pack again.
"$keldo_tar" c r1.tar T >/dev/null; check "round trip: first pack" $?
"$keldo_tar" x r1.tar Z >/dev/null; check "round trip: unpack" $?
"$keldo_tar" c r2.tar Z >/dev/null; check "round trip: second pack" $?
diff -r T Z; check "round trip: same tree" $?
list1=$(tar tf r1.tar 2>/dev/null)
[ -n "$list1" ] && [ "$list1" = "$(tar tf r2.tar 2>/dev/null)" ]; check "round trip: same entries" $?
[ "$(tar xOf r1.tar 2>/dev/null | md5sum)" = "$(tar xOf r2.tar 2>/dev/null | md5sum)" ]; check "round trip: same data" $?
[ "$(stat -c %a Z/bin Z/a/top | sort -u)" = 644 ]; check "round trip: files 0666 less the umask" $?

# Failures give their result on standard error and exit status 1.
"$keldo_tar" x missing.tar W >out 2>err; [ $? = 1 ] && [ ! -s out ] && grep -qx 'keldo_tar: result -5' err
check "missing archive" $? "$(cat out err)"
"$keldo_tar" c nodir/o.tar T >out 2>err; [ $? = 1 ] && [ ! -s out ] && grep -qx 'keldo_tar: result -4' err
check "archive in a missing directory" $? "$(cat out err)"
"$keldo_tar" q o.tar T 2>/dev/null; [ $? = 2 ]; check "bad command line" $?

exit $fail
