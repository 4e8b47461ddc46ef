#!/usr/bin/env bash
# Every name keldo writes, replaces, empties or deletes, against every kind of
# thing that may stand at it: a table of writers by a table of kinds. Each row
# runs in a fresh directory beside "other" (a file and a directory outside the
# case, which no row may change unless the operator named them through a
# link) and says what the writer must do there: make or replace its file,
# write through an operator's link, or refuse with its status and text and
# leave what stood. After every row, every file that stood before the run
# (the case's, and the outside ones) keeps its kind and bytes, but what the
# row names as written.
# Arguments: keldo, keldo_fixture, the sample configuration, the sample
# description.
set -u
. "$(dirname "$0")/sample_case_lib.sh"
FSSHELL="" FSDIAG=""
. "$(dirname "$0")/files_case_lib.sh"

# ---- the kinds ----------------------------------------------------------------
# Each makes the kind at NAME. $session is a file of the session (the input
# archive), $future a name of the session that does not exist when the run
# starts, $fill how the writer's own regular file is made.
make_kind() {  # KIND NAME
  case $1 in
    nothing) ;;
    regular) $fill "$2" ;;
    readonly) $fill "$2" && chmod 444 "$2" ;;
    hardlink) ln "$session" "$2" ;;
    future) ln -s "$future" "$2" ;;
    elsewhere) $fill ../other/f && ln -s "$PWD/../other/f" "$2" ;;
    dangling) ln -s nowhere "$2" ;;
    linkdir) ln -s "$PWD/../other/d" "$2" ;;
    dir) mkdir "$2" && echo inner >"$2/inner" && $fill ../other/f && ln -s "$PWD/../other/f" "$2/in" &&
      ln -s "$PWD/../other/d" "$2/data" ;;
    fifo) mkfifo "$2" ;;
    device) needs device "$2" 1 3 ;;
  esac
}
kinds="nothing regular readonly hardlink future elsewhere dangling linkdir dir fifo device"
old_bytes() { printf 'old bytes\n' >"$1"; }
config_bytes() { cp rules.cfg "$1"; }

# Every entry below the case and the outside directory, with its kind, mode
# and link, and every regular file's bytes, one a line: what a row may not
# change.
snapshot() {
  (cd .. && { find case other -mindepth 1 -printf '%p %y %m %l\n'; find case other -type f -exec cksum {} +; } | sort)
}
# Entries of the snapshot before that changed or went, but those allowed.
changed() {  # ALLOWED (a pattern of paths relative to the work directory)
  snapshot >after.snap
  comm -23 before.snap after.snap | sed -E 's/^[0-9]+ [0-9]+ //' | grep -vE "^($1)( |/|$)" |
    grep -vE '^case/(run\.log|out|err|[^ ]*\.snap)( |$)'
}

# ---- the writers -----------------------------------------------------------------
# A writer sets NAME (relative to the case), session, future and fill, and
# runs with write_NAME; product_ok NAME tells whether what NAME holds is the
# writer's file.
is_archive() { tar -tf "$1" 2>/dev/null | grep -q 'dm/'; }
is_log() { grep -q "Database migration and Consistency tool log file" "$1" 2>/dev/null; }
is_cfg() { grep -qx "LOOPBACK 5" "$1" 2>/dev/null; }
is_sql() { grep -q "COMMIT;" "$1" 2>/dev/null; }
is_dml() { grep -q "dm_create_table" "$1" 2>/dev/null; }
is_xml() { grep -q "<definition>" "$1" 2>/dev/null; }
is_xml_dir() { is_xml "$1/MGSL_Table" && grep -q "<record>" "$1/data/MGSL_Table" 2>/dev/null; }
is_profile() { grep -qx "archive's profile" "$1" 2>/dev/null; }
is_device() { [ -c "$1" ]; }

setup_writer() {  # WRITER
  session=in.tar future=o.tar fill=old_bytes
  cp "$work/sample.tar" in.tar
  case $1 in
    out) NAME=o.tar future=run.log product=is_archive ;;
    out_default) NAME=dmMigrated.tar future=run.log product=is_archive ;;
    dbg_default) NAME=dmModified.tar future=run.log product=is_archive ;;
    log) NAME=x.log product=is_log ;;
    trace) NAME=trc.log product=is_log ;;
    cfg) NAME=site.cfg fill=config_bytes product=is_cfg ;;
    table2sql) NAME=t.sql future=dmModified.tar product=is_sql ;;
    table2dml) NAME=t.dml future=dmModified.tar product=is_dml ;;
    db2sql) NAME=d.sql future=dmModified.tar product=is_sql ;;
    table2xml) NAME=MGSL_Table future=dmModified.tar product=is_xml && mkdir data ;;
    db2xml) NAME=xml future=dmModified.tar product=is_xml_dir ;;
    cde) NAME=cde/CDMG0001.txt future=../o.tar product=is_profile && cde_setup ;;
  esac
}
cde_setup() {
  printf 'CDE_FILE_PATH cde\n' >>rules.cfg
  mkdir cde stage && echo "archive's profile" >stage/CDMG0001.txt &&
    (cd stage && tar -cf ../cde/CDEA0001.tar CDMG0001.txt) && rm -r stage
}
console() { run_console "$1exit\n" -in in.tar -log run.log; }
write() {  # WRITER
  case $1 in
    out) run_keldo -in in.tar -out "$NAME" -log run.log ;;
    out_default) run_keldo -in in.tar -log run.log ;;
    dbg_default) console "" ;;
    log) run_keldo -in in.tar -out o.tar -log "$NAME" ;;
    trace) run_keldo -in in.tar -out o.tar -log run.log -trc ;;
    cfg) run_keldo -in in.tar -cfg "$NAME" -loopback 5 -out o.tar -log run.log ;;
    table2sql) console "dm table2sql $NAME MGSL_Table dm\n" ;;
    table2dml) console "dm table2dml $NAME MGSL_Table\n" ;;
    db2sql) console "dm db2sql $NAME dm\n" ;;
    table2xml) console "dm table2xml MGSL_Table\n" ;;
    db2xml) console "dm db2xml\n" ;;
    cde) run_keldo -in in.tar -out o.tar -log run.log ;;
  esac
}

# ---- what each writer does with each kind -------------------------------------
# A row: writer | kind | outcome | text. The outcomes:
#   made     status 0 (the console's and the CDE step's status is always 0),
#            the writer's file at NAME
#   through  status 0, NAME still the operator's link, the writer's file
#            where it leads (other/f)
#   device   status 0, the device written as it is and still there
#   emptied  status 0, the directory emptied at any depth (its links removed
#            themselves) and written
#   N        refused with status N (0 for the console and the CDE step, which
#            go on); NAME as it stood
# text: a line the refusal or the run shows (standard error, output or log).
# One row in a directory of its own, beside an outside directory of its own:
# rows run side by side. Exits with the row's failure.
run_row() {  # INDEX ROW
  local writer kind outcome text
  IFS='|' read -r writer kind outcome text <<<"$2"
  title="$writer x $kind"
  # run_keldo and run_console name ../sample.tar before the row's own -in.
  mkdir "$work/row$1" && cd "$work/row$1" && ln -s ../sample.tar sample.tar && mkdir case other other/d && cd case ||
    exit 1
  cp "$CFG" rules.cfg && echo outside >../other/d/g
  setup_writer "$writer"
  make_kind "$kind" "$NAME" || exit 77
  snapshot >before.snap
  write "$writer"
  allowed="case/$NAME"
  case $outcome in
    made)
      want_status 0
      # The CDE step deletes the archive it unpacked whole.
      [ "$writer" = cde ] && allowed="$allowed|case/cde/CDEA0001.tar"
      $product "$NAME" || note "$NAME does not hold the writer's file" ;;
    through)
      want_status 0
      want_kind "$NAME" link
      allowed="other/f"
      $product ../other/f || note "other/f does not hold the writer's file" ;;
    device)
      want_status 0
      want_kind "$NAME" char ;;
    emptied)
      want_status 0
      want_kind "$NAME" dir
      want_no_file "$NAME/inner"
      want_kind "$NAME/in" missing
      want_kind "$NAME/data" dir
      $product "$NAME" || note "$NAME not written" ;;
    *)
      want_status "$outcome"
      allowed="^$" ;;
  esac
  if [ -n "$text" ]; then
    grep -qF -- "$text" err out run.log 2>/dev/null || note "no [$text]: $(head -c 300 err) $(tail -c 300 out)"
  fi
  left=$(changed "$allowed")
  [ -z "$left" ] || note "changed: $left"
  no_scratch
  [ "$case_failed" = 0 ] && echo "ok   $title"
  exit "$fail"
}

run_rows run_row <<'ROWS'
# The output archive, named: replaced where it may be, followed through an
# operator's link; anything else refused at the start with status 10.
out|nothing|made|
out|regular|made|
out|readonly|10| [ERROR] -out : Invalid file permission for -out.
out|hardlink|10| [ERROR] Input database have same name as output database
out|future|10| [ERROR] o.tar : not a regular file for -out.
out|elsewhere|through|
out|dangling|10| [ERROR] o.tar : not a regular file for -out.
out|linkdir|10| [ERROR] o.tar : not a regular file for -out.
out|dir|10| [ERROR] o.tar : not a regular file for -out.
out|fifo|10| [ERROR] o.tar : not a regular file for -out.
out|device|10| [ERROR] o.tar : not a regular file for -out.
# Its default name in a migration and in a debug session: checked at the
# start as the named one is, not once the work is done.
out_default|nothing|made|
out_default|regular|made|
out_default|readonly|10| [ERROR] dmMigrated.tar : Invalid file permission.
out_default|hardlink|10| [ERROR] dmMigrated.tar : is also the input database
out_default|future|10| [ERROR] dmMigrated.tar : is also the logfile
out_default|elsewhere|through|
out_default|dangling|10| [ERROR] dmMigrated.tar : not a regular file.
out_default|linkdir|10| [ERROR] dmMigrated.tar : not a regular file.
out_default|dir|10| [ERROR] dmMigrated.tar : not a regular file.
out_default|fifo|10| [ERROR] dmMigrated.tar : not a regular file.
out_default|device|10| [ERROR] dmMigrated.tar : not a regular file.
dbg_default|nothing|made|
dbg_default|regular|made|
dbg_default|readonly|10| [ERROR] dmModified.tar : Invalid file permission.
dbg_default|hardlink|10| [ERROR] dmModified.tar : is also the input database
dbg_default|future|10| [ERROR] dmModified.tar : is also the logfile
dbg_default|elsewhere|through|
dbg_default|dangling|10| [ERROR] dmModified.tar : not a regular file.
dbg_default|linkdir|10| [ERROR] dmModified.tar : not a regular file.
dbg_default|dir|10| [ERROR] dmModified.tar : not a regular file.
dbg_default|fifo|10| [ERROR] dmModified.tar : not a regular file.
dbg_default|device|10| [ERROR] dmModified.tar : not a regular file.
# The log: a character device is written as it is; one that cannot be opened
# is refused in the node's own words.
log|nothing|made|
log|regular|made|
log|readonly|10| [ERROR] -log : Invalid file permission for -log.
log|hardlink|10| [ERROR] Input database have same name as logfile
log|future|10| [ERROR] Output database have same name as logfile
log|elsewhere|through|
log|dangling|10|ERROR opening log file: x.log. Check the file permissions. Tool is exiting
log|linkdir|10|ERROR opening log file: x.log. Check the file permissions. Tool is exiting
log|dir|10|ERROR opening log file: x.log. Check the file permissions. Tool is exiting
log|fifo|10|ERROR opening log file: x.log. Check the file permissions. Tool is exiting
log|device|device|
# "trc.log" is the tool's own name: never written through a link.
trace|nothing|made|
trace|regular|made|
trace|readonly|10| [ERROR] trc.log : Invalid file permission.
trace|hardlink|10| [ERROR] trc.log : is also the input database
trace|future|10| [ERROR] trc.log : is also the output database
trace|elsewhere|10| [ERROR] trc.log : not a regular file.
trace|dangling|10| [ERROR] trc.log : not a regular file.
trace|linkdir|10| [ERROR] trc.log : not a regular file.
trace|dir|10| [ERROR] trc.log : not a regular file.
trace|fifo|10| [ERROR] trc.log : not a regular file.
trace|device|device|
# The configuration's rewrite (a tag option): the file must be there to be
# read; a read-only one is not rewritten (a configuration error, status 3).
cfg|nothing|10| [ERROR] -cfg : Bad file name for -cfg.
cfg|regular|made|
cfg|readonly|3|Could NOT open the configuration file
cfg|hardlink|10| [ERROR] Configuration file have same name as input database
cfg|future|10| [ERROR] -cfg : Bad file name for -cfg.
cfg|elsewhere|through|
cfg|dangling|10| [ERROR] -cfg : Bad file name for -cfg.
cfg|linkdir|10| [ERROR] site.cfg : not a regular file for -cfg.
cfg|dir|10| [ERROR] site.cfg : not a regular file for -cfg.
cfg|fifo|10| [ERROR] site.cfg : not a regular file for -cfg.
cfg|device|10| [ERROR] site.cfg : not a regular file for -cfg.
# The console's exports: a refused one is named and the session goes on.
table2sql|nothing|made|
table2sql|regular|made|
table2sql|readonly|0|Unable to open the file :t.sql: Permission denied
table2sql|hardlink|0|Unable to open the file :t.sql: is also the input database
table2sql|future|0|Unable to open the file :t.sql: is also the output database
table2sql|elsewhere|through|
table2sql|dangling|0|Unable to open the file :t.sql: not a regular file
table2sql|linkdir|0|Unable to open the file :t.sql: not a regular file
table2sql|dir|0|Unable to open the file :t.sql: not a regular file
table2sql|fifo|0|Unable to open the file :t.sql: not a regular file
table2sql|device|device|
table2dml|nothing|made|
table2dml|regular|made|
table2dml|readonly|0|Unable to open the file :t.dml: Permission denied
table2dml|hardlink|0|Unable to open the file :t.dml: is also the input database
table2dml|future|0|Unable to open the file :t.dml: is also the output database
table2dml|elsewhere|through|
table2dml|dangling|0|Unable to open the file :t.dml: not a regular file
table2dml|linkdir|0|Unable to open the file :t.dml: not a regular file
table2dml|dir|0|Unable to open the file :t.dml: not a regular file
table2dml|fifo|0|Unable to open the file :t.dml: not a regular file
table2dml|device|device|
db2sql|nothing|made|
db2sql|regular|made|
db2sql|readonly|0|Unable to open the file :d.sql: Permission denied
db2sql|hardlink|0|Unable to open the file :d.sql: is also the input database
db2sql|future|0|Unable to open the file :d.sql: is also the output database
db2sql|elsewhere|through|
db2sql|dangling|0|Unable to open the file :d.sql: not a regular file
db2sql|linkdir|0|Unable to open the file :d.sql: not a regular file
db2sql|dir|0|Unable to open the file :d.sql: not a regular file
db2sql|fifo|0|Unable to open the file :d.sql: not a regular file
db2sql|device|device|
table2xml|nothing|made|
table2xml|regular|made|
table2xml|readonly|0|Unable to open the file :MGSL_Table: Permission denied
table2xml|hardlink|0|Unable to open the file :MGSL_Table: is also the input database
table2xml|future|0|Unable to open the file :MGSL_Table: is also the output database
table2xml|elsewhere|through|
table2xml|dangling|0|Unable to open the file :MGSL_Table: not a regular file
table2xml|linkdir|0|Unable to open the file :MGSL_Table: not a regular file
table2xml|dir|0|Unable to open the file :MGSL_Table: not a regular file
table2xml|fifo|0|Unable to open the file :MGSL_Table: not a regular file
table2xml|device|device|
# db2xml's directory is emptied: never through a link, never anything but a
# directory; links inside it go themselves.
db2xml|nothing|made|
db2xml|regular|0|Unable to clean the directory :xml: not a directory
db2xml|readonly|0|Unable to clean the directory :xml: not a directory
db2xml|hardlink|0|Unable to clean the directory :xml: not a directory
db2xml|future|0|Unable to clean the directory :xml: a symbolic link, not followed
db2xml|elsewhere|0|Unable to clean the directory :xml: a symbolic link, not followed
db2xml|dangling|0|Unable to clean the directory :xml: a symbolic link, not followed
db2xml|linkdir|0|Unable to clean the directory :xml: a symbolic link, not followed
db2xml|dir|emptied|xml database generated
db2xml|fifo|0|Unable to clean the directory :xml: not a directory
db2xml|device|0|Unable to clean the directory :xml: not a directory
# An entry of the CDE archive: written only where nothing or a regular file
# of no one else's stands; any other entry fails the unpack, which deletes
# nothing, and the run goes on.
cde|nothing|made|==extractFromTarFile ok!
cde|regular|made|==extractFromTarFile ok!
cde|readonly|0|==CDMG0001.txt: Permission denied
cde|hardlink|0|==CDMG0001.txt: is also the input database
cde|future|0|==CDMG0001.txt: not a regular file
cde|elsewhere|0|==CDMG0001.txt: not a regular file
cde|dangling|0|==CDMG0001.txt: not a regular file
cde|linkdir|0|==CDMG0001.txt: not a regular file
cde|dir|0|==CDMG0001.txt: not a regular file
cde|fifo|0|==CDMG0001.txt: not a regular file
cde|device|0|==CDMG0001.txt: not a regular file
ROWS

end_script
