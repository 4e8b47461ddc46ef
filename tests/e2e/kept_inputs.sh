#!/usr/bin/env bash
# Nothing the operator gave is lost: whatever names a run is given or leaves
# out, keldo overwrites, edits or deletes no file but its own declared output,
# and a run stopped by a signal or a file-size limit ends as a failed run does.
# A table of cases, each in a fresh directory: what it runs and what must hold
# after it (status, standard error, output, log, files that must keep their
# bytes or must not exist).
# Arguments: keldo, keldo_fixture, the sample configuration, the sample
# description, the library that raises a signal during keldo's static
# construction (static_signal/), the header of the CDE profile tags, the
# library that has a program raise a signal right after a call on a name, or
# fail that call (raise_at_call).
set -u
PRELOAD=$(realpath "$5")
TAGS=$(realpath "$6")
RAISER=$(realpath "$7")
. "$(dirname "$0")/sample_case_lib.sh"
. "$(dirname "$0")/files_case_lib.sh"

# ---- names: default and fixed names against the files a run reads ------------
# The output (named or default), the log, "trc.log", the console's trace files,
# "dmErrorLog" and the exports against -in, -cfg, the command file, the log,
# the output and the open container's files.

keldo_words() {  # ARGS...: keldo with only these words, or none
  timeout -s KILL 60 "$K" "$@" >out 2>err </dev/null
  status=$?
  [ "$status" = 137 ] && note "killed after 60 s: it hung"
}
# The sample with "errlog=true" in its "config", as ARCHIVE.
errlog_archive() {  # ARCHIVE
  mkdir c && tar --warning=no-alone-zero-block -xf ../sample.tar -C c
  find c -name config -exec sed -i 's/errlog=false/errlog=true/' {} +
  tar -cf "$1" -C c . && rm -rf c
}

# A file the run writes (the output, named or by default, the log, "trc.log")
# that is also a file it reads or writes: status 10 before anything is
# written, the file as it was. A row: title | setup | how keldo runs | the
# text on standard error | the file that keeps its bytes | a file that must
# not exist afterwards.
while IFS='|' read -r title setup command said kept absent; do
  start_case "$title"
  eval "$setup"
  keep "$kept"
  eval "$command"
  want_status 10
  want_err "$said"
  want_err "Usage"
  want_kept "$kept"
  want_no_file "$absent"
  no_scratch
  done_case
done <<'ROWS'
-in dmMigrated.tar without -out|cp ../sample.tar dmMigrated.tar|run_keldo -in dmMigrated.tar -log run.log|dmMigrated.tar : is also the input database|dmMigrated.tar|run.log
-log dmMigrated.tar without -out|cp ../sample.tar in.tar|run_keldo -in in.tar -log dmMigrated.tar|dmMigrated.tar : is also the logfile|in.tar|dmMigrated.tar
-cfg dmMigrated.tar without -out|cp rules.cfg dmMigrated.tar|run_keldo -cfg dmMigrated.tar -log run.log|dmMigrated.tar : is also the configuration file|dmMigrated.tar|run.log
-dbg -in dmModified.tar without -out|cp ../sample.tar dmModified.tar|run_console 'exit\n' -in dmModified.tar -log run.log|dmModified.tar : is also the input database|dmModified.tar|run.log
-in trc.log with -trc|cp ../sample.tar trc.log|run_keldo -in trc.log -log run.log -trc|trc.log : is also the input database|trc.log|run.log
-cfg trc.log with -trc|cp rules.cfg trc.log|run_keldo -cfg trc.log -log run.log -trc|trc.log : is also the configuration file|trc.log|run.log
-out trc.log with -trc|cp rules.cfg r.cfg|run_keldo -out trc.log -log run.log -trc|trc.log : is also the output database|r.cfg|trc.log
a command file trc.log holding -trc|printf -- '-in ../sample.tar -cfg rules.cfg -from A3.300 -to A3.500 -trc' >trc.log|keldo_words -cmdfile trc.log|trc.log : is also the command file|trc.log|logfile.log
a command file holding -log with its own name|printf -- '-in ../sample.tar -cfg rules.cfg -from A3.300 -to A3.500 -log self.cmd' >self.cmd|keldo_words -cmdfile self.cmd|self.cmd : is also the command file|self.cmd|dmMigrated.tar
dbtool.cmd holding -log dbtool.cmd|printf -- '-in ../sample.tar -cfg rules.cfg -from A3.300 -to A3.500 -log dbtool.cmd' >dbtool.cmd|keldo_words|dbtool.cmd : is also the command file|dbtool.cmd|dmMigrated.tar
ROWS

# Two different files under the default names: the run goes on, and replaces
# what an earlier run left under its own names.
start_case "the default names of an earlier run's files are replaced"
echo "an earlier run's output" >dmMigrated.tar
echo "an earlier run's trace" >trc.log
cp ../sample.tar in.tar && keep in.tar
run_keldo -in in.tar -log run.log -trc
want_status 0
want_kept in.tar
tar tf dmMigrated.tar 2>/dev/null | grep -q 'dm/' || note "dmMigrated.tar is not the new archive"
want_log trc.log "Database migration and Consistency tool log file"
done_case

# A link at a name the run replaces (the output archive, the configuration
# with its tag lines) is followed to the regular file it names in "real",
# which is replaced beside itself: the link stays, no temporary is left. A
# link that names nothing is refused before anything is written. A row:
# title | the link | setup | keldo's options | status | what holds of "real".
while IFS='|' read -r title link setup options want named; do
  start_case "$title"
  mkdir real
  eval "$setup"
  eval "run_keldo $options -log run.log"
  want_status "$want"
  want_kind "$link" link
  eval "$named" || note "real holds: $(ls -lA real)"
  no_scratch
  done_case
done <<'ROWS'
-out through a link|out.tar|echo old >real/a.tar && ln -s real/a.tar out.tar|-out out.tar|0|tar tf real/a.tar | grep -q dm/ && [ "$(ls -A real)" = a.tar ]
-out through a link that names nothing|out.tar|ln -s real/a.tar out.tar|-out out.tar|10|grep -qF "out.tar : not a regular file" err && [ -z "$(ls -A real)" ]
-cfg through a link, rewritten by -loopback|rules.cfg|mv rules.cfg real/ && ln -s real/rules.cfg rules.cfg|-loopback 5|0|grep -qx "LOOPBACK 5" real/rules.cfg && [ "$(ls -A real)" = rules.cfg ]
ROWS

# The console: a trace file or the error log named as a file of the session
# is refused with a message and the session goes on; so is an export onto
# the log, the archives or the open container's files.
# A row: the name the input archive has | how it is made | the console's lines.
while IFS='|' read -r name make lines; do
  start_case "-dbg -in $name with its file switched on"
  eval "$make" && keep "$name"
  run_console "$lines" -in "$name" -log run.log
  want_status 0
  want_kept "$name"
  want_out "$name : is also the input database"
  want_log run.log "$name : is also the input database"
  want_file dmModified.tar
  done_case
done <<'ROWS'
dmTraceLog.txt|cp ../sample.tar dmTraceLog.txt|dm trf 1\ndm trt *\ndm pt MGIMGSL_33V\ndm dm_select_table (TableName=MGIMGSL_33V);\nexit\n
dmErrorLog|errlog_archive dmErrorLog|dm errLog on\ndm errLog clear\ndm dm_select_table (TableName=NOPE);\nexit\n
ROWS

start_case "a migration whose input is named dmErrorLog"
errlog_archive dmErrorLog && keep dmErrorLog
run_keldo -in dmErrorLog -out new.tar -log run.log
want_status 0
want_kept dmErrorLog
want_log run.log "dmErrorLog : is also the input database: not written"
done_case

start_case "dmErrorLog a FIFO: no hang, named in the log"
errlog_archive errlog.tar
mkfifo dmErrorLog
run_keldo -in errlog.tar -log run.log
want_status 0
want_kind dmErrorLog fifo
want_log run.log "dmErrorLog : not a regular file"
[ "$(grep -c 'dmErrorLog : not a regular file' run.log)" = 1 ] || note "named more than once"
done_case

start_case "exports onto the log and the input archive are refused"
cp ../sample.tar in.tar && keep in.tar
run_console 'dm table2sql run.log MGSL_Table dm\ndm db2sql ./in.tar dm\ndm table2dml dmModified.tar MGSL_Table\ndm table2sql fresh.sql MGSL_Table dm\nexit\n' -in in.tar -log run.log
want_status 0
want_kept in.tar
want_out "Unable to open the file :run.log: is also the logfile"
want_out "Unable to open the file :./in.tar: is also the input database"
want_out "Unable to open the file :dmModified.tar: is also the output database"
want_out "SQL database generated"
want_file fresh.sql
[ "$(head -c 52 run.log)" = "$(printf '#%.0s' $(seq 52))" ] || note "the log lost its header"
[ "$(grep -c '^## End Time' run.log)" = 1 ] || note "not one footer"
tail -n 3 run.log | grep -q '^## End Time' || note "the footer is not the log's end"
done_case

# The container's path holds the run key: the line goes in once the session
# has unpacked it.
start_case "an export onto a table file of the open container is refused"
mkfifo lines
timeout -s KILL "$run_limit" "$K" -dbg -in ../sample.tar -out s.tar -log run.log <lines >out 2>err &
console=$!
exec 3>lines
table=""
console_up() {
  table=$(find baseDir_* -name MegacoExtTbl 2>/dev/null | head -n 1)
  [ -n "$table" ] && grep -q "Debug window" out
}
wait_until "$console" console_up || note "the console never came up with its container: $(head -c 300 err)"
printf 'dm table2sql %s MGIMGSL_33V dm\nexit\n' "$table" >&3
exec 3>&-
wait "$console"
status=$?
want_status 0
want_out "is also a file of the open container"
"$(dirname "$K")/keldo_dump" s.tar MegacoExtTbl >dump 2>&1 || note "the archive does not open: $(head -c 300 dump)"
done_case

# A failed export keeps the file that stood at its name whole and leaves
# nothing of its own: the file it writes over (directly, or behind a link: a
# link that names nothing names no file to write) holds its old bytes, and
# table2xml's layout file goes with a data file that fails. The old bytes are
# put in the full file system before it fills; what it holds afterwards is
# listed with each file's bytes. The session goes on, and ends with status 3
# once its archive stands: an export lost is a product of the session lost,
# named in the log's record.
: "${FSSHELL:=}" "${FSDIAG:=}"  # in_small_fs hands them on
old_in_small="rm small/fill && printf 'old bytes\\n' >small/keep.sql && { cat /dev/zero >small/fill; } 2>/dev/null; "
for row in "db2sql over a file|$old_in_small|dm db2sql small/keep.sql dm|small" \
  "table2sql through a link|ln -s small/keep.sql link.sql; $old_in_small|dm table2sql link.sql MGSL_Table dm|small" \
  "table2xml whose data file fails|ln -s small data; printf 'old layout\\n' >MGSL_Table; |dm table2xml MGSL_Table|"; do
  IFS='|' read -r title before command kept <<<"$row"
  start_case "$title on a full file system"
  if [ -z "$mount_ns" ]; then
    skip_case "no mount namespace for the small file system"
    continue
  fi
  in_small_fs "${before}printf '$command\nexit\n' | \"\$K\" -dbg -in ../sample.tar -log run.log; ran=\$?; \
    { cat small/keep.sql; } 2>/dev/null >keep.after; exit \$ran"
  want_status 3
  want_out "Unable to write the file"
  has_record "An export of the session could not be written"
  has_record "No space left on device"
  [ -s dmModified.tar ] || note "the session's archive is missing"
  if [ -n "$kept" ]; then
    [ "$(cat small.ls)" = keep.sql ] || note "the full file system holds: $(cat small.ls)"
    [ "$(cat keep.after)" = "old bytes" ] || note "keep.sql holds [$(cat keep.after)]"
  else
    [ -s small.ls ] && note "left in the full file system: $(cat small.ls)"
    [ "$(cat MGSL_Table)" = "old layout" ] || note "the layout file holds [$(head -c 100 MGSL_Table)]"
  fi
  [ -e link.sql ] && want_kind link.sql link
  done_case
done

# ---- the CDE directory and the configuration's tag lines ---------------------
# The CDE step writes no entry over a file of the run or over what is no
# regular file, and deletes only the archive it unpacked completely and what
# that archive held; the tag update changes only whole tag lines after the
# END_PATH_CFG line.

# The configuration names the directory "cde"; ARCHIVE holds the files of
# stage/ named after it, by GNU tar (-P keeps a name such as "../x").
cde_config() { printf 'CDE_FILE_PATH cde\n' >>rules.cfg; mkdir -p cde stage; }
cde_archive() {  # ARCHIVE NAME...
  local archive=$1
  shift
  (cd stage && tar -cPf "../cde/$archive" "$@")
}
# The archive the CDE step took, as its log line names it.
cde_taken() { sed -n 's/^==Got CDE tar file: cde\///p' run.log; }

start_case "CDE: an unpack that fails deletes nothing"
cde_config
echo mg >stage/CDMG0001.txt
echo dt >stage/CDT10001.txt
echo x >x
cde_archive CDEA0001.tar CDMG0001.txt ../x CDT10001.txt
cp cde/CDEA0001.tar cde/CDEA0002.tar
echo old >cde/key9
keep cde/CDEA0001.tar
keep cde/CDEA0002.tar
keep cde/key9
keep x
run_keldo -log run.log
want_status 0
want_log run.log "==extractFromTarFile Failed!"
want_log run.log "==CDE tar file kept: cde/CDEA000"
want_kept cde/CDEA0001.tar
want_kept cde/CDEA0002.tar
want_kept cde/key9
want_kept x
want_file dmMigrated.tar
done_case

start_case "CDE: a complete unpack deletes its archive and the key files it held, nothing else"
cde_config
echo mg >stage/CDMG0001.txt
echo dt >stage/CDT10001.txt
echo secret >stage/key1
cde_archive CDEA0001.tar CDMG0001.txt key1
cde_archive CDEA0002.tar CDT10001.txt key1
echo old >cde/key1
echo old >cde/key9
echo mine >cde/CDEA-notes.txt
keep cde/key9
keep cde/CDEA-notes.txt
run_keldo -log run.log
want_status 0
want_log run.log "==extractFromTarFile ok!"
chosen=$(cde_taken)
case $chosen in
  CDEA0001.tar) other=CDEA0002.tar; profile=CDMG0001.txt ;;
  CDEA0002.tar) other=CDEA0001.tar; profile=CDT10001.txt ;;
  *) note "no archive taken: [$chosen]"; other=CDEA0001.tar; profile=CDMG0001.txt ;;
esac
want_no_file "cde/$chosen"
want_file "cde/$other"
want_file "cde/$profile"
want_no_file cde/key1
want_kept cde/key9
want_kept cde/CDEA-notes.txt
done_case

# Guard: what a run did before still happens.
start_case "CDE: a complete unpack still consumes the archive and its key files"
cde_config
echo mg >stage/CDMG0001.txt
echo secret >stage/key1
cde_archive CDEA0001.tar CDMG0001.txt key1
echo old >cde/key1
run_keldo -log run.log
want_status 0
want_log run.log "==extractFromTarFile ok!"
want_log run.log "CDEA0001.tardelete ok!"
want_no_file cde/CDEA0001.tar
want_no_file cde/key1
want_file cde/CDMG0001.txt
done_case

# The CDE directory is the working directory, where the input, the
# configuration and the log stand, and the archive's entries bear their names.
# The unpack fails at the first, nothing is deleted, the run goes on; the files
# of this run keep their bytes and the log its lines.
start_case "CDE: entries named like the input, the configuration and the log"
mv rules.cfg site.cfg && echo 'CDE_FILE_PATH .' >>site.cfg && cp ../sample.tar in.tar
mkdir aside aside/stage && cp site.cfg in.tar aside/
(cd aside/stage && for f in in.tar site.cfg run.log; do echo "archive's $f" >"$f"; done && tar -cf ../../CDEA0001.tar in.tar site.cfg run.log)
cp CDEA0001.tar aside/
# Few names in the directory: the step looks at its first ten.
timeout -s KILL 60 "$K" -in in.tar -cfg site.cfg -from A3.300 -to A3.500 -log run.log >aside/out 2>aside/err </dev/null
status=$?
want_status 0
cmp -s in.tar aside/in.tar || note "in.tar changed"
cmp -s site.cfg aside/site.cfg || note "site.cfg changed"
cmp -s CDEA0001.tar aside/CDEA0001.tar || note "the archive changed or went"
want_log run.log "==extractFromTarFile Failed!"
want_log run.log "==in.tar: is also the input database"
want_log run.log "==CDE tar file kept: ./CDEA0001.tar"
grep -q "^archive's" run.log && note "the archive's bytes in the log"
[ "$(grep -c '^## End Time' run.log)" = 1 ] || note "not one footer"
want_file dmMigrated.tar
done_case

# A name in the directory that is no regular file: never opened, the unpack
# fails there and says so. A row: title | how the name is made | its kind.
while IFS='|' read -r title make kind; do
  start_case "CDE: an entry over $title"
  cde_config
  echo mg >stage/CDMG0001.txt
  cde_archive CDEA0001.tar CDMG0001.txt
  keep cde/CDEA0001.tar
  eval "$make" || continue
  run_keldo -log run.log
  want_status 0
  want_kind cde/CDMG0001.txt "$kind"
  want_log run.log "==extractFromTarFile Failed!"
  want_log run.log "==CDMG0001.txt: not a regular file"
  want_kept cde/CDEA0001.tar
  want_file dmMigrated.tar
  done_case
done <<'ROWS'
a FIFO|mkfifo cde/CDMG0001.txt|fifo
a device|needs device cde/CDMG0001.txt 1 3|char
a link to the configuration|ln -s ../rules.cfg cde/CDMG0001.txt|link
ROWS

# The archive is the one chosen whatever stands before the tag in its name,
# and the one deleted after a complete unpack.
archive_tag=$(sed -n 's/.*cdeArchiveTag = "\([^"]*\)".*/\1/p' "$TAGS")
start_case "CDE: an archive named with the tag inside its name is deleted once unpacked"
[ ${#archive_tag} = 4 ] || note "no archive tag in $TAGS"
cde_config
echo mg >stage/CDMG0001.txt
cde_archive "X${archive_tag}001.tar" CDMG0001.txt
run_keldo -log run.log
want_status 0
want_log run.log "==Got CDE tar file: cde/X${archive_tag}001.tar"
want_log run.log "==extractFromTarFile ok!"
want_no_file "cde/X${archive_tag}001.tar"
want_file cde/CDMG0001.txt
done_case

start_case "tags: a run without tag options leaves comments naming the tags"
{ echo '# Site A: the NT board is NANT-D, CHAIN A is active, EXT trunk 7'; cat "$CFG"
  echo '# LOOPBACK and NT lines are written by keldo'; echo 'EXTRA NT stays'; } >rules.cfg
keep rules.cfg
run_keldo -log run.log
want_status 0
want_kept rules.cfg
done_case

start_case "tags: -loopback replaces the tag line, not a comment's word"
{ echo '# the LOOPBACK line below is set by -loopback'; cat "$CFG"; echo 'LOOPBACK OLD'; } >rules.cfg
run_keldo -loopback LB -log run.log
want_status 0
{ echo '# the LOOPBACK line below is set by -loopback'; cat "$CFG"; echo 'LOOPBACK LB'; } >expected.cfg
cmp -s rules.cfg expected.cfg || note "rules.cfg: $(diff expected.cfg rules.cfg)"
done_case

# Guard: a real tag line after END_PATH_CFG is still updated and removed.
start_case "tags: a tag line after END_PATH_CFG is still updated"
{ cat "$CFG"; echo 'LOOPBACK 1'; echo '#LOOPBACK 7'; } >rules.cfg
run_keldo -loopback 2 -log run.log
want_status 0
{ cat "$CFG"; echo 'LOOPBACK 2'; echo '#LOOPBACK 7'; } >expected.cfg
cmp -s rules.cfg expected.cfg || note "after -loopback 2: $(diff expected.cfg rules.cfg)"
run_keldo -log run.log
want_status 0
{ cat "$CFG"; echo '#LOOPBACK 7'; } >expected.cfg
cmp -s rules.cfg expected.cfg || note "after no option: $(diff expected.cfg rules.cfg)"
done_case

# A comment after the end marker stays on its line, the tag line comes after
# it; a comment naming both markers is no marker, and the run goes on.
for row in "END_PATH_CFG with a comment after it|s/^END_PATH_CFG\$/END_PATH_CFG   # end of the paths/" \
  "a top comment naming both markers|1i # the paths stand between START_PATH_CFG and END_PATH_CFG"; do
  IFS='|' read -r what edit <<<"$row"
  start_case "tags: -loopback 5 with $what"
  sed -i "$edit" rules.cfg && cp rules.cfg before.cfg
  sed '/^END_PATH_CFG/a LOOPBACK 5' before.cfg >expected.cfg
  run_keldo -loopback 5 -log run.log
  want_status 0
  cmp -s rules.cfg expected.cfg || note "after -loopback 5: $(diff expected.cfg rules.cfg)"
  run_keldo -log run.log
  want_status 0
  cmp -s rules.cfg before.cfg || note "after no option: $(diff before.cfg rules.cfg)"
  done_case
done

# ---- writes, the console's lines, -name -------------------------------------
# Each log line and record one write, a console line that does not fit refused
# whole, a -name the log cannot hold refused, a late failure leaving no archive.

# A control character in a value or a name: status 10 before anything is
# written. The files -in, -cfg and -cmdfile name exist and could be read. A
# row: the option | its value (printf escapes) | the refusal.
while IFS='|' read -r option escaped said; do
  value=$(printf '%b' "$escaped")
  start_case "$option $(printf '%q' "$value") is refused"
  case $option in
    -in) cp ../sample.tar "$value" ;;
    -cfg) cp rules.cfg "$value" ;;
    -cmdfile) printf -- '-in ../sample.tar -cfg rules.cfg -from A3.300 -to A3.500' >"$value" ;;
  esac
  if [ "$option" = -cmdfile ]; then keldo_words -cmdfile "$value"; else run_keldo -log run.log "$option" "$value"; fi
  want_status 10
  want_err "$said"
  want_err "Usage"
  want_no_file run.log
  want_no_file logfile.log
  want_no_file dmMigrated.tar
  [ "$option" = -out ] || [ "$option" = -log ] && want_no_file "$value"
  done_case
done <<'ROWS'
-name|a\nb|-name :Invalid database name for -name.
-name|a\rb|-name :Invalid database name for -name.
-name|a\tb|-name :Invalid database name for -name.
-out|out\n.tar|-out :Invalid file name for -out.
-log|run\n.log|-log :Invalid file name for -log.
-in|in\n.tar|-in :Invalid file name for -in.
-cfg|site\n.cfg|-cfg :Invalid file name for -cfg.
-cmdfile|run\n.cmd|:Invalid file name for -cmdfile.
ROWS

# Every ERROR RECORD of the log whole: its lines in their order, nothing
# between them; prints the number of records and of broken ones.
whole_records() {  # LOG
  awk 'BEGIN { split(" time | error type | error class | user name | file name | line number | error info ", label, "|") }
       /^------------- ERROR RECORD -------------$/ { if (on) bad++; on = 1; k = 0; n++; next }
       on && k < 7 { k++; if (index($0, label[k]) != 1) { bad++; on = 0 } next }
       on && /^------------------ END ------------------$/ { on = 0; next }
       on && /^                          [^ ]/ { next }
       on { bad++; on = 0 }
       END { print n + 0, bad + 0 }' "$1"
}
start_case "ten runs appending to one log: every record whole"
cp "$(dirname "$CFG")/rules60.cfg" rules60.cfg
"$K" -in ../sample.tar -cfg rules60.cfg -from A3.300 -to A6.000 -out one.tar -log one.log >/dev/null 2>&1
set -- $(whole_records one.log)
[ "$1" -gt 20 ] || note "one run wrote only $1 records"
for i in 0 1 2 3 4 5 6 7 8 9; do
  timeout -s KILL 120 "$K" -in ../sample.tar -cfg rules60.cfg -from A3.300 -to A6.000 -out "o$i.tar" \
    -log shared.log -append >/dev/null 2>&1 &
done
wait
got=$(whole_records shared.log)
[ "$got" = "$((10 * $1)) 0" ] || note "records, broken records: $got, expected $((10 * $1)) 0"
[ "$(grep -c '^The tool is exiting with status 0$' shared.log)" = 10 ] || note "not ten footers"
done_case

# 800 blanks after "# ", then a command: the whole line is one line.
long_line="# $(printf '%800s' '')table2sql tail.sql MGSL_MGIExt dm"
start_case "a console line longer than 800 characters is refused whole"
run_console "dm\n$long_line\ntable2sql next.sql MGSL_MGIExt dm\nexit\nexit\n" -log run.log
want_status 0
want_out "800 characters"
grep -q "Command # not supported" out && note "a piece of the line ran"
want_no_file tail.sql
want_file next.sql
want_file dmModified.tar
done_case

# Guard: a line of 800 characters still runs.
fits=$(printf '%-800s' 'table2sql fit.sql MGSL_MGIExt dm')
start_case "a console line of 800 characters still runs"
run_console "dm\n$fits\nexit\nexit\n" -log run.log
want_status 0
want_out "SQL database generated"
want_file fit.sql
done_case

# ---- signals and the file-size limit -----------------------------------------
# SIGINT, SIGTERM, SIGHUP and SIGQUIT at moments the case observes (a file
# appearing, a line in the log) or drives (the program's static construction),
# and a run over the file-size limit: one footer, the status it names, nothing
# left.

# The signals' containers: the sample with two padding files, one at the end
# of its archive, which keep the unpacking and the packing long enough to be
# caught (an input that is no regular file is refused), larger for the
# packing's moment, the shortest; and one whose tables an export writes for a
# while.
cd "$work"
padded() {  # ARCHIVE SIZE
  mkdir pad && tar -xf sample.tar -C pad 2>/dev/null && head -c "$2" /dev/zero >pad/padding0 &&
    tar -cf "$1" -C pad . && head -c "$2" /dev/zero >pad/padding && tar -rf "$1" -C pad padding && rm -rf pad
}
padded signals.tar 8M && padded packing.tar 20M &&
  { cat "$SAMPLE"; for t in 1 2 3 4; do printf 'table PAD%s max=25000 fields=a:UL,b:S100\nrecs 25000\n' "$t"; done; } \
    >export.fixture && "$FIXTURE" export.fixture export.tar || { echo "FAIL making the signals' containers"; exit 1; }

# The moments. Each starts keldo in the background ($pid) and brings it to its
# moment, looking every few milliseconds: polls 10 ms apart miss the packing.
# Each is false when the run ended first (or, a hang, after 30,000 looks).
# What a moment waits for (a name, a line of "trc.log") stays until the run's
# end, but the packing's temporary. The pause between looks is a read on a
# FIFO nobody writes, which ends at its time-out: no process to start, and a
# poller that wakes takes the processor at once.
mkfifo nap && exec 4<>nap
sig_until() {  # CONDITION...
  local looks=0
  until "$@"; do
    kill -0 "$pid" 2>/dev/null || { "$@"; return; }
    [ $((looks += 1)) -lt 30000 ] || return 1
    read -r -t 0.002 -u 4 _
  done
  return 0
}
named() { compgen -G "$1" >/dev/null; }
# A line of FILE matches PATTERN; read without a process of its own (one would
# take tens of milliseconds to start on a busy machine).
logged() {  # FILE PATTERN
  local line
  [ -e "$1" ] || return 1
  while IFS= read -r line || [ -n "$line" ]; do
    # shellcheck disable=SC2053
    [[ $line == $2 ]] && return 0
    line=""
  done <"$1"
  return 1
}
# keldo runs at a lower priority than the test, whose looks then come at once
# when their pause ends, also on a busy machine; $before_keldo, when set, is
# what runs it. A background job of a script starts with SIGINT and SIGQUIT
# ignored, which keldo keeps: $taken starts it with every stop signal at its
# default, as a terminal's job has it.
taken=(env --default-signal=HUP,INT,QUIT,TERM)
before_keldo=()
sig_run() {  # ARCHIVE [OPTION]
  nice -n 10 "${taken[@]}" "${before_keldo[@]}" "$K" -in "../$1" -cfg rules.cfg -from A3.300 -to A3.500 -out out.tar \
    -log run.log "${@:2}" >out 2>err </dev/null 4<&- &
  pid=$!
}
sig_console() {  # ARCHIVE [LINE]: a session whose input stays open
  mkfifo in.pipe
  nice -n 10 "${taken[@]}" "$K" -dbg -in "../$1" -log run.log -out out.tar <in.pipe >out 2>err 4<&- &
  pid=$!
  exec 3>in.pipe
  [ -z "${2:-}" ] || echo "$2" >&3
}
# The program's static construction: keldo itself raises the signal ($signal),
# through the preloaded library, at the first exit registration of its own
# static objects, before main; the case sends nothing ($raised). env alone
# starts with the library, not nice.
in_static_construction() {
  before_keldo=(env "SIGNAL_IN_STATIC_INIT=$(kill -l "$signal")" "LD_PRELOAD=$PRELOAD")
  sig_run signals.tar
  raised=1
}
at_start_up() { sig_run signals.tar; sig_until named "prozone_*"; }
at_work_directories() { sig_run signals.tar; sig_until named "from_*"; }
at_unpacking() { sig_run signals.tar; sig_until named "from_*/padding"; }
at_steps() { sig_run signals.tar -trc; sig_until logged trc.log "Current Migration Step*"; }
at_packing() { sig_run packing.tar; sig_until named ".tar_*"; }
after_the_rename() { sig_run signals.tar; sig_until named out.tar; }
in_the_console() { sig_console sample.tar && sig_until logged out "*>"; }
# The export writes its file under a temporary name until it is whole.
exporting() {
  local f
  for f in .tmp_*; do [ -s "$f" ] && return 0; done
  return 1
}
in_an_export() { sig_console export.tar "dm db2sql all.sql dm" && sig_until exporting; }

# One footer, naming the run's status.
one_footer() {
  local footers
  footers=$(grep -cE '^The tool is exiting with status [0-9]+$|^The output tar file created with name ' run.log 2>/dev/null)
  [ "$footers" = 1 ] || note "${footers:-no} footers in the log"
  grep -qx "The tool is exiting with status $status" run.log 2>/dev/null ||
    note "status $status, the footer says: $(grep -h 'exiting with status' run.log 2>/dev/null)"
}
# After the end: the status the one footer names, nothing of the run's own
# left, and the archive absent (or, once in place, whole).
want_one_end() {  # STATUS
  want_status "$1"
  one_footer
  no_scratch
  if [ "$1" = 0 ]; then
    tar -tf out.tar >/dev/null 2>&1 || note "out.tar is not whole"
  else
    want_no_file out.tar
  fi
}

signal_row() {  # INDEX SIGNAL MOMENT STATUS
  title="SIG$2 ${3//_/ }"
  case_failed=0
  signal=$2
  raised=0
  mkdir "$work/sig$1" && cd "$work/sig$1" && cp "$CFG" rules.cfg
  if "$3"; then
    [ "$raised" = 1 ] || kill -"$2" "$pid" 2>/dev/null
  else
    note "the run ended before the moment: $(tail -n 3 run.log 2>/dev/null)"
    kill -KILL "$pid" 2>/dev/null
  fi
  wait "$pid"
  status=$?
  exec 3>&-
  want_one_end "$4"
  if [ "$4" = 3 ]; then
    want_err "Stray Handler $(kill -l "$2")"
    want_log run.log "STRAY SIGNAL"
  fi
  want_no_file all.sql
  [ "$case_failed" = 0 ] && echo "ok   $title"
  exit $fail
}

# Each signal at each moment: the rows of one signal side by side.
index=0
for sig in INT TERM HUP QUIT; do
  pids=()
  for row in "in_static_construction 3" "at_start_up 3" "at_work_directories 3" "at_unpacking 3" "at_steps 3" \
    "at_packing 3" "after_the_rename 0" "in_the_console 3" "in_an_export 3"; do
    index=$((index + 1))
    (signal_row "$index" "$sig" $row) &
    pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p" || fail=1; done
done

# The moments keldo reaches by its own calls: the preloaded library has it
# raise SIGNAL right after the NTH call of kind AT (open, fsync, write,
# rename) on a name whose last component matches NAME (patterns separated by
# '|'), counting only once a call AFTER ("KIND:NAME") was made, or fail that
# call with an error (SIGNAL an error's name, such as ENOSPC), and says so on
# standard error; no tracer, no clock. raise_at sets $raising, the
# environment that does it.
raise_at() {  # SIGNAL AT NAME [NTH [AFTER]]
  raising=("LD_PRELOAD=$RAISER" "KELDO_RAISE=$1" "KELDO_RAISE_AT=$2" "KELDO_RAISE_NAME=$3" "KELDO_RAISE_NTH=${4:-1}"
    "KELDO_RAISE_AFTER=${5:-}")
}

# A stop signal ignored when keldo started stays ignored: whoever started it
# so wants the run to go on. The signal comes as a table file of the input is
# unpacked; the run ends 0 with its archive. The row's way alone leaves the
# signal ignored, whatever started the test: timeout, which catches the stop
# signals and so hands them on at their default, starts the way's shell. A
# row: the signal | the way | how it starts the command ("$@") it is given.
while IFS='|' read -r sig way launch; do
  start_case "SIG$sig ignored by $way stays ignored"
  raise_at "$sig" open MegacoExtTbl
  timeout -s KILL 60 bash -c "$launch" launch env "${raising[@]}" "$K" -in ../sample.tar -cfg rules.cfg \
    -from A3.300 -to A3.500 -out out.tar -log run.log >out 2>err </dev/null
  status=$?
  want_status 0
  want_err "raise_at_call: SIG$sig at open 1 of MegacoExtTbl"
  one_footer
  tar -tf out.tar 2>/dev/null | grep -q dm/ || note "out.tar is not the new archive"
  no_scratch
  done_case
done <<'ROWS'
HUP|nohup|nohup "$@"
INT|a shell's trap ''|trap '' INT && exec "$@"
QUIT|a script's background job|"$@" & wait $!
TERM|env --ignore-signal|env --ignore-signal=TERM "$@"
ROWS

# A stop as the third CDE profile is opened ends the run at once, before the
# step's deletions: the CDE archive and the key file it names stay (the
# profiles written before the stop may stay too). A stop as the output
# archive's temporary is flushed, before it takes its name, ends the run
# with 3 too and leaves the old file at -out with its bytes. A row: the
# signal | at | the name | which call | the moment | the files that keep their
# bytes | a line of the log.
while IFS='|' read -r sig at name nth moment kept line; do
  start_case "SIG$sig $moment"
  cde_config
  for profile in CDMG0001.txt CDT10001.txt CDT20001.txt CDPF0001.txt key1; do echo "$profile" >"stage/$profile"; done
  cde_archive CDEA0001.tar CDMG0001.txt CDT10001.txt CDT20001.txt CDPF0001.txt key1
  echo old >cde/key1
  echo "the old archive" >out.tar
  for file in $kept; do keep "$file"; done
  raise_at "$sig" "$at" "$name" "$nth"
  timeout -s KILL 60 "${taken[@]}" "${raising[@]}" "$K" -in ../sample.tar -cfg rules.cfg -from A3.300 -to A3.500 \
    -out out.tar -log run.log >out 2>err </dev/null
  status=$?
  want_status 3
  want_err "raise_at_call: SIG$sig at $at $nth of $name"
  want_err "Stray Handler $(kill -l "$sig")"
  want_log run.log "STRAY SIGNAL"
  want_log run.log "$line"
  one_footer
  for file in $kept; do want_kept "$file"; done
  no_scratch
  done_case
done <<'ROWS'
TERM|open|CD*.txt|3|as the third CDE profile is opened|cde/CDEA0001.tar cde/key1 out.tar|==CDE tar file kept: cde/CDEA0001.tar
HUP|open|CD*.txt|3|as the third CDE profile is opened|cde/CDEA0001.tar cde/key1 out.tar|==CDE tar file kept: cde/CDEA0001.tar
TERM|fsync|.tar_*|1|as the output archive is flushed before it takes its name|out.tar|checking of the database is Completed
INT|fsync|.tar_*|1|as the output archive is flushed before it takes its name|out.tar|checking of the database is Completed
ROWS

# Over the file-size limit the output archive cannot be written: each padding
# file (8 MiB) and the zone file stay below the limit, the archive does not.
start_case "the output archive over the file-size limit"
(ulimit -f 12000 && exec "$K" -in ../signals.tar -cfg rules.cfg -from A3.300 -to A3.500 -out out.tar -log run.log \
  >out 2>err </dev/null)
status=$?
want_one_end 3
want_record "out.tar: File too large"
done_case

# A line lost once the output archive took its name leaves the archive in
# place, and so a file put at that name since: the run stops itself right
# after the rename, a file is put there, and the log's next line goes over
# the file-size limit then set at the log's size.
start_case "a file put at the output's name before a lost log line stays"
raise_at STOP rename out.tar
env "${raising[@]}" "$K" -in ../sample.tar -cfg rules.cfg -from A3.300 -to A3.500 -out out.tar -log run.log \
  >out 2>err </dev/null &
pid=$!
stopped() { local state=""; read -r _ _ state _ <"/proc/$pid/stat" 2>/dev/null; [ "$state" = T ]; }
if sig_until stopped && stopped; then
  echo "put since" >put && mv put out.tar && keep out.tar
  prlimit --pid "$pid" --fsize="$(stat -c %s run.log)" || note "no file-size limit set"
  kill -CONT "$pid"
else
  note "the run never stopped after the rename: $(tail -n 3 run.log)"
  kill -KILL "$pid" 2>/dev/null
fi
wait "$pid"
status=$?
want_status 3
want_err "ERROR writing log file: run.log: File too large"
want_kept out.tar
no_scratch
done_case

# A line of the log or the trace lost once the output archive took its name
# (the file's first write after the archive's rename fails, as on a full file
# system): the new archive stays at -out, the run ends with 3 and says why on
# standard error, and the log's footer, where it is written, names status 3.
# In a debug session the first line after the rename is the footer itself:
# the log then has none, and none naming the archive as made. Where the line
# lost is the trace's copy of the footer, the log's copy names status 3 all
# the same. A row: the file whose write fails | which of its writes after the
# rename | how keldo runs (the archive at out.tar, the log run.log) | the
# log's footer (- none).
while IFS='|' read -r lost nth command footer; do
  start_case "write $nth of $lost lost once the archive has its name: ${command%% *}"
  echo "the old archive" >out.tar
  raise_at ENOSPC write "$lost" "$nth" rename:out.tar
  keldo_env=("${raising[@]}")
  eval "$command"
  keldo_env=()
  want_status 3
  want_err "raise_at_call: ENOSPC at write $nth of $lost"
  want_err "ERROR writing log file: $lost: No space left on device"
  tar -tf out.tar 2>/dev/null | grep -q dm/ || note "out.tar is not the new archive"
  if [ "$footer" = - ]; then
    grep -qE '^The tool is exiting with status|^The output tar file created' run.log && note "a footer: $(tail -n 4 run.log)"
  else
    [ "$(grep -E '^The tool is exiting with status' run.log)" = "$footer" ] || note "the footer: $(tail -n 4 run.log)"
  fi
  no_scratch
  done_case
done <<'ROWS'
run.log|1|run_keldo -out out.tar -log run.log|The tool is exiting with status 3
trc.log|1|run_keldo -out out.tar -log run.log -trc|The tool is exiting with status 3
trc.log|2|run_keldo -out out.tar -log run.log -trc|The tool is exiting with status 3
run.log|1|run_console 'exit\n' -out out.tar -log run.log|-
trc.log|1|run_console 'exit\n' -out out.tar -log run.log -trc|The tool is exiting with status 3
ROWS

# An export stopped as it opens the file it writes (the temporary beside its
# name, or the name itself where it wrote in place), once the console is up
# (its first output): the session ends with 3, names the export's failure, and
# the file at the export's name keeps its bytes.
start_case "SIGINT as an export opens its file keeps the file at its name"
printf 'old bytes\n' >keep.sql && keep keep.sql
raise_at INT open 'keep.sql|.tmp_*' 1 write:out
printf 'dm db2sql keep.sql dm\nexit\n' |
  timeout -s KILL 60 "${taken[@]}" "${raising[@]}" "$K" -dbg -in ../sample.tar -log run.log >out 2>err
status=$?
want_status 3
want_err "raise_at_call: SIGINT at open 1 of keep.sql|.tmp_*"
want_out "Unable to write the file :keep.sql: Interrupted system call"
want_kept keep.sql
no_scratch
done_case

# What the run cannot remove at its end is named in the log, and the status
# stays the run's: the run is held once its archive is in place, and its
# working directory is then closed to it (keldo without the capabilities
# that pass over the modes). The zone file stays with the work directories
# that stayed, so that the next run there removes them all.
start_case "what cannot be removed is named in the log and the next run removes it"
mkdir o
raise_at STOP rename out.tar
unprivileged=()
[ "$root" = 1 ] && unprivileged=(setpriv --bounding-set=-all --inh-caps=-all --no-new-privs)
env "${raising[@]}" "${unprivileged[@]}" "$K" -in ../sample.tar -cfg rules.cfg -from A3.300 -to A3.500 \
  -out o/out.tar -log o/run.log >out 2>err </dev/null &
pid=$!
if sig_until stopped && stopped; then
  chmod 555 .
  kill -CONT "$pid"
else
  note "the run never stopped after the rename: $(tail -n 3 o/run.log)"
  kill -KILL "$pid" 2>/dev/null
fi
wait "$pid"
status=$?
chmod 755 .
want_status 0
want_log o/run.log "Clean-up could not remove from_"
want_log o/run.log "Permission denied"
want_log o/run.log "Clean-up kept prozone_"
ls prozone_* >/dev/null 2>&1 || note "the zone file went while a work directory stayed"
"$K" -in ../sample.tar -cfg rules.cfg -from A3.300 -to A3.500 -out o/next.tar -log o/next.log >/dev/null 2>&1 ||
  note "the next run failed: $(tail -n 3 o/next.log)"
want_log o/next.log "Clean-up removed from_"
left=$(ls -d prozone_* from_* to_* 2>/dev/null)
[ -z "$left" ] || note "the next run left $left"
rm -rf prozone_* from_* to_*
done_case

# db2xml over an older export that keldo may not remove whole (keldo without
# the capabilities that pass over modes and owners): the old tree is judged
# before it is exchanged, and stays at "xml" byte for byte, the new one gone;
# the console and the log name the directory (or the name in a sticky
# directory) that keeps it. A read-only directory that holds nothing keeps
# nothing: it goes with the old tree. The old export holds a file "old" the
# new one lacks. A row: title | what is set up in the old export | the
# message, or "" where the new export takes the name.
db2xml_session() {  # [RUNNER...]
  printf 'dm\ndb2xml\nexit\nexit\n' |
    timeout -s KILL "$run_limit" "$@" "$K" -dbg -in ../sample.tar -log run.log >out 2>err
  status=$?
}
start_case "db2xml: an older export"
db2xml_session
[ -f xml/database.xml ] && cp -a xml "$work/old_xml" || note "no export to start from: $(tail -c 300 out)"
done_case
no_caps=()
[ "$root" = 1 ] && no_caps=(setpriv --inh-caps=-dac_override,-dac_read_search,-fowner
  --bounding-set=-dac_override,-dac_read_search,-fowner)
while IFS='|' read -r title setup said; do
  start_case "db2xml over $title"
  cp -a "$work/old_xml" xml && echo old >xml/old || note "no older export"
  if ! eval "$setup"; then
    [ "$skipped" = 1 ] || note "the set-up failed"
    continue
  fi
  cp -a xml ../before
  db2xml_session "${no_caps[@]}"
  want_status 0
  if [ -n "$said" ]; then
    want_out "$said"
    want_log run.log "$said"
    diff -r xml ../before >/dev/null || note "xml is not the old export"
  else
    want_out "xml database generated"
    [ -f xml/database.xml ] && [ ! -e xml/old ] && [ ! -e xml/locked ] || note "xml is not the new export: $(ls -A xml)"
  fi
  chmod -R u+rwx xml ../before && rm -rf ../before
  no_scratch
  done_case
done <<'ROWS'
a read-only xml|chmod 555 xml|Unable to replace the directory :xml: Permission denied
a read-only directory in xml|mkdir xml/locked && echo f >xml/locked/f && chmod 555 xml/locked|Unable to replace the directory :xml/locked: Permission denied
another user's file in xml's sticky directory|needs owners && mkdir -m 1777 xml/locked && echo f >xml/locked/f && chown 1234 xml/locked/f && chown 65534 xml/locked|Unable to replace the directory :xml/locked/f: Operation not permitted
an empty read-only directory in xml|mkdir -m 555 xml/locked|
ROWS

# What of the old tree stays once the new export took the name (its removal
# refused by the host for a reason no judgement before sees, and refused again
# when tried again at once) is named on the console and in the log, and the
# session's end tries again: where that removes it, nothing stays; where it
# stays too, the end names it and keeps the zone file, by which the next
# session in the directory removes it. A removal refused once only is tried
# again at once and names nothing. A row: which removals of the old file
# fail | whether it stays for the next (or "once": nothing named, nothing left).
while IFS='|' read -r nth stays; do
  start_case "db2xml: the old tree's removal refused (call $nth)"
  cp -a "$work/old_xml" xml && echo old >xml/old
  raise_at EIO unlink old "$nth"
  db2xml_session env "${raising[@]}"
  want_status 0
  want_out "xml database generated"
  [ -e xml/old ] && note "xml is not the new export"
  if [ "$stays" = once ]; then
    ! file_holds out "Unable to remove" && ! file_holds run.log "Unable to remove" ||
      note "a removal refused once is named"
  else
    want_out "/old: Input/output error"
    want_log run.log "Unable to remove the old tree :.tree_"
  fi
  if [ "$stays" = yes ]; then
    want_log run.log "Clean-up could not remove .tree_"
    want_log run.log "Clean-up kept prozone_"
    [ -n "$(ls -Ad .tree_* prozone_* 2>/dev/null)" ] || note "the end kept neither the old tree nor its zone file"
    printf 'exit\n' | timeout -s KILL "$run_limit" "$K" -dbg -in ../sample.tar -log next.log >out 2>err
    want_log next.log "Clean-up removed .tree_"
  else
    ! grep -q "Clean-up could not remove" run.log || note "the end left: $(grep "Clean-up" run.log)"
  fi
  no_scratch
  done_case
done <<'ROWS'
1|once
1-2|no
1+|yes
ROWS

# table2xml over an older pair, the session killed (SIGKILL) right after a
# call of its own: as the records are flushed before their exchange, right
# after it (between the two names) and right after the layout's. The pair's
# temporaries ".pair_<key>_*", one in the working directory and one in
# "data", hold the new bytes or the old files; the next session or run in the
# directory removes both, naming them in its log, an old file among them (no
# failed commit kept it), and the files at the two names stay as the kill
# left them. A row: the call | the layout file, then the data file standing,
# "old" or "new" | the next run, a session or a migration.
pair_file() {  # FILE OLD: old, new or what the file holds
  if file_holds "$1" "$2"; then echo old
  elif file_holds "$1" "<table>"; then echo new
  else echo "[$(head -c 100 "$1" 2>/dev/null)]"; fi
}
want_pair() {  # WHEN LAYOUT RECORDS
  local standing
  standing="$(pair_file MGSL_Table "old layout") $(pair_file data/MGSL_Table "old records")"
  [ "$standing" = "$2 $3" ] || note "$1: the layout file and the data file are $standing, not $2 $3"
}
while IFS='|' read -r at name nth layout records next; do
  start_case "table2xml killed at $at $nth of $name, then a $next"
  mkdir data && printf 'old layout\n' >MGSL_Table && printf 'old records\n' >data/MGSL_Table
  raise_at KILL "$at" "$name" "$nth"
  # The shell's own word of the killed job is none of the case's.
  { printf 'dm table2xml MGSL_Table\nexit\n' |
    timeout -s KILL "$run_limit" env "${raising[@]}" "$K" -dbg -in ../sample.tar -log run.log >out 2>err; } 2>/dev/null
  status=$?
  want_status 137
  want_err "raise_at_call: SIGKILL at $at $nth of $name"
  want_pair killed "$layout" "$records"
  for dir in . data; do
    [ "$(compgen -G "$dir/.pair_*" | wc -l)" = 1 ] || note "the pair's temporaries in $dir: $(ls -A "$dir")"
  done
  if [ "$next" = session ]; then
    run_console 'exit\n' -log next.log
  else
    run_keldo -out next.tar -log next.log
  fi
  want_status 0
  want_pair "after the $next" "$layout" "$records"
  want_log next.log "Clean-up removed data/.pair_"
  want_log next.log "Clean-up removed .pair_"
  no_scratch
  left=$(cd data && work_names .tree_*)
  [ -z "$left" ] || note "left in data: $left"
  done_case
done <<'ROWS'
fsync|.pair_*|1|old|old|session
rename|MGSL_Table|1|old|new|session
rename|MGSL_Table|1|old|new|migration
rename|MGSL_Table|2|new|new|session
ROWS

# A container whose "dm" came without its owner's read bit cannot be read by
# a run without the capabilities that pass over the modes: the run fails
# (status 3), and its clean-up gives the directory it made from the archive
# its owner's bits back before it empties it: nothing of the run stays.
start_case "a folder the archive brought without its read bit goes with the clean-up"
mkdir -p stage && tar -xf ../sample.tar -C stage && chmod 0311 stage/dm && (cd stage && tar -cf ../closed.tar ./*) &&
  chmod 0755 stage/dm && rm -rf stage
unprivileged=()
[ "$root" = 1 ] && unprivileged=(setpriv --bounding-set=-all --inh-caps=-all --no-new-privs)
"${unprivileged[@]}" "$K" -in closed.tar -cfg rules.cfg -from A3.300 -to A3.500 -out o.tar -log run.log \
  >out 2>err </dev/null
status=$?
want_status 3
want_log run.log "Permission denied"
! grep -q "Clean-up could not remove" run.log || note "the clean-up left: $(grep "Clean-up" run.log)"
done_case

# A run killed while it rewrote the configuration left the rewrite's temporary
# beside it: the next run takes a dead run's, never a live run's. Nor one
# renamed since its last write: the old file a failed commit step kept there.
# (A dead run's names go while its zone file stands in the working directory.)
start_case "the temporaries beside -cfg of a killed and of a live run"
run_keys
echo z >"prozone_$dead"
mkdir cfg && cp "$CFG" cfg/rules.cfg && for k in "$dead" "$live"; do echo t >"cfg/.tmp_${k}_abc123"; done
echo old >cfg/old && touch -d 2001-01-01 cfg/old && mv cfg/old "cfg/.tmp_${dead}_kept12"
"$K" -in ../sample.tar -cfg cfg/rules.cfg -from A3.300 -to A3.500 -log run.log >out 2>err </dev/null
status=$?
want_status 0
want_no_file "cfg/.tmp_${dead}_abc123"
want_file "cfg/.tmp_${live}_abc123"
want_file "cfg/.tmp_${dead}_kept12"
kill "$sleeper" 2>/dev/null
wait "$sleeper" 2>/dev/null
done_case

# Through a link, those temporaries lie beside the file it names: the output
# archive's and the configuration's of a dead run go there too.
start_case "the temporaries beside the files that -out and -cfg links name"
run_keys
echo z >"prozone_$dead"
mkdir real && mv rules.cfg real/ && ln -s real/rules.cfg rules.cfg && echo old >real/a.tar && ln -s real/a.tar out.tar
for k in "$dead" "$live"; do echo t >"real/.tar_${k}_abc123" && echo t >"real/.tmp_${k}_abc123"; done
run_keldo -out out.tar -log run.log
want_status 0
want_no_file "real/.tar_${dead}_abc123"
want_no_file "real/.tmp_${dead}_abc123"
want_file "real/.tar_${live}_abc123"
want_file "real/.tmp_${live}_abc123"
kill "$sleeper" 2>/dev/null
wait "$sleeper" 2>/dev/null
done_case

exit $fail
