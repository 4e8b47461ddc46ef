#!/usr/bin/env bash
# Every message of a failed host call names the host's reason: where the
# message's own text must stay, the file and the reason follow on the next
# line ("NAME: REASON"). A table of rows, each provoking one failure (a name
# that is not there, a file its owner may not write, or a call failed by the
# preloaded raise_at_call) and checking the line after the message (or, where
# the node says nothing, the line that names the file and the reason); and a
# failed diagnostic leaves no test file behind.
set -u
keldo=$1
fixture=$2
rules=$3
sample=$4
fsdiag=$5
RAISER=$6
fsshell=$7
keldo_tar=$8
dbfixture=$9
log_file=run.log
. "$(dirname "$0")/case_lib.sh"

# The line after the first line of FILE that holds MESSAGE must hold REASON.
follows() {  # FILE MESSAGE REASON
  local next
  next=$(grep -a -A1 -F -- "$2" "$1" 2>/dev/null | sed -n 2p)
  [[ $next == *"$3"* ]] || note "$1: after [$2] comes [$next], not [$3]"
}
# The ERROR RECORD holds MESSAGE and, on its next line, REASON.
record_follows() { records_hold "$1$2" || note "no record [$1] then [$2]; records: $(records)"; }
raise() {  # KIND ERROR NAME [NTH]
  raising=("LD_PRELOAD=$RAISER" "KELDO_RAISE=$2" "KELDO_RAISE_AT=$1" "KELDO_RAISE_NAME=$3" "KELDO_RAISE_NTH=${4:-1}")
}
run() { timeout -s KILL "$run_limit" env "${raising[@]}" "$@" >out 2>err </dev/null; status=$?; }
# The sample with "errlog=true", without the folder FOLDER (if given).
errlog_sample() {  # ARCHIVE [FOLDER]
  "$fixture" "$sample" c >/dev/null && sed -i 's/errlog=false/errlog=true/' c/config &&
    { [ -z "${2:-}" ] || rmdir "c/$2"; } && tar -cf "$1" -C c . && rm -r c
}
# What stands in the case's folder, taken before a run (out and err made
# first), and the check that the run left nothing beside it but the names
# given (shell patterns); whatever it left is removed, for the next run.
snap() { : >out; : >err; before=$(LC_ALL=C ls -A); }
nothing_left() {  # [PATTERN...]
  local name pattern extra=""
  for name in $(LC_ALL=C ls -A); do
    [[ $'\n'$before$'\n' == *$'\n'"$name"$'\n'* ]] && continue
    rm -rf "$name"
    for pattern in "$@"; do [[ $name == $pattern ]] && continue 2; done
    extra+="$name "
  done
  [ -z "$extra" ] || note "left behind: $extra"
}
# The run's standard error holds a line that PATTERN (a shell pattern)
# matches, or (record:TEXT) an ERROR RECORD that holds TEXT wherever its
# lines were wrapped.
err_says() {  # PATTERN | record:TEXT
  local line
  if [[ $1 == record:* ]]; then
    log_file=err records_hold "${1#record:}" || note "no record [${1#record:}] on stderr: $(cat err)"
    return
  fi
  while IFS= read -r line; do [[ $line == $1 ]] && return; done <err
  note "stderr without [$1]: $(cat err)"
}
# Rows of a test program's failed host call: KIND|ERROR|NAME|NTH|STATUS|WHAT
# STDERR SAYS (err_says)|PATTERNS IT MAY LEAVE. Each run must fail so, and
# leave nothing else: no output, scratch directory or temporary.
fail_rows() {  # PROGRAM-AND-ARGUMENTS... -- ROW...
  local -a program=()
  local row kind err name nth want says may case_title=$title
  while [ "$1" != -- ]; do program+=("$1"); shift; done
  shift
  for row in "$@"; do
    title="$case_title: $row"
    IFS='|' read -r kind err name nth want says may <<<"$row"
    raise "$kind" "$err" "$name" "$nth"
    snap
    run "${program[@]}"
    grep -q "^raise_at_call: $err at $kind " err || note "the call never came"
    [ "$status" = "$want" ] || note "status $status, expected $want"
    err_says "$says"
    nothing_left ${may:+"$may"}
  done
  title=$case_title
}
dml_rdonly='dm_create_table (TableName=T, MaxNbrRecords=9, Persistency=Diskrdonly, (FieldName=a, FieldType=UNSIGNED_INT, FieldLength=4));'

row() {  # TITLE
  title=$1
  case_failed=0
  raising=()
  rm -rf case && mkdir case && cd case || exit 1
  cp "$rules" rules.cfg
  "$fixture" "$sample" in.tar >/dev/null
  case $title in
    in_missing)
      run "$keldo" -in nothere.tar
      expect_status 10
      follows err " [ERROR] -in : Bad file name for -in." "nothere.tar: No such file or directory" ;;
    cfg_missing)
      run "$keldo" -in in.tar -cfg none.cfg
      expect_status 10
      follows err " [ERROR] -cfg : Bad file name for -cfg." "none.cfg: No such file or directory" ;;
    cmdfile_read)
      printf -- '-in in.tar -cfg rules.cfg -to A3.500\n' >c.cmd
      raise read EIO c.cmd
      run "$keldo" -cmdfile c.cmd
      expect_status 10
      follows err " [ERROR] c.cmd : Could NOT read the command file." "c.cmd: Input/output error" ;;
    cfg_readonly)
      chmod 444 rules.cfg
      run "$keldo" -in in.tar -cfg rules.cfg -to A3.500 -loopback 1 -log run.log
      expect_status 3
      record_follows "Could NOT open the configuration file" "rules.cfg: Permission denied" ;;
    cfg_write)
      raise write EIO '.tmp_*'
      run "$keldo" -in in.tar -cfg rules.cfg -to A3.500 -loopback 1 -log run.log
      expect_status 3
      record_follows "Could NOT write to the the configuration file" "rules.cfg: Input/output error" ;;
    cfg_flush)
      raise fsync EIO '.tmp_*'
      run "$keldo" -in in.tar -cfg rules.cfg -to A3.500 -loopback 1 -log run.log
      expect_status 3
      record_follows "Could NOT close the configuration file" "rules.cfg: Input/output error" ;;
    container_folder)
      errlog_sample e.tar dmprot
      raise mkdir EIO dmprot
      run "$keldo" -in e.tar -cfg rules.cfg -to A3.500 -out o.tar -log run.log
      follows dmErrorLog "dmprot/ NOT created" "dmprot/: Input/output error" ;;
    rdonly_folder)
      errlog_sample e.tar
      raise mkdir EIO dmrdonly
      printf 'dm\n%s\nexit\nexit\n' "$dml_rdonly" | timeout -s KILL "$run_limit" env "${raising[@]}" \
        "$keldo" -dbg -in e.tar -out o.tar -log run.log >out 2>err
      follows dmErrorLog "dmrdonly/ NOT created" "dmrdonly/: Input/output error" ;;
    cde_delete)
      printf 'CDE_FILE_PATH cde\n' >>rules.cfg
      mkdir cde stage && echo profile >stage/CDMG0001.txt && (cd stage && tar -cf ../cde/CDEA0001.tar CDMG0001.txt)
      raise unlink EIO CDEA0001.tar
      run "$keldo" -in in.tar -cfg rules.cfg -to A3.500 -out o.tar -log run.log
      follows run.log "CDEA0001.tardelete failed!!!" "cde/CDEA0001.tar: Input/output error" ;;
    ram2file_write)
      # The node's "ram2file" says nothing of a file it could not write.
      mkdir D
      raise write ENOSPC '.tmp_t_*'
      run "$fsshell" -ram 4 -c "ram2file t 40000000 400" D
      expect_status 1
      grep -q '^.\?t: No space left on device' out || note "out: $(cat out)"
      [ ! -e D/t ] || note "D/t made" ;;
    ram2file_fstat)
      # The third look at its temporary is the one after the writes.
      mkdir D
      raise stat EIO '.tmp_t_*' 3
      run "$fsshell" -ram 4 -c "ram2file t 40000000 400" D
      expect_status 1
      follows out "FSfstat failed" "t: Input/output error" ;;
    random_mkdir)
      # The random test's first directory cannot be made.
      mkdir D && echo 7 >D/seed
      raise mkdir EIO '*'
      run "$fsdiag" D random1
      follows out ": Cannot create /" ": Input/output error" ;;
    stress_write)
      # The stress test's first file of a size cannot be written.
      mkdir D
      raise write EIO '0x*'
      run "$fsdiag" -kib 1024 D fs_stress
      expect_status 1
      follows out "Error - FSwrite failed file" "0x80000.1: Input/output error" ;;
    iozone_full)
      # A file system of 16 KiB takes 32 blocks of the benchmark's file.
      mkdir D
      run "$fsdiag" -kib 16 D iozone
      expect_status 1
      follows out "Error writing block 32" "iozone.tmp: No space left on device" ;;
    fixture_read)
      run "$fixture" nothere.fixture o.tar
      expect_status 2
      grep -qxF "keldo_fixture: cannot read nothere.fixture: No such file or directory" err || note "stderr: $(cat err)" ;;
    fixture_pack)
      raise write ENOSPC '*.tar*'
      run "$fixture" "$sample" o.tar
      expect_status 1
      grep -qxF "keldo_fixture: cannot pack o.tar: o.tar: No space left on device" err || note "stderr: $(cat err)" ;;
    fixture_fails)
      # A folder of the container it could not make ends it on the database's report; its standard
      # output, the zone file and its description fail it before the archive takes its name.
      cp "$sample" d.fixture
      fail_rows "$fixture" d.fixture o.tar -- \
        'mkdir|EIO|*|1|3|record:dmprot/: Input/output error' \
        'mkdir|EIO|*|2|3|record:dm/: Input/output error' \
        'close|EIO|out|1|1|keldo_fixture: standard output: Input/output error' \
        'unlink|EIO|prozone_*|1+|1|keldo_fixture: cannot remove prozone_*: Input/output error|prozone_*' \
        'read|EIO|d.fixture|1|2|keldo_fixture: cannot read d.fixture: Input/output error'
      # Every removal of its scratch directory refused (the rmdir of the directory itself: what it
      # held went): the archive never takes its name, and the one that stood there keeps its bytes.
      echo "old bytes" >o.tar
      fail_rows "$fixture" d.fixture o.tar -- \
        'unlink|EIO|.keldo_fixture*|1+|1|keldo_fixture: cannot remove */.keldo_fixture.*: Input/output error|.keldo_fixture.*'
      [ "$(<o.tar)" = "old bytes" ] || note "o.tar took the archive's name: $(tar -tf o.tar 2>&1 | head -n 3)"
      rm o.tar
      # A zone file the host refused to remove once is tried again: the archive made, nothing left.
      raise unlink EIO 'prozone_*' 1
      snap
      run "$fixture" d.fixture o.tar
      expect_status 0
      [ -s o.tar ] || note "no o.tar"
      nothing_left o.tar ;;
    dbfixture_fails)
      printf 'table T max=1\nfield a ulong 4\nrecord 0 a=1\nend\n' >good.fix
      fail_rows "$dbfixture" make good.fix C1 -- \
        'write|ENOSPC|*|1|1|dbfixture: C1/config: No space left on device' \
        'write|ENOSPC|*|2|1|dbfixture: C1/dm/T: No space left on device' \
        'close|EIO|*dbfixture_*|2|1|dbfixture: C1/dm/T: Input/output error' \
        'mkdir|EIO|dm|1|1|dbfixture: C1/dm: Input/output error' \
        'rename|EIO|T|1|1|dbfixture: C1/dm/T: Input/output error' \
        'read|EIO|good.fix|1|1|dbfixture: good.fix: Input/output error'
      # A table file it cannot read is the host's failure, named, never a bad file.
      "$dbfixture" make good.fix C >/dev/null
      fail_rows "$dbfixture" check C -- \
        'read|EIO|T|1|1|dbfixture: C/dm/T: Input/output error' \
        'read|EOF|T|1|1|dbfixture: C/dm/T: Input/output error'
      [ ! -s out ] || note "check's report: $(cat out)" ;;
    fsdiag_cache)
      # The 101st block of 512 bytes fails: 51,200 bytes stood written.
      mkdir D
      raise write ENOSPC writeTest 101
      run "$fsdiag" D cache
      expect_status 1
      grep -qx "fsdiag: cannot make .*/D/writeTest: No space left on device" err || note "stderr: $(cat err)"
      [ ! -e D/writeTest ] || note "the test file stayed: $(stat -c %s D/writeTest) bytes" ;;
    tar_pack)
      # The writer keeps its failure: the archive and the host's reason follow the result.
      mkdir -p T/d && echo a >T/a && echo b >T/d/b
      raise write ENOSPC '.tar_*'
      run "$keldo_tar" c o.tar T
      expect_status 1
      follows err "keldo_tar: result -28" "keldo_tar: o.tar: No space left on device"
      [ ! -e o.tar ] || note "o.tar made" ;;
    tar_unpack)
      # The reader's: the entry it could not write (its second file, d/b).
      mkdir -p T/d && echo a >T/a && echo b >T/d/b && "$keldo_tar" c t.tar T >/dev/null
      raise write ENOSPC b
      run "$keldo_tar" x t.tar X
      expect_status 1
      follows err "keldo_tar: result -10" "keldo_tar: d/b: No space left on device" ;;
    tree_write)
      # "copy -r" keeps the node's line of the entry; the file and the reason follow it.
      mkdir -p D/s/u && echo f >D/s/f && echo g >D/s/u/g
      raise write ENOSPC '.tmp_g_*'
      run "$fsshell" -c "copy -r s t" D
      expect_status 1
      follows out "Error - copy s/u/g t/u/g failed, error code = no space of the file system  (-28)" \
        "t/u/g: No space left on device"
      [ "$(cat D/t/f)" = f ] || note "t/f not copied" ;;
    tree_mkdir)
      # A directory of the tree the host would not make, and the tree's own.
      mkdir -p D/s/u && echo f >D/s/f && echo g >D/s/u/g
      raise mkdir EIO u
      run "$fsshell" -c "copy -r s t" D
      expect_status 1
      follows out "Error - copy -r s/u t/u failed, error code = I/O error (-5)" "t/u: Input/output error"
      raise mkdir EIO t
      run "$fsshell" -c "copy -r s t" D
      follows out "Error - copy -r s t failed, error code = I/O error (-5)" "t: Input/output error" ;;
    cache_check)
      # The check's write the host refused is named after the assertion; the partial writeTest2 goes.
      mkdir D && head -c 512000 /dev/zero >D/writeTest
      raise write ENOSPC writeTest2 5
      run "$fsdiag" D cache
      expect_status 134
      follows err "Assertion \`1==2' failed." "/writeTest2: No space left on device"
      [ ! -e D/writeTest2 ] || note "the test file stayed: $(stat -c %s D/writeTest2) bytes" ;;
    sst_mkdir)
      # The second directory of mkdir1 cannot be made: named, and the test's tree removed.
      mkdir D
      raise mkdir EIO 'o[0-9]*' 2
      run "$fsdiag" D fs_sst
      expect_status 134
      follows err "Assertion \`1==2' failed." "/mkdir1/o1: Input/output error"
      [ -z "$(ls -A D)" ] || note "left in D: $(ls -A D)" ;;
    left_named)
      # A name of its own a program could not remove, even once more, is named with the host's
      # reason, and a run that would have ended 0 ends with 1: no later run of it removes the name.
      # fsdiag's zone file; keldo_fixture's, fsshell's and keldo_tar's old file that a replacement
      # put aside under its temporary's name, the new one standing.
      mkdir E && head -c 512000 /dev/zero >E/writeTest
      raise unlink EIO 'prozone_*' 1+
      run "$fsdiag" E cache
      expect_status 1
      err_says "fsdiag: could not remove prozone_*: Input/output error"
      echo old >o.tar
      raise unlink EIO '.tar_*' 1+
      run "$fixture" "$sample" o.tar
      expect_status 1
      err_says "Clean-up could not remove .tar_*: Input/output error"
      tar -tf o.tar >/dev/null 2>&1 || note "o.tar is not the new archive"
      mkdir -p D/s D/t && echo f >D/s/f && echo old >D/t/f
      raise unlink EIO '.tmp_*' 1+
      run "$fsshell" -c "copy -r s t" D
      expect_status 1
      err_says "fsshell: could not remove */t/.tmp_f_*: Input/output error"
      [ "$(cat D/t/f)" = f ] || note "t/f not copied"
      mkdir T && echo a >T/a && echo old >k.tar
      raise unlink EIO '.tar_*' 1+
      run "$keldo_tar" c k.tar T
      expect_status 1
      err_says "keldo_tar: could not remove *.tar_*: Input/output error" ;;
    pid_write)
      # A "pid" the host would not write is no refusal of what stands there: the run fails.
      mkdir D
      raise write ENOSPC '.pid_*'
      run "$fsdiag" D fs_sstpp
      expect_status 1
      follows err "Cannot write pid" "pid: No space left on device"
      [ ! -e D/pid ] || note "D/pid made" ;;
  esac
  [ "$case_failed" = 0 ] && echo "ok   $title"
  cd .. && rm -rf case
}

for title in in_missing cfg_missing cmdfile_read cfg_readonly cfg_write cfg_flush container_folder rdonly_folder \
  cde_delete ram2file_write ram2file_fstat random_mkdir stress_write iozone_full fixture_read fixture_pack fixture_fails \
  dbfixture_fails fsdiag_cache tar_pack tar_unpack tree_write tree_mkdir cache_check sst_mkdir pid_write left_named; do
  row "$title"
done
exit $fail
