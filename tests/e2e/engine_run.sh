#!/usr/bin/env bash
# keldo's front end on the real binary: command-line faults, the log file,
# the configuration file and its command tags, the command file. Every case
# runs in a scratch directory and must leave no "prozone_*" file behind.
# Arguments: the keldo binary, its version text, its build number.
set -u
. "$(dirname "$0")/on_exit_lib.sh"
keldo=$1
version_text=$2
build_number=$3
here=$(cd "$(dirname "$0")" && pwd)
fail=0
note() { echo "FAIL $*"; fail=1; }
expect_status() {  # NAME EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then note "$1: status $3, expected $2"; else echo "ok   $1"; fi
}
no_zone() { ls prozone_* >/dev/null 2>&1 && note "$1 left a zone file: $(ls prozone_*)"; }
has_line() { grep -qxF -- "$2" "$1" || note "$3: no line [$2] in $1"; }
log_has() { grep -qF -- "$1" logfile.log || note "$2: log without [$1]"; }

work=$(mktemp -d)
on_exit 'chmod -R u+rwx "$work"; rm -rf "$work";'
cd "$work"
K=./keldo
usage_lines=$(wc -l <"$here/expected/usage.txt")

# A case directory of its own, with the program as "./keldo".
fresh() { rm -rf case && mkdir case && cd case && ln -s "$keldo" keldo; }

# No words: the mandatory input, then the usage text; no log.
fresh
$K 2>err >out; expect_status "no words" 10 $?
[ "$(head -n1 err)" = " [ERROR] Mandatory parameter -in not specified" ] || note "no words: $(head -n1 err)"
tail -n +2 err | cmp -s - "$here/expected/usage.txt" || note "no words: usage text differs"
[ -e logfile.log ] && note "no words wrote a log"
[ -s out ] && note "no words wrote to standard output"
no_zone "no words"
cd ..

# -help: the usage text byte for byte.
fresh
$K -help 2>err >out; expect_status "-help" 0 $?
cmp -s err "$here/expected/usage.txt" || note "-help: usage text differs"
no_zone "-help"
cd ..

# -ver, and a bad word before it.
fresh
$K -ver 2>err >out; expect_status "-ver" 0 $?
[ "$(cat err)" = "$version_text Build: $build_number" ] || note "-ver: [$(cat err)]"
$K -bogus -ver 2>err >out; expect_status "-bogus -ver" 10 $?
[ "$(head -n1 err)" = " [ERROR] ./keldo : Bad command [-bogus] specified" ] || note "-bogus -ver: $(head -n1 err)"
[ "$(wc -l <err)" -eq $((usage_lines + 1)) ] || note "-bogus -ver: no usage text"
no_zone "-ver"
cd ..

# An input without the owner-read bit (mode bits: also as root).
fresh
touch a.tar b.tar && chmod 000 b.tar
$K -in b.tar 2>err; expect_status "-in b.tar" 10 $?
[ "$(head -n1 err)" = " [ERROR] -in : Invalid file permission for -in." ] || note "-in b.tar: $(head -n1 err)"
no_zone "-in b.tar"
cd ..

# The log would overwrite the input; a log that cannot be opened.
fresh
echo data >a.tar
$K -in a.tar -log ./a.tar 2>err; expect_status "-log ./a.tar" 10 $?
[ "$(head -n1 err)" = " [ERROR] Input database have same name as logfile" ] || note "-log ./a.tar: $(head -n1 err)"
[ "$(cat a.tar)" = data ] || note "-log ./a.tar changed the input"
# The node's own words for a log that cannot be opened, the reason, and no
# usage text: in a directory that does not exist, named from the root or from
# the working directory.
for log in /nonexistent/x.log nodir/x.log; do
  $K -in a.tar -log "$log" 2>err; expect_status "-log $log" 10 $?
  [ "$(cat err)" = "ERROR opening log file: $log. Check the file permissions. Tool is exiting
$log: No such file or directory" ] || note "-log $log: [$(cat err)]"
done
no_zone "-log"
cd ..

# No configuration file: one record and the footer, status 3, nothing on standard output.
fresh
touch a.tar
$K -in a.tar 2>err >out; expect_status "no dbtool.cfg" 3 $?
[ -s out ] && note "no dbtool.cfg wrote to standard output: $(cat out)"
head -n 5 logfile.log >head.txt
has_line head.txt "####################################################" "log header"
has_line head.txt "##  Database migration and Consistency tool log file  " "log header"
has_line head.txt "##  Version: $version_text Build: $build_number" "log header"
grep -q '^##  Start time :' head.txt || note "log header: no start time"
[ "$(grep -c 'ERROR RECORD' logfile.log)" -eq 1 ] || note "no dbtool.cfg: not one record"
has_line logfile.log " error type               :65540" "no dbtool.cfg"
has_line logfile.log " error class              :NON_RECOV" "no dbtool.cfg"
has_line logfile.log " user name                :migr" "no dbtool.cfg"
grep -qE '^ error info               :Configuration file not found\. ?$' logfile.log || note "no dbtool.cfg: info"
[ "$(grep -c 'The tool is exiting with status' logfile.log)" -eq 1 ] || note "no dbtool.cfg: not one footer"
has_line logfile.log "The tool is exiting with status 3" "no dbtool.cfg"
grep -q '^## End Time :' logfile.log || note "no dbtool.cfg: no end time"
cp logfile.log ../plain.log
no_zone "no dbtool.cfg"
cd ..

# A configuration file without the path block.
fresh
touch a.tar && echo hello >x.cfg
$K -in a.tar -cfg x.cfg 2>err >out; expect_status "x.cfg" 3 $?
log_has "Missing Start,End path Delimiters in cfg file" "x.cfg"
no_zone "x.cfg"
cd ..

# A chain tag rewritten; the run itself stops at the empty input archive.
fresh
touch a.tar
cat >t.cfg <<'CFG'
# site path configuration
START_PATH_CFG
releasetodbversion = [
    {3.3,A3.300},
    {3.4,A3.400},
    {4.4,A4.400},
    {4.4.07,A4.407},
    {4.5,A4.500}
]
cloningpaths = [ {A4.400,A4.407} ]
migrpaths = [
    {A3.300,A3.400},
    {A3.400,A4.400},
    {A4.400,A4.500}
]
END_PATH_CFG
CHAIN A
CDE_FILE_PATH /srv/keldo/cde
CFG
$K -in a.tar -cfg t.cfg -chain B 2>err >out; expect_status "-chain B" 3 $?
[ "$(sed -n '/^END_PATH_CFG$/{n;p;}' t.cfg)" = "CHAIN B" ] || note "-chain B: $(sed -n '/^END_PATH_CFG$/{n;p;}' t.cfg)"
grep -q '^CHAIN A' t.cfg && note "-chain B: CHAIN A is still there"
log_has "Input Tarfile is corrupted, not able untar the file" "-chain B"
no_zone "-chain B"
cd ..

# A command file with CRLF runs as the same words on the command line.
fresh
touch a.tar
printf -- '-in a.tar\r\n' >c.cmd
$K -cmdfile c.cmd 2>err >out; expect_status "-cmdfile c.cmd" 3 $?
grep -v -iE 'time +:' logfile.log >got.txt
grep -v -iE 'time +:' ../plain.log >want.txt
cmp -s got.txt want.txt || note "-cmdfile c.cmd: another log than -in a.tar"
no_zone "-cmdfile"
cd ..

# -append keeps the old log; -trc makes "trc.log".
fresh
touch a.tar
echo "old run" >logfile.log
$K -in a.tar -append 2>err >out; expect_status "-append" 3 $?
[ "$(head -n1 logfile.log)" = "old run" ] || note "-append lost the old log"
[ "$(grep -c '##  Database migration' logfile.log)" -eq 1 ] || note "-append: no new header"
$K -in a.tar 2>err >out
grep -q "old run" logfile.log && note "no -append kept the old log"
$K -in a.tar -trc 2>err >out; expect_status "-trc" 3 $?
[ -f trc.log ] || note "-trc made no trc.log"
grep -qF "##  Version: $version_text Build: $build_number" trc.log || note "-trc: no header in trc.log"
no_zone "-append/-trc"
cd ..

exit $fail
