#!/usr/bin/env bash
# The files keldo and its tools are given or make, pointed anywhere an operator
# might point them: outputs that are devices, FIFOs or links, inputs that never
# end, full file systems, names keldo chooses itself that stand as links, and
# the console's statements the engine could not keep. A table of cases: each
# case runs in a fresh directory, says what it runs and what must hold after it
# (status, standard error, output, log, files that must or must not exist or
# must keep their bytes).
# Arguments: keldo, keldo_fixture, the sample configuration, the sample
# description, fsshell, fsdiag.
set -u
FSSHELL=$(realpath "$5")
FSDIAG=$(realpath "$6")
. "$(dirname "$0")/sample_case_lib.sh"
. "$(dirname "$0")/files_case_lib.sh"

# ---- keldo's outputs -------------------------------------------------------
# -out naming something that is not a regular file: refused before anything is
# written, the thing itself left as it was.
out_refused() {  # KIND (what "target" is afterwards) [OPTIONS...]
  local kind=$1
  shift
  run_keldo "$@" -out target -log run.log
  want_status 10
  want_err "target : not a regular file"
  want_kind target "$kind"
}
start_case "-out names a FIFO"
mkfifo target
out_refused fifo
done_case

start_case "-out names a character device"
if needs device target 1 3; then
  out_refused char
  done_case
fi

start_case "-out names a directory"
mkdir target
out_refused dir
done_case

start_case "-dbg -out names a FIFO"
mkfifo target
printf 'exit\n' | timeout -s KILL 60 "$K" -dbg -in ../sample.tar -out target -log run.log >out 2>err
status=$?
want_status 10
want_err "target : not a regular file"
want_kind target fifo
done_case

start_case "-log names a FIFO: refused, no hang"
mkfifo lg
run_keldo -log lg
want_status 10
want_err "ERROR opening log file: lg. Check the file permissions. Tool is exiting"
want_kind lg fifo
want_no_file dmMigrated.tar
done_case

start_case "-log names a character device"
if needs device nul 1 3; then
  run_keldo -log nul
  want_status 0
  want_kind nul char
  want_file dmMigrated.tar
  done_case
fi

start_case "-log on a full file system"
if needs small_fs; then
  in_small_fs '"$K" -in ../sample.tar -cfg rules.cfg -from A3.300 -to A3.500 -log small/run.log'
  want_status 3
  want_err "No space left on device"
  want_no_file dmMigrated.tar
  no_scratch
  done_case
fi

# The work directories and a hop's tree in a working directory whose file
# system runs out of room for them: at every count of inodes short of a whole
# run, from the work directories themselves to the hop's copy of the
# container, the run ends with status 3 (never as a failed migration) and
# leaves nothing there.
start_case "the work directories on a full file system"
if needs small_fs; then
  made=""
  for inodes in $(seq 2 60); do
    in_few_inodes "$inodes" 'cd small &&
        "$K" -in ../../sample.tar -cfg ../rules.cfg -from A3.300 -to A3.500 -out ../out.tar -log ../run.log'
    [ "$status" = 0 ] && break
    [ "$status" = 3 ] || note "$inodes inodes: status $status, expected 3; records: $(records)"
    [ -s small.ls ] && note "$inodes inodes: left behind: $(cat small.ls)"
    want_no_file out.tar
    made="$made$(records | grep -oE '^Unable to (create|copy) the (from|to)_')"$'\n'
  done
  [ "$status" = 0 ] || note "no count of inodes let the run through: status $status"
  for reason in "Unable to create the from_" "Unable to create the to_" "Unable to copy the from_"; do
    grep -qxF "$reason" <<<"$made" || note "no count ended with [$reason]"
  done
  done_case
fi

start_case "-trc with trc.log a directory"
mkdir trc.log
run_keldo -log run.log -trc
want_status 10
want_err " [ERROR] trc.log : not a regular file."
want_kind trc.log dir
want_no_file dmMigrated.tar
no_scratch
done_case

# The names keldo chooses itself are never written through a link.
for name in trc.log logfile.log; do
  start_case "$name is a link to a victim"
  printf 'victim bytes\n' >victim
  keep victim
  ln -s victim "$name"
  if [ "$name" = trc.log ]; then run_keldo -log run.log -trc; else run_keldo; fi
  [ "$status" = 0 ] && note "status 0"
  want_err "$name"
  want_kept victim
  want_kind "$name" link
  want_no_file dmMigrated.tar
  done_case
done

# Exports in the console: a failed write is reported with the host's reason,
# the partial file goes, the session goes on and packs its archive, and ends
# with status 3: the export is a product of the session lost.
for export in "table2dml small/t.dml MGIMGSL_33V" "table2sql small/t.sql MGIMGSL_33V dm" "db2sql small/t.sql dm"; do
  start_case "${export%% *} on a full file system"
  needs small_fs || continue
  in_small_fs "printf 'dm $export\nexit\n' | \"\$K\" -dbg -in ../sample.tar -log run.log"
  want_status 3
  has_record "An export of the session could not be written"
  want_out "Unable to write the file :small/t."
  want_out "No space left on device"
  grep -q "generated" out && note "reported as generated"
  [ -s small.ls ] && note "left in the full file system: $(cat small.ls)"
  want_file dmModified.tar
  done_case
done

# A character device is written as it is.
start_case "export to a character device"
if needs device nul 1 3; then
  run_console "dm table2dml nul MGIMGSL_33V\nexit\n" -log run.log
  want_status 0
  want_out "dml file nul generated"
  want_kind nul char
  want_file dmModified.tar
  done_case
fi

start_case "export to a FIFO"
mkfifo t.dml
run_console 'dm table2dml t.dml MGIMGSL_33V\ndm table2sql t.dml MGIMGSL_33V dm\nexit\n' -log run.log
want_status 0
want_out "Unable to open the file :t.dml: not a regular file"
want_kind t.dml fifo
want_file dmModified.tar
done_case

# ---- keldo's inputs and the names it chooses ---------------------------------

# Inputs that are no regular file: refused with status 10 and their path on
# standard error, before anything is read, and nothing of the run stays. A
# row: title | setup | how keldo runs | the path named. The machine's /dev/zero
# is only read; the configuration, which a run rewrites, names a device of the
# case's own.
run_bare() {  # ARGS...: keldo with only these words, or none
  timeout -s KILL 60 "$K" "$@" >out 2>err </dev/null
  status=$?
  [ "$status" = 137 ] && note "killed after 60 s: it hung"
}
while IFS='|' read -r title setup command named; do
  start_case "$title"
  eval "$setup" || continue
  eval "$command"
  want_status 10
  want_err "$named"
  want_err "not a regular file"
  no_scratch
  done_case
done <<'ROWS'
-in /dev/zero|:|run_keldo -in /dev/zero|/dev/zero
-in a FIFO|mkfifo p|run_keldo -in p|p
-cfg a character device|needs device zero 1 5|run_keldo -cfg zero|zero
-cmdfile /dev/zero|:|run_bare -cmdfile /dev/zero|/dev/zero
dbtool.cmd linking to /dev/zero|ln -s /dev/zero dbtool.cmd|run_bare|dbtool.cmd
ROWS

start_case "-cfg a link to a regular file"
ln -s rules.cfg link.cfg
run_keldo -cfg link.cfg -log run.log
want_status 0
want_kind link.cfg link
no_scratch
done_case

# A container whose "config" asks for the database's error log, with
# "dmErrorLog" a link to someone else's file.
start_case "dmErrorLog a link to a victim"
mkdir c && tar --warning=no-alone-zero-block -xf ../sample.tar -C c
find c -name config -exec sed -i 's/errlog=false/errlog=true/' {} +
tar -cf errlog.tar -C c . && rm -rf c
echo "the victim's own bytes" >victim
keep victim
ln -s victim dmErrorLog
run_keldo -in errlog.tar -log run.log
want_status 0
want_kept victim
want_kind dmErrorLog link
want_log run.log "dmErrorLog is a symbolic link"
no_scratch
done_case

# The case directory as a run finds it: every name, and the bytes of its files
# but the run's standard output and error.
dir_state() {
  find . -mindepth 1 ! -name out ! -name err ! -name before -printf '%y %p\n' | sort
  find . -type f ! -name out ! -name err ! -name before -exec cksum {} + | sort
}
export -f dir_state
# keldo as run_keldo runs it, started by a shell that becomes keldo and so
# knows its run key (its process id): SETUP runs there with $key set, the
# directory's state goes to "before", then keldo runs with the extra WORDS
# ($key in them too). $key is set here afterwards.
run_keldo_keyed() {  # SETUP WORDS
  timeout -s KILL 60 env K="$K" bash -c 'key=$(printf "%x_%x" "0x$(hostid)" $$) && echo "$key" >key && eval "$1" &&
      dir_state >before && eval "exec \"\$K\" -in ../sample.tar -cfg rules.cfg -from A3.300 -to A3.500 $2"' \
    keyed "$1" "$2" >out 2>err </dev/null
  status=$?
  [ "$status" = 137 ] && note "killed after 60 s: it hung"
  key=$(cat key)
}
# The names a run makes for itself, given as a file it writes, however spelt
# or reached: refused before anything is written, whatever stands there left
# as it was. A row: title | set-up | keldo's words | the name refused | what
# it is ($key the run's key in the last three).
while IFS='|' read -r title setup words named role; do
  start_case "$title"
  run_keldo_keyed "$setup" "$words"
  eval "named=\"$named\""
  want_status 10
  want_err "$named : is also $role"
  [ "$(dir_state)" = "$(cat before)" ] || note "written: $(diff before <(dir_state) | grep '^[<>]' | tr '\n' ' ')"
  done_case
done <<'ROWS'
-out to_KEY|:|-out to_$key -log run.log|to_$key|the work directory
-out ./to_KEY|:|-out ./to_$key -log run.log|./to_$key|the work directory
-log from_KEY|:|-log from_$key|from_$key|the work directory
-log from_KEY spelt from the root|:|-log "$PWD/from_$key"|$PWD/from_$key|the work directory
-cfg baseDir_KEY, a configuration of that name|cp rules.cfg baseDir_$key|-cfg baseDir_$key -log run.log|baseDir_$key|the work directory
-cfg a link to baseDir_KEY|cp rules.cfg baseDir_$key && ln -s baseDir_$key site.cfg|-cfg site.cfg -log run.log|site.cfg|the work directory
-out .tar_KEY_x|:|-out .tar_${key}_x -log run.log|.tar_${key}_x|a temporary of the run
-log .tmp_KEY_x in another directory|mkdir d|-log d/.tmp_${key}_x|d/.tmp_${key}_x|a temporary of the run
ROWS

# The output archive a killed run was writing beside its -out, in another
# directory than the working one, goes while its zone file stands in the
# working directory, and so does that, named in the log; a live run's stays.
start_case "a dead run's archive in the directory of -out"
run_keys
mkdir o && echo t >"o/.tar_${dead}_x" && echo t >"o/.tar_${live}_x" && echo z >"prozone_$dead"
run_keldo -out o/new.tar -log run.log
want_status 0
want_no_file "o/.tar_${dead}_x"
want_no_file "prozone_$dead"
want_log run.log "Clean-up removed o/.tar_${dead}_x"
want_file "o/.tar_${live}_x"
want_file o/new.tar
kill "$sleeper" 2>/dev/null
wait "$sleeper" 2>/dev/null
no_scratch
done_case

# ---- identity: a device and an inode --------------------------------------------
# Two files of one inode number on two devices are two files, and two names
# alike in two directories of one inode number on two devices are two names:
# nothing is refused as "the same". A row: title | the file of the input's
# inode number on the other device (- none) | how keldo runs ($K; a console
# reads "export.lines") | what holds afterwards (run where the two file
# systems are).
migrate='"$K" -in a/in.tar -cfg rules.cfg -from A3.300 -to A3.500'
while IFS='|' read -r title twin command check; do
  start_case "$title"
  needs small_fs || continue
  printf 'dm db2sql b/x.sql dm\nexit\n' >export.lines
  in_two_fs "$twin" "$command" "$check && cmp -s a/in.tar ../sample.tar"
  if [ "$status" = 77 ]; then
    skip_case "no two files of one inode number on two devices"
    continue
  fi
  want_status 0
  [ "$held" = 0 ] || note "afterwards: $(cat held.out) $(head -c 300 err)"
  done_case
done <<ROWS
-in and -out files of one inode number|o.tar|$migrate -out b/o.tar -log run.log|tar -tf b/o.tar | grep -q dm/
-in and -log files of one inode number|x.log|$migrate -out o.tar -log b/x.log|grep -q "tool log file" b/x.log
-log and -out alike in roots of one inode number|-|$migrate -out b/x.tar -log a/x.tar|tar -tf b/x.tar | grep -q dm/
an export over a file of the input's inode number|x.sql|"\$K" -dbg -in a/in.tar -log run.log <export.lines|grep -q COMMIT b/x.sql
ROWS

# ---- the console -------------------------------------------------------------
# A debug session on ARCHIVE that only exits: its table files all reopen.
console_reopens() {  # ARCHIVE
  printf 'exit\n' | timeout -s KILL 60 "$K" -dbg -in "$1" -out reopened.tar -log reopen.log >reopen.out 2>&1
  local st=$?
  [ "$st" = 0 ] || note "a session on $1 ended with status $st: $(tail -c 300 reopen.out)"
}

# A text field's length the table file cannot hold is refused as SQL refuses
# VARCHAR(0); the session and its archive stay usable.
for length in 0 4294967292; do
  start_case "DML refuses a STRING field of length $length"
  run_console "dm\ndm_create_table (TableName=U, MaxNbrRecords=5, Persistency=disk, (FieldName=a, FieldType=STRING, FieldLength=$length));\nexit\nexit\n" -out s.tar -log run.log
  want_status 0
  want_out "invalid field length"
  want_file s.tar
  tar tf s.tar 2>/dev/null | grep -q 'dm/U$' && note "the refused table U is in the archive"
  console_reopens s.tar
  done_case
done

# W takes the pool's largest buffer; deleted and made again on one line, it
# gets that buffer back.
start_case "a reset-safe table larger than the free pool is refused, the session goes on"
rs='Persistency=Resetsafe, (FieldName=a, FieldType=UNSIGNED_LONG, FieldLength=4));'
run_console "dm\ndm_create_table (TableName=U, MaxNbrRecords=60000, $rs\ndm_create_table (TableName=V, MaxNbrRecords=5, Persistency=disk, (FieldName=a, FieldType=UNSIGNED_LONG, FieldLength=4));\ndm_create_table (TableName=W, MaxNbrRecords=10000, $rs\ndm_delete_table (TableName=W); dm_create_table (TableName=W, MaxNbrRecords=10000, $rs\nexit\nexit\n" -out s.tar -log run.log
want_status 0
want_out "Reset safe mem size(720156) not avail."
[ "$(grep -c 'not avail' out)" = 1 ] || note "refused more than U: $(grep 'not avail' out)"
want_file s.tar
tar tf s.tar 2>/dev/null | grep -q 'dm/V$' || note "the later table V is not in the archive"
console_reopens s.tar
done_case

start_case "SQL UPDATE refuses a text longer than its field"
printf '%s\n' "CREATE TABLE U (a int, s varchar(4));" "INSERT INTO U VALUES(1,'ab');" \
  "UPDATE U SET s='abcdefgh' WHERE a=1;" "SELECT * FROM U;" >u.sql
run_console 'dm\nloadsql u.sql\nexit\nexit\n' -out s.tar -log run.log
want_status 0
want_out "SQL error: invalid length for string value for U.s"
want_out "1,'ab');"
grep -qF "'abcd'" out && note "the text was cut into the field"
done_case

# ---- the file-system tools -----------------------------------------------------

# An aborted download leaves the file it was to replace as it was, and no
# temporary beside it.
start_case "an aborted download keeps the old file"
mkdir D && printf 'old bytes\n' >D/keep.txt && keep D/keep.txt
fs_input=/dev/null run_fsshell -c "download keep.txt" D
want_status 1
want_out "Error - file transfer aborted."
want_kept D/keep.txt
[ "$(ls -A D | grep -v 'kept~$')" = "keep.txt" ] || note "D holds: $(ls -A D)"
done_case

# Typed text that cannot be written is named as the command's failure, once
# the text has ended.
start_case "dump > FILE on a full file system names the failed write"
in_small_fs 'printf "abc" | "$FSSHELL" -c "dump > t" small'
want_status 1
want_out "Error - dump > t failed, error code = no space of the file system  (-28)"
done_case

# A tree copy that cannot write a file whole names it and fails: here the file
# system has 8 KiB left for a file of 40,000 bytes.
start_case "copy -r on a full file system names the file it cut short"
if needs small_fs; then
  mkdir d && head -c 40000 /dev/zero | tr '\0' x >d/b
  in_small_fs 'rm small/fill && head -c 57344 /dev/zero >small/fill && "$FSSHELL" -c "copy -r d small/e" .'
  want_status 1
  want_out "Error - copy d/b small/e/b failed, error code = no space of the file system  (-28)"
  done_case
fi

# A FIFO is neither a download's target nor an upload's source: refused at
# once, never waited on, left as it was.
# The node's line, with the code of what stands there, then the reason.
for row in "download p:created. error code = -17" "upload p:opened. error code = -22"; do
  start_case "${row%%:*} refuses a FIFO"
  mkdir D && mkfifo D/p
  run_fsshell -c "${row%%:*}" D
  want_status 1
  want_out "Error - TARGET file p cannot be ${row#*:}"
  want_out "p: not a regular file"
  want_kind D/p fifo
  [ "$(ls -A D)" = "p" ] || note "D holds: $(ls -A D)"
  done_case
done

# A line of NUL bytes never answers: the transfer ends with the protocol's
# time-out within its retry limit.
for command in "upload src.txt" "download got.txt"; do
  start_case "$command with NUL bytes on standard input ends"
  mkdir D && printf 'data\n' >D/src.txt
  fs_input=/dev/zero run_fsshell -c "$command" D
  want_status 1
  [ "$(ls -A D)" = "src.txt" ] || note "D holds: $(ls -A D)"
  done_case
done

start_case "fsdiag refuses a word it does not know"
mkdir D
run_fsdiag D fs_strss
want_status 2
want_err "usage: fsdiag [-kib N] [-checks K] DIR WORD"
ls -d prozone_* >/dev/null 2>&1 && note "a zone file was made"
done_case

# "pid" and "writeTest" are names fsdiag chooses itself: links there are
# refused and their targets keep their bytes.
start_case "fsdiag writes no pid through a link"
mkdir D && printf 'precious\n' >victim && keep victim && ln -s ../victim D/pid && echo 12345 >D/seed
run_fsdiag D random1
want_status 1
want_err "Cannot write pid"
want_err "pid: a symbolic link, not followed"
want_kept victim
want_kind D/pid link
done_case

start_case "fsdiag makes no writeTest through a link"
mkdir D && printf 'precious\n' >D/victim && keep D/victim && ln -s victim D/writeTest
run_fsdiag D cache
want_status 1
want_err "fsdiag: cannot make"
want_err "/writeTest: Too many levels of symbolic links"
want_kept D/victim
want_kind D/writeTest link
done_case

end_script
