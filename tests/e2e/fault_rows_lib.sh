# The rows of the tables that fault a program once for each call it makes
# (file_faults.sh fails the call, signal_faults.sh raises a signal right after
# it), over every program and mode the build links: the rows, their runs and
# inputs, the case directory, the snapshot two runs are compared by, the Ns
# of a kind a row is faulted at, the judgement of what a run that failed
# leaves, the runner of a kind's cases and the check of the build's programs.
# Sourced first: it runs nothing. A table then sets what is its own (dense
# and spread for points, the kinds another table covers),
# calls open_table with its arguments, and for a row select_row and
# start_row before its runs.

# ---- the rows ---------------------------------------------------------------------
# NAME PROGRAM: the program's path in the build. Each row has run_NAME (its
# command in the case directory, which holds the inputs the row's "inputs"
# names), and the patterns of the names its own temporaries and its input
# carry (temp_NAME, in_NAME: shell patterns of a name's last component, '|'
# between them; "" where it has none).
rows=(
  "cap           keldo"
  "cap_trc       keldo"
  "migration     keldo"
  "debug         keldo"
  "fixture_tar   keldo_fixture"
  "fixture_dir   keldo_fixture"
  "dbfixture     tools/dbfixture"
  "dbcheck       tools/dbfixture"
  "tar_c         tools/keldo_tar"
  "tar_x         tools/keldo_tar"
  "dump          keldo_dump"
  "fsshell_copy  tools/fsshell"
  "fsshell_tree  tools/fsshell"
  "fsdiag_sst    tools/fsdiag"
  "fsdiag_cache  tools/fsdiag"
)
# The kinds of a row another table covers (file_faults.sh), and what a failed
# run may leave beside what the clean run leaves (failed_run_leaves): none
# unless the table says.
covered=()
may_leave=""
# A table's start, once it set what is its own: with "--rows", the rows'
# names, one a line, and the end; else its arguments (BUILD
# raise_at_call.so rules.cfg sample33.fixture ROW) and the case helpers.
open_table() {  # --rows | BUILD RAISER CFG SAMPLE ROW
  local line
  if [ "${1:-}" = --rows ]; then
    for line in "${rows[@]}"; do echo "${line%% *}"; done
    exit 0
  fi
  build=$1 raiser=$2 CFG=$3 sample=$4 only=$5
  log_file=run.log
  . "$(dirname "${BASH_SOURCE[0]}")/case_lib.sh"
}

# ---- the rows' runs, each in its case directory ---------------------------------
# Standard output goes to std.out (an output compared as the files are),
# standard error to std.err (the preload's line and the reasons); TMPDIR is
# the case's "tmp". Each takes the place of the run's own subshell (run_row):
# no shell stands between the table and the program's status.
run_cap() { exec "$build/keldo" -cap -cfg rules.cfg -log cap.log; }
run_cap_trc() { exec "$build/keldo" -cap -trc -cfg rules.cfg -log cap.log; }
# Two hops, the trace, and a tag line rewritten into the configuration.
run_migration() { exec "$build/keldo" -in s33.tar -cfg rules.cfg -from A3.300 -to A3.500 -loopback 1 -trc -out out.tar -log run.log; }
# A session that changes a table and writes every kind of export.
run_debug() { exec "$build/keldo" -dbg -in s33.tar -out mod.tar -log d.log <session; }
run_fixture_tar() { exec "$build/keldo_fixture" sample.fixture new.tar; }
run_fixture_dir() { exec "$build/keldo_fixture" sample.fixture newdir; }
run_dbfixture() { exec "$build/tools/dbfixture" make good.fix C1; }
run_dbcheck() { exec "$build/tools/dbfixture" check C; }
run_tar_c() { exec "$build/tools/keldo_tar" c k.tar T; }
run_tar_x() { exec "$build/tools/keldo_tar" x t.tar X; }
run_dump() { exec "$build/keldo_dump" s33.tar; }
run_fsshell_copy() { exec "$build/tools/fsshell" -c "copy s/f c" D; }
run_fsshell_tree() { exec "$build/tools/fsshell" -c "copy -r s t" D; }
run_fsdiag_sst() { exec "$build/tools/fsdiag" -kib 4096 S fs_sst; }
run_fsdiag_cache() { exec "$build/tools/fsdiag" E cache; }

keldo_temps='.tmp_*|.tar_*|.tree_*|.pair_*'
temp_cap=$keldo_temps in_cap='rules.cfg'
temp_cap_trc=$keldo_temps in_cap_trc='rules.cfg'
temp_migration=$keldo_temps in_migration=''
temp_debug=$keldo_temps in_debug=''
temp_fixture_tar='.keldo_fixture*|.tar_*|.tmp_*' in_fixture_tar='sample.fixture'
temp_fixture_dir='.keldo_fixture*|.tar_*|.tmp_*' in_fixture_dir='sample.fixture'
temp_dbfixture='.tmp_*|.dbfixture*' in_dbfixture='good.fix'
temp_dbcheck='' in_dbcheck='config|T|U'
temp_tar_c='.tar_*|.tmp_*' in_tar_c='a|b'
temp_tar_x='.tmp_*' in_tar_x='t.tar'
temp_dump='keldo_dump.*|*' in_dump=''
temp_fsshell_copy='.tmp_*' in_fsshell_copy='f'
temp_fsshell_tree='.tmp_*' in_fsshell_tree='f|g'
temp_fsdiag_sst='pid|.tmp_*' in_fsdiag_sst=''
temp_fsdiag_cache='pid|.tmp_*' in_fsdiag_cache='writeTest'

# The inputs each row's case directory starts with (copied from the
# script's base directory), and those of them the row must never change.
inputs_cap="rules.cfg cap.log" keep_cap=""
inputs_cap_trc="rules.cfg cap.log" keep_cap_trc=""
inputs_migration="rules.cfg s33.tar out.tar" keep_migration="s33.tar"
inputs_debug="s33.tar session data xml t.dml t.sql all.sql MGSL_Table" keep_debug="s33.tar session"
inputs_fixture_tar="sample.fixture new.tar" keep_fixture_tar="sample.fixture"
inputs_fixture_dir="sample.fixture" keep_fixture_dir="sample.fixture"
inputs_dbfixture="good.fix" keep_dbfixture="good.fix"
inputs_dbcheck="C" keep_dbcheck="C"
inputs_tar_c="T k.tar" keep_tar_c="T"
inputs_tar_x="t.tar" keep_tar_x="t.tar"
inputs_dump="s33.tar" keep_dump="s33.tar"
inputs_fsshell_copy="D" keep_fsshell_copy="D/s"
inputs_fsshell_tree="D" keep_fsshell_tree="D/s"
inputs_fsdiag_sst="S" keep_fsdiag_sst=""
inputs_fsdiag_cache="E" keep_fsdiag_cache="E/writeTest"

# The row's outputs, each a path of the case directory (everything below it,
# for a directory): after a run that failed, each holds what stood there
# before the run (nothing, for a new name) or the clean run's whole output,
# never a part of it; "DIR/*" a tree written entry by entry, each entry so
# ("copy -r" goes on past an entry it could not copy). keldo_tar x's DIR is
# whole or absent: an unpack that did not end removes the DIR it made. A log
# is the run's diary, judged by the records it holds, not so.
outputs_cap="" outputs_cap_trc=""
outputs_migration="out.tar rules.cfg"
outputs_debug="mod.tar data/MGSL_Table xml t.dml t.sql all.sql MGSL_Table"
outputs_fixture_tar="new.tar" outputs_fixture_dir="newdir"
outputs_dbfixture="C1" outputs_dbcheck=""
outputs_tar_c="k.tar" outputs_tar_x="X"
outputs_dump=""
outputs_fsshell_copy="D/c" outputs_fsshell_tree="D/t/*"
outputs_fsdiag_sst="" outputs_fsdiag_cache=""

# The row ROW's program, temporaries, inputs, outputs, into name, program,
# temps, ins, inputs, keep and outputs.
select_row() {  # ROW
  local line
  for line in "${rows[@]}"; do
    read -r name program <<<"$line"
    [ "$name" = "$1" ] && break
  done
  [ "$name" = "$1" ] || { echo "FAIL no row $1"; exit 1; }
  temps=$(eval echo "\"\$temp_$name\"") ins=$(eval echo "\"\$in_$name\"")
  inputs=$(eval echo "\"\$inputs_$name\"") keep=$(eval echo "\"\$keep_$name\"")
  outputs=$(eval echo "\"\$outputs_$name\"")
}

# ---- the programs of the build -----------------------------------------------------
# Every program the build links has a row or a line of exempt_programs
# (case_lib.sh); each covered kind names a row.
programs_check() {  # BUILD_NINJA
  local line program name
  title="the programs of $1"
  programs_have_places "$1" "$(for line in "${rows[@]}"; do read -r _ program <<<"$line"; echo "$program"; done)"
  for line in "${covered[@]}"; do
    read -r name _ <<<"$line"
    grep -q "^$name " <<<"$(printf '%s\n' "${rows[@]}")" || note "covered: $name is no row"
  done
  [ "$fail" = 0 ] && echo "ok   $title: each has a row or a reason"
}
# The check proven: a build that links one program more, of no row, fails it
# naming that program.
programs_self() {
  local out
  sed -n '/_EXECUTABLE_LINKER__/{p;q}' "$build/build.ninja" | sed 's%^build [^ :]*%build tools/newtool%' >planted.ninja
  cat "$build/build.ninja" >>planted.ninja
  out=$(fail=0; programs_check planted.ninja)
  title="a program of the build without a row"
  [[ $out == *"FAIL "*"tools/newtool: no row in $(basename "$0")"* ]] || note "not named: $out"
  [ "$case_failed" = 0 ] && echo "ok   $title is named"
}

# ---- inputs ------------------------------------------------------------------------
make_base() {
  mkdir base && cd base || exit 1
  cp "$CFG" rules.cfg && cp "$sample" sample.fixture
  "$build/keldo_fixture" sample.fixture s33.tar >/dev/null || { echo "FAIL fixture"; exit 1; }
  printf '%s\n' dm 'dm_select_table (TableName=MGSL_Table); dm_add_record (mgIfNbr=2);' 'table2dml t.dml MGSL_Table' \
    'table2xml MGSL_Table' 'table2sql t.sql MGSL_Table dm' db2xml 'db2sql all.sql dm' exit exit >session
  # The files the rows replace stand already: older exports of the container
  # before the session's change, an older archive, log and copy.
  mkdir data
  sed '2d' session | "$build/keldo" -dbg -in s33.tar -out old.tar -log old.log >/dev/null 2>&1 &&
    rm old.tar old.log || { echo "FAIL the older exports"; exit 1; }
  # An older archive of other members: the judge tells it from the clean run's by its bytes.
  mkdir old && seq 1 2000 >old/member && tar -cf out.tar -C old member && rm -r old &&
    cp out.tar new.tar && cp out.tar k.tar && echo "old log" >cap.log || { echo "FAIL the older archives"; exit 1; }
  printf 'table T max=3\nfield a ulong 4\nfield s string 8\nrecord 0 a=1 s="ab"\nrecord 2 a=3\nend\n' >good.fix
  "$build/tools/dbfixture" make good.fix C || { echo "FAIL dbfixture make"; exit 1; }
  mkdir -p T/sub && echo top >T/a && echo below >T/sub/b
  "$build/tools/keldo_tar" c t.tar T >/dev/null || { echo "FAIL keldo_tar"; exit 1; }
  mkdir -p D/s/u E && echo hello >D/s/f && echo world >D/s/u/g && echo old >D/c
  head -c 512000 /dev/zero | tr '\0' 'w' >E/writeTest
  # fs_sst makes, writes and removes a "writeTest" of its own: its directory holds none.
  mkdir S
  cd ..
}

# ---- one row's runs ----------------------------------------------------------------
# What every case directory starts as, the directory "inputs": the row's
# inputs, a TMPDIR of its own.
make_inputs() {
  local input copied=()
  for input in $inputs; do copied+=("base/$input"); done
  mkdir -p inputs/tmp && cp -a "${copied[@]}" inputs/ || exit 1
}
# A case directory: a copy of "inputs".
fresh_case() {  # DIR
  cp -a inputs "$1" || exit 1
}
# The row's run in the current directory, with ENV... in its environment.
run_row() {  # ENV...
  (export TMPDIR="$PWD/tmp" "$@"; "run_$name") >std.out 2>std.err </dev/null
}
# What two runs share of the case directory (or of PATHs of it): every name,
# and every file's bytes, but for what differs from run to run by nature: a
# log's times and run keys, an archive's headers (its members' names and
# bytes stand for it; a ".tar" that is no whole archive, its bytes),
# fsdiag's "pid" (the process's number).
snapshot() {  # [PATH...]: the whole case directory, or those paths (./P)
  local path members
  if [ "$#" = 0 ]; then set -- . -mindepth 1; fi
  find "$@" -path ./std.err -prune -o -print 2>/dev/null | LC_ALL=C sort | while read -r path; do
    if [ -L "$path" ]; then
      echo "link $path"
    elif [ -d "$path" ]; then
      echo "dir $path"
    elif [[ $path == */pid ]]; then
      echo "pid $path"
    elif [[ $path == *.tar ]] && members=$(tar -tf "$path" 2>/dev/null); then
      echo "tar $path $(cksum <<<"$members") $(tar -xOf "$path" | cksum)"
    elif [[ $path == *.log || $path == */dmErrorLog ]]; then
      echo "log $path $(sed -E -e 's/[0-9a-f]+_[0-9a-f]+/KEY/g' -e 's/(Start time :|End Time :|time +:).*/\1T/' \
        -e 's/[A-Z][a-z][a-z] [A-Z][a-z][a-z] [ 0-9][0-9] [0-9:]{8} [0-9]{4}/T/g' "$path" | cksum)"
    else
      echo "file $path $(cksum <"$path")"
    fi
  done
}
# The row's clean run, taken once: the inputs as copied (the directory
# "inputs"), its status, its snapshot before (base.snap) and after
# (clean.snap; a snapshot that did not hold from run to run would fail every
# faulted run that ends as the clean one, never pass one), and its
# counts of the calls COUNTING names (raise_at_call's KELDO_RAISE_COUNT:
# every call, as a failed call counts them, or with $count_succeeded=1 those
# that succeeded, as a signal counts them), with MARK (KIND:PATTERNS,
# KELDO_RAISE_MARK) those before the last such call too ("decided:KIND N").
clean_run() {  # COUNTING [MARK]
  make_inputs
  fresh_case clean
  (cd clean && snapshot >../base.snap && run_row LD_PRELOAD="$raiser" KELDO_RAISE=COUNT KELDO_RAISE_OMIT='std.out|std.err' \
      KELDO_RAISE_COUNTS="$work/counts" KELDO_RAISE_COUNT="$1" KELDO_RAISE_MARK="${2:-}" \
      KELDO_RAISE_COUNT_SUCCEEDED="${count_succeeded:-}"
    echo $? >../clean.status; snapshot >../clean.snap)
  clean_status=$(<clean.status)
}
# The selected row's base and its clean run, said: the start of every row.
start_row() {  # COUNTING [MARK]
  make_base
  title="$name: the clean run"
  clean_run "$@"
  echo "ok   $name: clean status $clean_status, counts $(tr -s '\n' ' ' <counts)"
}
# The Ns at which a kind of CALLS calls is faulted, one a line: every one up
# to $dense, else $spread of them spread evenly, the first and the last among them.
points() {  # CALLS
  local calls=$1 i
  if [ "$calls" -le "$dense" ]; then
    seq 1 "$calls"
  else
    for ((i = 0; i < spread; ++i)); do echo $((1 + i * (calls - 1) / (spread - 1))); done | uniq
  fi
}
# The count of a kind the clean run made (in its first group of the kind).
count_of() {  # KIND
  awk -v kind="$1" '$1 == kind { print $2 + 0; exit }' counts
}

# ---- what a run leaves -------------------------------------------------------------
# Where the case directory (the current one) and the directory DIR differ,
# into "differ", a path a line: "+ ./P" a name only the case holds (also in
# "added"), "- ./P" one only DIR holds (also in "removed"), "~ ./P" one both
# hold with other bytes or of another kind (also in "changed", an array).
# One diff, read by the shell itself: a table asks at every run, and looks
# closer (snapshot) only at what it names.
against() {  # DIR
  local line rest dir word words
  differ="" added="" removed="" changed=()
  while IFS= read -r line; do
    if [[ $line == "Only in "* ]]; then
      rest=${line#Only in } && dir=${rest%%: *}
      if [[ $dir == "$1" || $dir == "$1"/* ]]; then
        differ+="- .${dir#"$1"}/${rest#*: }"$'\n' removed+=".${dir#"$1"}/${rest#*: } "
      else
        differ+="+ $dir/${rest#*: }"$'\n' added+="$dir/${rest#*: } "
      fi
      continue
    fi
    read -ra words <<<"$line"
    for word in "${words[@]}"; do
      [[ $word == . || $word == ./* ]] || continue
      differ+="~ ${word%:}"$'\n' changed+=("${word%:}")
      break
    done
  done < <(LC_ALL=C diff -rq --no-dereference "$1" . 2>&1)
}
# Whether LINES (against's) name PATH or a path below it.
names_path() {  # LINES PATH
  [[ $'\n'$1$'\n' == *" ./$2"[$'\n'/]* ]]
}
# The lines of the snapshot in FILE of each PATH (./P) and of everything below it.
snap_lines() {  # FILE PATH...
  awk 'FNR == NR { want[$0]; next } { for (p in want) if ($2 == p || index($2, p "/") == 1) { print; next } }' \
    <(printf '%s\n' "${@:2}") "$1"
}
# Each of the row's outputs holds what stood there before the run, byte for
# byte, or the clean run's whole output: the bytes copied in or the clean
# run's (VS_BASE, VS_CLEAN: against's lines for the row's inputs as copied
# and for the clean run), else the clean run's as the snapshot compares them
# (an archive by its members). An output spelt DIR/* is a tree written entry
# by entry: each name below DIR holds what stood there or the clean run's
# whole entry.
outputs_whole() {  # VS_BASE VS_CLEAN
  local path got clean
  for path in $outputs; do
    { ! names_path "$1" "${path%/\*}" || ! names_path "$2" "${path%/\*}"; } && continue
    if [[ $path == */\* ]]; then
      got=$(snapshot "./${path%/\*}" | awk 'FILENAME != "-" { whole[$0]; next } !($0 in whole) { print $2 }' \
        "$work/clean.snap" "$work/base.snap" -)
      [ -z "$got" ] || note "entries of its output ${path%/\*} neither what stood there nor the clean run's: ${got:0:300}"
      continue
    fi
    got=$(snapshot "./$path") clean=$(snap_lines "$work/clean.snap" "./$path")
    [ "$got" = "$clean" ] ||
      note "its output $path is neither what stood there nor the clean run's: $(diff <(echo "$got") <(echo "$clean") | head -c 400)"
  done
}
# Whether NAME's last component matches one of PATTERNS ('|' between them).
name_matches() {  # NAME PATTERNS
  local pattern patterns
  IFS='|' read -ra patterns <<<"$2"
  for pattern in "${patterns[@]}"; do
    [[ ${1##*/} == $pattern ]] && return 0
  done
  return 1
}
# A run that failed (status STATUS) leaves its input as the clean run does,
# each output whole, and no name that a clean run does not leave, but for
# those $may_leave (a shell pattern of ./PATHs, none where empty) lets stand
# that are none of the row's temporaries.
failed_run_leaves() {  # STATUS
  local path vs_clean left=""
  against "$work/clean"
  vs_clean=$differ
  for path in $added; do
    [[ -n $may_leave && $path == $may_leave ]] && ! name_matches "$path" "$temps" || left+="$path "
  done
  for path in $keep; do
    ! names_path "$vs_clean" "$path" || note "its input $path changed"
  done
  for path in $outputs; do
    names_path "$vs_clean" "${path%/\*}" || continue
    against "$work/inputs"
    outputs_whole "$differ" "$vs_clean"
    break
  done
  [ -z "$left" ] || note "status $1, and left what a clean run does not: ${left:0:300}"
}
# A run that ended with the clean run's status (STATUS) as the clean one:
# every name, every file byte for byte as the snapshot compares them.
as_clean_run() {  # STATUS
  against "$work/clean"
  [ -z "$added$removed" ] || note "status $1 as a clean run, but not its names: ${differ:0:600}"
  [ "${#changed[@]}" = 0 ] || [ "$(snapshot "${changed[@]}")" = "$(snap_lines "$work/clean.snap" "${changed[@]}")" ] ||
    note "status $1 as a clean run, but not its files: $(diff <(snapshot "${changed[@]}") <(snap_lines "$work/clean.snap" "${changed[@]}") | head -c 600)"
}

# ---- the runner ---------------------------------------------------------------------
# A case of its own: DIR made afresh with the row's inputs and entered.
case_begin() {  # DIR
  case_failed=0
  fresh_case "$1"
  cd "$1" || exit 1
}
# Back in the work directory (the kind's runner removes the case); a
# developer's look at a failed case: KELDO_FAULTS_KEEP names a directory
# that gets it and the clean one. Whether the case was judged sound.
case_end() {  # DIR
  cd "$work" || exit 1
  [ "$case_failed" = 0 ] || [ -z "${KELDO_FAULTS_KEEP:-}" ] || cp -a "$1" clean "$KELDO_FAULTS_KEEP/" 2>/dev/null
  [ "$case_failed" = 0 ]
}
# Runs CASE FAULT N (a function: status 0 judged sound, its directory a
# case_* of the work directory) for each N of a kind of CALLS calls (points),
# as many at once as rows_at_once, and removes the cases: whether every run
# was judged sound.
fault_kind() {  # CASE FAULT CALLS
  local n pids=() at_once bad=0
  at_once=$(rows_at_once)
  for n in $(points "$3"); do
    ("$1" "$2" "$n") </dev/null &
    pids+=($!)
    if [ "${#pids[@]}" -ge "$at_once" ]; then
      wait "${pids[0]}" || bad=1
      pids=("${pids[@]:1}")
    fi
  done
  for n in "${pids[@]}"; do wait "$n" || bad=1; done
  rm -rf case_*
  [ "$bad" = 0 ] || fail=1
  return "$bad"
}
# The judgement of an output proven on a plant, no program run: "out.tar"
# holding what stood there (an older archive) or the clean run's whole
# archive (its bytes, or its members under other headers) passes; the new
# archive cut short, the older one cut short, and the older one that lost its
# end record or took other headers (its members as they were) are named.
outputs_self() {
  local state got vs_base outputs=out.tar
  title="an output cut short or an older one damaged"
  mkdir inputs clean plant && cd plant || exit 1
  seq 1 2000 >member && tar -cf old member && seq 1 3000 >member && tar -cf new member &&
    head -c 4096 new >cut && tar --mtime=@0 -cf renew member && head -c 4096 old >oldcut &&
    head -c "$(($(stat -c %s old) - 1024))" old >oldend && seq 1 2000 >member && tar --mtime=@0 -cf oldre member
  cp old ../inputs/out.tar && cp new ../clean/out.tar
  (cd ../inputs && snapshot >"$work/base.snap") && (cd ../clean && snapshot >"$work/clean.snap")
  for state in old new renew cut oldcut oldend oldre; do
    mkdir "$state.case" && cp "$state" "$state.case/out.tar" && cd "$state.case" || exit 1
    against "$work/inputs" && vs_base=$differ && against "$work/clean"
    got=$(outputs_whole "$vs_base" "$differ")
    case $state in
      old | new | renew) [ -z "$got" ] || note "out.tar $state judged [$got]" ;;
      *) [[ $got == *"its output out.tar is neither"* ]] || note "out.tar $state not named: [$got]" ;;
    esac
    cd ..
  done
  cd "$work" && rm -rf plant inputs clean
  [ "$case_failed" = 0 ] && echo "ok   $title is named, the old and the whole new one pass"
}
