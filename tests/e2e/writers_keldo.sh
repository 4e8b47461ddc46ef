#!/usr/bin/env bash
# Every name keldo writes, replaces, empties or deletes, against every kind of
# thing that may stand at it: a table of writers by a table of kinds. Each row
# runs in a fresh directory beside "other" (a file and a directory outside the
# case, which no row may change unless the operator named them through a
# link) and says what the writer must do there: make or replace its file,
# write through an operator's link, delete its own, or refuse with its status
# and text and leave what stood. After every row, every file that stood
# before the run (the case's, and the outside ones) keeps its kind and bytes,
# but what the row names as written. The writers' ids are those of the one
# list of writers (writers.list), which the unit test writers_list holds to
# this table.
# Arguments: keldo, keldo_fixture, the sample configuration, the sample
# description, the library that has a program stop itself or fail a call at a
# known call (raise_at_call).
set -u
RAISER=$(realpath "$5")
. "$(dirname "$0")/sample_case_lib.sh"
FSSHELL="" FSDIAG=""
. "$(dirname "$0")/files_case_lib.sh"

# The sample whose "config" asks for the database's error log.
{ mkdir c && tar --warning=no-alone-zero-block -xf sample.tar -C c &&
  find c -name config -exec sed -i 's/errlog=false/errlog=true/' {} + && tar -cf errlog.tar -C c . && rm -rf c; } ||
  { echo "FAIL making the error log's archive"; exit 1; }

# ---- the kinds ----------------------------------------------------------------
# Each makes the kind at NAME. $session is a file of the session (the input
# archive), $future a name of the session that does not exist when the run
# starts, $fill how the writer's own regular file is made. A kind may spell
# the name otherwise ($given: below a link to a directory elsewhere, with a
# final '/'), or change it while the run goes ($swap_to: the run stops itself
# at the writer's known call, $stop, and the name becomes a link to that
# file before it goes on).
make_kind() {  # KIND NAME
  case $1 in
    nothing) ;;
    regular) $fill "$2" ;;
    readonly) $fill "$2" && chmod 444 "$2" ;;
    hardlink) ln "$session" "$2" ;;
    otherlink) $fill ../other/f && ln ../other/f "$2" ;;
    future) ln -s "$future" "$2" ;;
    elsewhere) $fill ../other/f && ln ../other/f ../other/f2 && ln -s "$PWD/../other/f" "$2" ;;
    dangling) ln -s nowhere "$2" ;;
    linkdir) ln -s "$PWD/../other/d" "$2" ;;
    parentlink) $fill "../other/d/$2" && ln -s "$PWD/../other/d" via && given=via/$2 ;;
    swapped) $fill "$2" && swap_to=$session ;;
    slash) given=$2/ ;;
    dir) mkdir "$2" && echo inner >"$2/inner" && $fill ../other/f && ln -s "$PWD/../other/f" "$2/in" &&
      ln -s "$PWD/../other/d" "$2/data" ;;
    fifo) mkfifo "$2" ;;
    device) needs device "$2" 1 3 ;;
  esac
}
old_bytes() { printf 'old bytes\n' >"$1"; }
config_bytes() { cp rules.cfg "$1"; }
# An archive of profiles for the CDE step, with a key file.
cde_bytes() {  # ARCHIVE
  local to
  to=$(realpath -m "$1")
  mkdir stage && echo "archive's profile" >stage/CDMG0001.txt && echo "archive's key" >stage/key1 &&
    (cd stage && tar -cf "$to" CDMG0001.txt key1) && rm -r stage
}

# Every entry below the case and the outside directory, with its kind, mode
# and link, and every regular file's bytes, one a line: what a row may not
# change.
snapshot() {
  (cd .. && exec find case other -mindepth 1 -printf '%p %y %m %l\n' -type f -exec cksum {} +)
}
# Entries of the snapshot before that changed or went (a file's checksum and
# size left out), but those allowed.
changed() {  # ALLOWED (a pattern of paths relative to the work directory)
  snapshot >after.snap
  allowed=$1 awk 'FILENAME == ARGV[1] { after[$0]; next }
    !($0 in after) { sub(/^[0-9]+ [0-9]+ /, "")
      if ($0 !~ "^(" ENVIRON["allowed"] ")( |/|$)" && $0 !~ /^case\/(run\.log|out|err|[^ ]*\.snap)( |$)/) print }' \
    after.snap before.snap
}

# The run stopped itself ($stop): NAME becomes a link to TO and the run goes
# on; "../swapped" says it happened. Gives up once the run ended ("../ran").
swap_when_stopped() {  # NAME TO
  local pid
  pid=$(stopped_pid test ! -e ../ran) || return
  rm -f "$1" && ln -s "$2" "$1" && : >../swapped
  kill -CONT "$pid"
}

# ---- the writers -----------------------------------------------------------------
# A writer sets NAME (relative to the case), session, future and fill, and
# runs with write WRITER; $product NAME tells whether what NAME holds is the
# writer's file. $stop is where it stops itself for a name changed while it
# runs, once it resolved the name and before it writes there: the call, the
# names (@NAME the writer's) and the call that must come first. A run stops
# as it unpacks its input (the open of its first table file), the
# configuration's rewrite as the log is opened (its temporary, or the log
# itself where it is opened in place), an export as it opens its file (the
# same) once the console is up. A writer whose run ends with another status
# once its file is in place sets made_status; also, what else it may change.
is_archive() { tar -tf "$1" 2>/dev/null | grep -q 'dm/'; }
is_log() { file_holds "$1" "Database migration and Consistency tool log file"; }
is_cfg() { file_has_line "$1" "LOOPBACK 5"; }
is_sql() { file_holds "$1" "COMMIT;"; }
is_dml() { file_holds "$1" "dm_create_table"; }
is_xml() { file_holds "$1" "<definition>"; }
is_xml_dir() { is_xml "$1/MGSL_Table" && file_holds "$1/data/MGSL_Table" "<record>"; }
is_profile() { file_has_line "$1" "archive's profile"; }
is_errlog() { file_holds "$1" "Data management"; }
is_dmtrace() { file_holds "$1" "Network time :"; }
is_overflow() { file_holds "$1" "OverFlow @ :"; }

setup_writer() {  # WRITER
  session=in.tar future=o.tar fill=old_bytes stop="open MegacoExtTbl" made_status=0 also=""
  cp "$work/sample.tar" in.tar
  case $1 in
    out | dbg_out) NAME=o.tar future=run.log product=is_archive ;;
    out_default) NAME=dmMigrated.tar future=run.log product=is_archive ;;
    dbg_default) NAME=dmModified.tar future=run.log product=is_archive ;;
    # The log's first write after the archive took its name fails.
    out_lost)
      NAME=o.tar future=run.log product=is_archive made_status=3
      keldo_env=("LD_PRELOAD=$RAISER" KELDO_RAISE=ENOSPC KELDO_RAISE_AT=write KELDO_RAISE_NAME=run.log
        "KELDO_RAISE_AFTER=rename:o.tar|f") ;;
    log) NAME=x.log product=is_log ;;
    log_default) NAME=logfile.log product=is_log ;;
    trace) NAME=trc.log product=is_log ;;
    cfg) NAME=site.cfg fill=config_bytes product=is_cfg stop="open run.log|.tmp_*" ;;
    table2sql) NAME=t.sql future=dmModified.tar product=is_sql stop="open @NAME|.tmp_* write:out" ;;
    table2dml) NAME=t.dml future=dmModified.tar product=is_dml stop="open @NAME|.tmp_* write:out" ;;
    db2sql) NAME=d.sql future=dmModified.tar product=is_sql stop="open @NAME|.tmp_* write:out" ;;
    table2xml) NAME=MGSL_Table future=dmModified.tar product=is_xml stop="open @NAME|.pair_* write:out" && mkdir data ;;
    db2xml) NAME=xml future=dmModified.tar product=is_xml_dir ;;
    errlog) NAME=dmErrorLog future=dmModified.tar product=is_errlog && cp "$work/errlog.tar" in.tar ;;
    dmtrace) NAME=dmTraceLog.txt future=dmModified.tar product=is_dmtrace && cp "$work/errlog.tar" in.tar ;;
    troverflow) NAME=dmTrOverflow future=dmModified.tar product=is_overflow && cp "$work/errlog.tar" in.tar ;;
    cde) NAME=cde/CDMG0001.txt future=../o.tar product=is_profile also="case/cde/CDEA0001.tar" && cde_setup "$1" ;;
    cde_archive) NAME=cde/CDEA0001.tar future=../o.tar fill=cde_bytes also="case/cde/CDMG0001.txt" && cde_setup "$1" ;;
    cde_key)
      NAME=cde/key1 future=../o.tar also="case/cde/CDEA0001.tar|case/cde/CDMG0001.txt" && cde_setup "$1" ;;
  esac
  given=$NAME swap_to=""
}
# The configuration names the directory "cde", which holds the archive (but
# where the archive is the row's kind).
cde_setup() {
  printf 'CDE_FILE_PATH cde\n' >>rules.cfg
  mkdir cde && { [ "$1" = cde_archive ] || cde_bytes cde/CDEA0001.tar; }
}
# The trace and the error log on, the trace in a file of 1 kB, which the
# selects' record lines overflow.
select_line='dm_select_table (TableName=MGIMGSL_33V);\n'
diagnostics="dm trf 1\ndm try 15\ndm trt *\ndm\n$select_line$select_line$select_line$select_line${select_line}exit\n"
console() { run_console "$1exit\n" -in in.tar -log run.log "${@:2}"; }
write() {  # WRITER
  case $1 in
    out | out_lost) run_keldo -in in.tar -out "$given" -log run.log ;;
    dbg_out) console "" -out "$given" ;;
    out_default) run_keldo -in in.tar -log run.log ;;
    dbg_default) console "" ;;
    log) run_keldo -in in.tar -out o.tar -log "$given" ;;
    log_default) run_keldo -in in.tar -out o.tar ;;
    trace) run_keldo -in in.tar -out o.tar -log run.log -trc ;;
    cfg) run_keldo -in in.tar -cfg "$given" -loopback 5 -out o.tar -log run.log ;;
    table2sql) console "dm table2sql $given MGSL_Table dm\n" ;;
    table2dml) console "dm table2dml $given MGSL_Table\n" ;;
    db2sql) console "dm db2sql $given dm\n" ;;
    table2xml) console "dm table2xml MGSL_Table\n" ;;
    db2xml) console "dm db2xml\n" ;;
    errlog | dmtrace | troverflow) console "$diagnostics" ;;
    cde | cde_archive | cde_key) run_keldo -in in.tar -out o.tar -log run.log ;;
  esac
}
# The writer, stopped at $stop when the name is to change while it runs.
write_swapped() {  # WRITER
  if [ -z "$swap_to" ]; then
    write "$1"
    return
  fi
  read -r at pattern after <<<"${stop//@NAME/$NAME}"
  keldo_env=("LD_PRELOAD=$RAISER" KELDO_RAISE=STOP "KELDO_RAISE_AT=$at" "KELDO_RAISE_NAME=$pattern"
    "KELDO_RAISE_AFTER=$after")
  swap_when_stopped "$NAME" "$swap_to" &
  local swapper=$!
  write "$1"
  : >../ran
  wait "$swapper"
  [ -e ../swapped ] || note "the run never stopped at $stop: $(head -c 300 err)"
}

# ---- what each writer does with each kind -------------------------------------
# A row: writer | kind | outcome | text (writers that do alike share a row,
# their ids separated by ','). The outcomes:
#   made     status 0 (the console's and the CDE step's status is always 0;
#            made_status where the writer sets it), the writer's file at NAME
#   through  the same, NAME still the operator's link, the writer's file
#            where it leads (other/f), its other name (other/f2) as it was
#   beyond   the same, the writer's file below the linked directory
#            (other/d/NAME)
#   device   status 0, the device written as it is and still there
#   replaced status 0, a directory at NAME again, written whole, nothing of
#            the old tree in it (its links removed themselves, never followed)
#   deleted  status 0, NAME gone (a link removed itself)
#   stays    status 0, NAME as it stood, what else the writer writes written
#   N        refused with status N (0 for the console and the CDE step, which
#            go on; 10 at the start, before any work, the log's included);
#            NAME as it stood (or as it was changed to)
# text: a line the refusal or the run shows (standard error, output or log;
# @NAME stands for the writer's NAME).
# One row in a directory of its own, beside an outside directory of its own:
# rows run side by side. Exits with the row's failure.
run_writer() {  # INDEX WRITER KIND OUTCOME TEXT
  local writer=$2 kind=$3 outcome=$4 text=$5
  title="$writer x $kind"
  # run_keldo and run_console name ../sample.tar before the row's own -in.
  mkdir "$work/row$1" "$work/row$1/case" "$work/row$1/other" "$work/row$1/other/d" && cd "$work/row$1" &&
    ln -s ../sample.tar sample.tar && cd case ||
    exit 1
  cp "$CFG" rules.cfg && echo outside >../other/d/g
  setup_writer "$writer"
  text=${text//@NAME/$NAME}
  make_kind "$kind" "$NAME" || exit 77
  snapshot >before.snap
  write_swapped "$writer"
  allowed="case/$NAME"
  case $outcome in
    made)
      want_status "$made_status"
      [ -n "$also" ] && allowed="$allowed|$also"
      $product "$NAME" || note "$NAME does not hold the writer's file" ;;
    through)
      want_status "$made_status"
      want_kind "$NAME" link
      allowed="other/f"
      $product ../other/f || note "other/f does not hold the writer's file" ;;
    beyond)
      want_status "$made_status"
      want_kind via link
      allowed="other/d/$NAME"
      $product "../other/d/$NAME" || note "other/d/$NAME does not hold the writer's file" ;;
    device)
      want_status 0
      want_kind "$NAME" char ;;
    replaced)
      want_status 0
      want_kind "$NAME" dir
      want_no_file "$NAME/inner"
      want_kind "$NAME/in" missing
      want_kind "$NAME/data" dir
      $product "$NAME" || note "$NAME not written" ;;
    deleted)
      want_status 0
      [ -n "$also" ] && allowed="$allowed|$also"
      want_kind "$NAME" missing ;;
    stays)
      want_status 0
      allowed=${also:-^$} ;;
    *)
      want_status "$outcome"
      # Refused at the start: before any work, the log's included.
      [ "$outcome" = 10 ] && want_no_file run.log
      # A name changed while the run went stays as it was changed to.
      [ -n "$swap_to" ] && want_kind "$NAME" link
      [ -n "$swap_to" ] || allowed="^$" ;;
  esac
  if [ -n "$text" ]; then
    file_holds err "$text" || file_holds out "$text" || file_holds run.log "$text" ||
      note "no [$text]: $(head -c 300 err) $(tail -c 300 out)"
  fi
  left=$(changed "$allowed")
  [ -z "$left" ] || note "changed: $left"
  no_scratch
  [ "$case_failed" = 0 ] && echo "ok   $title"
  exit "$fail"
}

# A row: each of its writers in turn, in a directory of its own (the row's
# index and the writer's); the row fails where one of them does, and is
# skipped where one is and none fails.
run_row() {  # INDEX ROW
  local writers kind outcome text writer worst=0 rc
  IFS='|' read -r writers kind outcome text <<<"$2"
  for writer in ${writers//,/ }; do
    (run_writer "$1.$writer" "$writer" "$kind" "$outcome" "$text")
    rc=$?
    case $rc in
      0) ;;
      77) [ "$worst" = 0 ] && worst=77 ;;
      *) worst=1 ;;
    esac
  done
  exit "$worst"
}
run_rows run_row <<'ROWS'
# The output archive, named, in a migration and in a debug session: replaced
# where it may be, followed through an operator's link (also one of a
# directory above it); a name changed while the run goes is replaced as it
# stands, never followed; anything else refused at the start with status 10,
# whether or not the log is to lose a line after the commit (out_lost).
out,dbg_out|nothing|made|
out,dbg_out|regular|made|
out,dbg_out,out_lost|readonly|10| [ERROR] -out : Invalid file permission for -out.
out,dbg_out,out_lost|hardlink|10| [ERROR] Input database have same name as output database
out,dbg_out|otherlink|made|
out,dbg_out,out_lost|future|10| [ERROR] o.tar : not a regular file for -out.
out,dbg_out|elsewhere|through|
out,dbg_out,out_lost|dangling|10| [ERROR] o.tar : not a regular file for -out.
out,dbg_out,out_lost|linkdir|10| [ERROR] o.tar : not a regular file for -out.
out,dbg_out|parentlink|beyond|
out,dbg_out|swapped|made|
out,dbg_out|slash|10| [ERROR] o.tar/ : not a regular file for -out.
out,dbg_out,out_lost|dir|10| [ERROR] o.tar : not a regular file for -out.
out,dbg_out,out_lost|fifo|10| [ERROR] o.tar : not a regular file for -out.
out,dbg_out,out_lost|device|10| [ERROR] o.tar : not a regular file for -out.
# Its default name in a migration and in a debug session: checked at the
# start as the named one is, not once the work is done.
out_default,dbg_default|nothing|made|
out_default,dbg_default|regular|made|
out_default,dbg_default|readonly|10| [ERROR] @NAME : Invalid file permission.
out_default,dbg_default|hardlink|10| [ERROR] @NAME : is also the input database
out_default,dbg_default|otherlink|made|
out_default,dbg_default|future|10| [ERROR] @NAME : is also the logfile
out_default,dbg_default|elsewhere|through|
out_default,dbg_default|dangling|10| [ERROR] @NAME : not a regular file.
out_default,dbg_default|linkdir|10| [ERROR] @NAME : not a regular file.
out_default,dbg_default|swapped|made|
out_default,dbg_default|dir|10| [ERROR] @NAME : not a regular file.
out_default,dbg_default|fifo|10| [ERROR] @NAME : not a regular file.
out_default,dbg_default|device|10| [ERROR] @NAME : not a regular file.
# A log line lost once the archive is in place: the archive stays, the run
# ends with 3 and says why.
out_lost|nothing|made|ERROR writing log file: run.log: No space left on device
out_lost|regular|made|ERROR writing log file: run.log: No space left on device
out_lost|otherlink|made|ERROR writing log file: run.log: No space left on device
out_lost|elsewhere|through|ERROR writing log file: run.log: No space left on device
out_lost|parentlink|beyond|ERROR writing log file: run.log: No space left on device
# The log: a new file at its name (another name of the file that stood there
# keeps its bytes), the file of an operator's link included; a character
# device is written as it is; one that cannot be opened is refused in the
# node's own words. A name changed once the log is open is left as it was
# changed to.
log|nothing|made|
log|regular|made|
log|readonly|10| [ERROR] -log : Invalid file permission for -log.
log|hardlink|10| [ERROR] Input database have same name as logfile
log|otherlink|made|
log|future|10| [ERROR] Output database have same name as logfile
log|elsewhere|through|
log|dangling|10|ERROR opening log file: x.log. Check the file permissions. Tool is exiting
log|linkdir|10|ERROR opening log file: x.log. Check the file permissions. Tool is exiting
log|parentlink|beyond|
log|swapped|0|
log|slash|10|ERROR opening log file: x.log/. Check the file permissions. Tool is exiting
log|dir|10|ERROR opening log file: x.log. Check the file permissions. Tool is exiting
log|fifo|10|ERROR opening log file: x.log. Check the file permissions. Tool is exiting
log|device|device|
# "logfile.log" and "trc.log" are the tool's own names: never written through
# a link.
log_default|nothing|made|
log_default|regular|made|
log_default|readonly|10|ERROR opening log file: logfile.log. Check the file permissions. Tool is exiting
log_default|hardlink|10| [ERROR] Input database have same name as logfile
log_default|otherlink|made|
log_default|future|10| [ERROR] Output database have same name as logfile
log_default|elsewhere|10|ERROR opening log file: logfile.log. Check the file permissions. Tool is exiting
log_default|dangling|10|ERROR opening log file: logfile.log. Check the file permissions. Tool is exiting
log_default|linkdir|10|ERROR opening log file: logfile.log. Check the file permissions. Tool is exiting
log_default|swapped|0|
log_default|dir|10|ERROR opening log file: logfile.log. Check the file permissions. Tool is exiting
log_default|fifo|10|ERROR opening log file: logfile.log. Check the file permissions. Tool is exiting
log_default|device|device|
trace|nothing|made|
trace|regular|made|
trace|readonly|10| [ERROR] trc.log : Invalid file permission.
trace|hardlink|10| [ERROR] trc.log : is also the input database
trace|otherlink|made|
trace|future|10| [ERROR] trc.log : is also the output database
trace|elsewhere|10| [ERROR] trc.log : not a regular file.
trace|dangling|10| [ERROR] trc.log : not a regular file.
trace|linkdir|10| [ERROR] trc.log : not a regular file.
trace|swapped|0|
trace|dir|10| [ERROR] trc.log : not a regular file.
trace|fifo|10| [ERROR] trc.log : not a regular file.
trace|device|device|
# The configuration's rewrite (a tag option): the file must be there to be
# read; a read-only one is not rewritten (a configuration error, status 3);
# one made a link while the run goes is read through it, never written (here
# it leads to the input archive, no configuration: status 3).
cfg|nothing|10| [ERROR] -cfg : Bad file name for -cfg.
cfg|regular|made|
cfg|readonly|3|Could NOT open the configuration file
cfg|hardlink|10| [ERROR] Configuration file have same name as input database
cfg|otherlink|made|
cfg|future|10| [ERROR] -cfg : Bad file name for -cfg.
cfg|elsewhere|through|
cfg|dangling|10| [ERROR] -cfg : Bad file name for -cfg.
cfg|linkdir|10| [ERROR] site.cfg : not a regular file for -cfg.
cfg|parentlink|beyond|
cfg|swapped|3|Missing Start,End path Delimiters in cfg file
cfg|slash|10| [ERROR] -cfg : Bad file name for -cfg.
cfg|dir|10| [ERROR] site.cfg : not a regular file for -cfg.
cfg|fifo|10| [ERROR] site.cfg : not a regular file for -cfg.
cfg|device|10| [ERROR] site.cfg : not a regular file for -cfg.
# The console's exports: a refused one is named and the session goes on.
table2sql,table2dml,db2sql,table2xml|nothing|made|
table2sql,table2dml,db2sql,table2xml|regular|made|
table2sql,table2dml,db2sql,table2xml|readonly|0|Unable to open the file :@NAME: Permission denied
table2sql,table2dml,db2sql,table2xml|hardlink|0|Unable to open the file :@NAME: is also the input database
table2sql,table2dml,db2sql,table2xml|otherlink|made|
table2sql,table2dml,db2sql,table2xml|future|0|Unable to open the file :@NAME: is also the output database
table2sql,table2dml,db2sql,table2xml|elsewhere|through|
table2sql,table2dml,db2sql,table2xml|dangling|0|Unable to open the file :@NAME: not a regular file
table2sql,table2dml,db2sql,table2xml|linkdir|0|Unable to open the file :@NAME: not a regular file
table2sql,table2dml,db2sql|parentlink|beyond|
table2sql,table2dml,db2sql,table2xml|swapped|made|
table2sql,table2dml,db2sql|slash|0|Unable to open the file :@NAME/: not a regular file
table2sql,table2dml,db2sql,table2xml|dir|0|Unable to open the file :@NAME: not a regular file
table2sql,table2dml,db2sql,table2xml|fifo|0|Unable to open the file :@NAME: not a regular file
table2sql,table2dml,db2sql,table2xml|device|device|
# db2xml's directory is replaced: never through a link, never anything but a
# directory; links inside it go with the old tree, themselves.
db2xml|nothing|made|
db2xml|regular|0|Unable to clean the directory :xml: not a directory
db2xml|readonly|0|Unable to clean the directory :xml: not a directory
db2xml|hardlink|0|Unable to clean the directory :xml: not a directory
db2xml|otherlink|0|Unable to clean the directory :xml: not a directory
db2xml|future|0|Unable to clean the directory :xml: a symbolic link, not followed
db2xml|elsewhere|0|Unable to clean the directory :xml: a symbolic link, not followed
db2xml|dangling|0|Unable to clean the directory :xml: a symbolic link, not followed
db2xml|linkdir|0|Unable to clean the directory :xml: a symbolic link, not followed
db2xml|dir|replaced|xml database generated
db2xml|fifo|0|Unable to clean the directory :xml: not a directory
db2xml|device|0|Unable to clean the directory :xml: not a directory
# The database's diagnostics files in the working directory of a debug
# session with the error log and the file trace on: appended to (a file with
# other names starts anew, as one longer than its limit does), never through
# a link, a character device written as it is; one refused is named once in
# the log and the session goes on.
errlog,troverflow|nothing|made|
errlog,troverflow|regular|made|
errlog,troverflow|readonly|0|@NAME : Permission denied: not written
errlog,troverflow|hardlink|0|@NAME : is also the input database: not written
errlog,troverflow|otherlink|made|
errlog,troverflow|future|0|@NAME is a symbolic link: not written
errlog,troverflow|elsewhere|0|@NAME is a symbolic link: not written
errlog,troverflow|dangling|0|@NAME is a symbolic link: not written
errlog,troverflow|linkdir|0|@NAME is a symbolic link: not written
errlog,troverflow|dir|0|@NAME : not a regular file: not written
errlog,troverflow|fifo|0|@NAME : not a regular file: not written
errlog,troverflow|device|device|
dmtrace|nothing|made|
dmtrace|regular|made|
dmtrace|readonly|0|dmTraceLog.txt : Permission denied: the trace stays in memory
dmtrace|hardlink|0|dmTraceLog.txt : is also the input database: the trace stays in memory
dmtrace|otherlink|made|
dmtrace|future|0|dmTraceLog.txt is a symbolic link: the trace stays in memory
dmtrace|elsewhere|0|dmTraceLog.txt is a symbolic link: the trace stays in memory
dmtrace|dangling|0|dmTraceLog.txt is a symbolic link: the trace stays in memory
dmtrace|linkdir|0|dmTraceLog.txt is a symbolic link: the trace stays in memory
dmtrace|dir|0|dmTraceLog.txt : not a regular file: the trace stays in memory
dmtrace|fifo|0|dmTraceLog.txt : not a regular file: the trace stays in memory
dmtrace|device|device|
# An entry of the CDE archive: written only where nothing or a regular file
# of no one else's stands (a file with other names is replaced as a name);
# any other entry fails the unpack, which deletes nothing, and the run goes
# on.
cde|nothing|made|==extractFromTarFile ok!
cde|regular|made|==extractFromTarFile ok!
cde|readonly|0|==CDMG0001.txt: Permission denied
cde|hardlink|0|==CDMG0001.txt: is also the input database
cde|otherlink|made|==extractFromTarFile ok!
cde|future|0|==CDMG0001.txt: not a regular file
cde|elsewhere|0|==CDMG0001.txt: not a regular file
cde|dangling|0|==CDMG0001.txt: not a regular file
cde|linkdir|0|==CDMG0001.txt: not a regular file
cde|dir|0|==CDMG0001.txt: not a regular file
cde|fifo|0|==CDMG0001.txt: not a regular file
cde|device|0|==CDMG0001.txt: not a regular file
# The CDE step's deletions once its archive is unpacked whole: the archive
# and the names of the key files it held (which the unpack leaves out), as
# they stand: a link removed itself, never what it names; a file of the run
# kept; nothing after an unpack that failed.
cde_archive|nothing|0|==Can't got CDE tar file
cde_archive|regular|deleted|delete ok!
cde_archive|readonly|deleted|delete ok!
cde_archive|hardlink|0|
cde_archive|otherlink|deleted|delete ok!
cde_archive|future|0|==extractFromTarFile Failed!
cde_archive|elsewhere|0|==extractFromTarFile Failed!
cde_archive|dangling|0|==extractFromTarFile Failed!
cde_archive|linkdir|0|==extractFromTarFile Failed!
cde_archive|dir|0|==extractFromTarFile Failed!
cde_archive|fifo|0|==extractFromTarFile Failed!
cde_archive|device|0|==extractFromTarFile Failed!
cde_key|nothing|deleted|delete ok!
cde_key|regular|deleted|key1delete ok!
cde_key|readonly|deleted|key1delete ok!
cde_key|hardlink|stays|key1 kept: is also the input database
cde_key|otherlink|deleted|key1delete ok!
cde_key|future|deleted|key1delete ok!
cde_key|elsewhere|deleted|key1delete ok!
cde_key|dangling|deleted|key1delete ok!
cde_key|linkdir|deleted|key1delete ok!
cde_key|dir|stays|key1delete failed!!!
cde_key|fifo|deleted|key1delete ok!
cde_key|device|deleted|key1delete ok!
ROWS

end_script
