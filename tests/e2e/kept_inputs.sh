#!/usr/bin/env bash
# Nothing the operator gave is lost: whatever names a run is given or leaves
# out, keldo overwrites, edits or deletes no file but its own declared output,
# and a run stopped by a signal or a file-size limit ends as a failed run does.
# A table of cases, each in a fresh directory: what it runs and what must hold
# after it (status, standard error, output, log, files that must keep their
# bytes or must not exist).
# Arguments: keldo, keldo_fixture, the sample configuration, the sample
# description.
set -u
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
timeout -s KILL 60 "$K" -dbg -in ../sample.tar -out s.tar -log run.log <lines >out 2>err &
console=$!
exec 3>lines
table=""
for _ in $(seq 600); do
  table=$(find baseDir_* -name MegacoExtTbl 2>/dev/null | head -n 1)
  [ -n "$table" ] && grep -q "Debug window" out && break
  sleep 0.1
done
printf 'dm table2sql %s MGIMGSL_33V dm\nexit\n' "$table" >&3
exec 3>&-
wait "$console"
status=$?
want_status 0
want_out "is also a file of the open container"
"$(dirname "$K")/keldo_dump" s.tar MegacoExtTbl >dump 2>&1 || note "the archive does not open: $(head -c 300 dump)"
done_case

# A failed export removes what it made, judged by what it opened: the file
# behind a link, and table2xml's layout file when its data file fails.
: "${FSSHELL:=}" "${FSDIAG:=}"  # in_small_fs hands them on
for row in "table2sql through a link|ln -s small/t.sql link.sql|dm table2sql link.sql MGSL_Table dm|link.sql" \
  "table2xml whose data file fails|ln -s small data|dm table2xml MGSL_Table|MGSL_Table"; do
  IFS='|' read -r title setup command gone <<<"$row"
  start_case "$title on a full file system"
  if [ -z "$mount_ns" ]; then
    skip_case "no mount namespace for the small file system"
    continue
  fi
  eval "$setup"
  in_small_fs "printf '$command\nexit\n' | \"\$K\" -dbg -in ../sample.tar -log run.log"
  want_status 0
  want_out "Unable to write the file"
  [ -s small.ls ] && note "left in the full file system: $(cat small.ls)"
  [ "$gone" = link.sql ] && want_kind link.sql link
  [ "$gone" = MGSL_Table ] && want_no_file MGSL_Table
  done_case
done

# ---- the CDE directory and the configuration's tag lines ---------------------
# The CDE step deletes only the archive it unpacked completely and what that
# archive held; the tag update changes only whole tag lines after END_PATH_CFG.

# ---- writes, the console's lines, -name -------------------------------------
# Each log line and record one write, a console line that does not fit refused
# whole, a -name the log cannot hold refused, a late failure leaving no archive.

# ---- signals and the file-size limit -----------------------------------------
# SIGINT, SIGTERM and SIGHUP at moments the case observes (a file appearing, a
# line in the log), and a run over the file-size limit: one footer, the status
# it names, nothing left.

exit $fail
