#!/usr/bin/env bash
# What a run leaves in its working directory, through the real keldo on the
# README's sample: afterwards the directory holds what it held before plus the
# run's outputs, whatever the input and however the run or an earlier one
# ended. A table of cases, each in a fresh directory, then runs on a small
# file system that fills up.
# Arguments: keldo, keldo_fixture, the sample configuration, the sample
# description, the preload raise_at_call.
set -u
RAISER=$(realpath "$5")
. "$(dirname "$0")/sample_case_lib.sh" "$@"
corrupt="Input Tarfile is corrupted, not able untar the file"
too_long="path longer than the 99 characters an archive name holds:"
host=$(printf '%x' "0x$(hostid)")
segment=$(printf 'a%.0s' $(seq 200))

mkdir sample && tar -xf sample.tar -C sample 2>/dev/null

# A key of this host whose process is gone.
dead_key() { echo "${host}_$(printf '%x' "$(sh -c 'echo $$')")"; }
# DIR LEVELS: a file LEVELS directories of 200 characters below DIR, deeper
# than any path the host's calls take.
deep_tree() { (mkdir -p "$1" && cd "$1" && for _ in $(seq "$2"); do mkdir "$segment" && cd "$segment" || exit 1; done && echo x >f); }
# The run's key is its process id: the wrapper makes that run's zone file
# before it becomes keldo.
own_zone() { bash -c 'head -c 8192 /dev/urandom >"prozone_$(printf "%x_%x" "0x$(hostid)" $$)"; exec "$@"' own "$@"; }

# ---- The cases: a set-up, the status, a check ----
kept=""      # names a case expects to stay beside the inputs and outputs
launch=""    # a command keldo is started through

set_deep_entry() {
  cp -r ../sample tree && deep_tree tree/dm 22 && tar -cf in.tar -C tree . && rm -rf tree
}
check_deep_entry() { has_record "$corrupt"; has_record "$too_long dm/aaaa"; }

set_dead_trees() {
  dead=$(dead_key)
  echo z >"prozone_$dead"
  deep_tree "from_$dead" 26
  mkdir -p "baseDir_$dead/dbv/dm" && echo t >"baseDir_$dead/dbv/dm/T"
  cp ../sample.tar in.tar
}

set_own_zone() { cp ../sample.tar in.tar; launch=own_zone; }

set_two_containers() {
  mkdir -p tree/first tree/second && cp -r ../sample/. tree/first && cp -r ../sample/. tree/second
  tar -cf in.tar -C tree . && rm -rf tree
}
check_two_containers() { has_record "$corrupt"; has_record "two database containers in the archive: first and second"; }

# A process id this host no longer runs, but a run (of another PID namespace)
# holds the zone file of that key: it is alive, its names stay.
set_held_zone() {
  dead=$(dead_key)
  exec 4>"prozone_$dead"
  flock -x 4
  mkdir -p "from_$dead/dm" "to_$dead" "baseDir_$dead" && echo t >"from_$dead/dm/T"
  echo t >".tar_${dead}_abc123"
  kept="prozone_$dead from_$dead to_$dead baseDir_$dead .tar_${dead}_abc123"
  cp ../sample.tar in.tar
}
check_held_zone() { exec 4>&-; [ "$(cat "from_$dead/dm/T" 2>/dev/null)" = t ] || note "the live run's file changed"; }

# Names of a dead process id, a user's own: the zone file of that key missing,
# or no regular file (a link to one, a directory). They stay, and the log says
# nothing of them.
set_users_names() {  # ZONE: none, link or dir
  dead=$(dead_key)
  mkdir "from_$dead" "to_$dead" "baseDir_$dead" && echo "my thesis" >"from_$dead/thesis.txt"
  echo t >".tar_${dead}_x" && echo t >".tmp_${dead}_x" && mkdir -p ".tree_${dead}_x/data" && echo t >".tree_${dead}_x/data/T"
  kept="from_$dead to_$dead baseDir_$dead .tar_${dead}_x .tmp_${dead}_x .tree_${dead}_x"
  case $1 in
    link) echo z >zone && ln -s zone "prozone_$dead" && kept="$kept zone prozone_$dead" ;;
    dir) mkdir "prozone_$dead" && kept="$kept prozone_$dead" ;;
  esac
  cp ../sample.tar in.tar
}
check_users_names() {
  [ "$(cat "from_$dead/thesis.txt" 2>/dev/null)" = "my thesis" ] || note "the user's file is gone"
  ! grep -qF "$dead" run.log || note "the log names them: $(grep -F "$dead" run.log | tr '\n' ' ')"
}

# A dead run's names while its zone file stands: each removed and named in the
# log, the zone file last.
set_dead_run() { set_users_names none; echo z >"prozone_$dead"; kept=""; }
check_dead_run() {
  for name in "from_$dead" "to_$dead" "baseDir_$dead" ".tar_${dead}_x" ".tmp_${dead}_x" ".tree_${dead}_x" "prozone_$dead"; do
    log_line "Clean-up removed $name"
  done
  [ "$(grep '^Clean-up removed' run.log | tail -n 1)" = "Clean-up removed prozone_$dead" ] ||
    note "the zone file did not go last: $(grep '^Clean-up' run.log | tr '\n' ' ')"
}

# What the sweep cannot read (the host refuses a listing of the working
# directory or of the output's, or the open of a dead run's zone file) is
# named in the log with the host's reason, and the run goes on: what it could
# not judge stays, and so does the zone file of a run whose names stayed
# beside the output, for the next run.
refuse() {  # KIND NAME: the call the host refuses (raise_at_call)
  launch=refused
  fault=("LD_PRELOAD=$RAISER" KELDO_RAISE=EIO "KELDO_RAISE_AT=$1" "KELDO_RAISE_NAME=$2")
}
refused() { env "${fault[@]}" "$@"; }
set_unread_working() { set_dead_run && kept="from_$dead to_$dead baseDir_$dead .tar_${dead}_x .tmp_${dead}_x .tree_${dead}_x prozone_$dead" && refuse list "case*"; }
check_unread_working() { log_line "Clean-up could not read .: Input/output error"; }
set_unread_zone() { set_unread_working && refuse open "prozone_$dead"; }
check_unread_zone() { log_line "Clean-up could not read prozone_$dead: Input/output error"; }
set_unread_output() {
  dead=$(dead_key)
  echo z >"prozone_$dead" && mkdir "from_$dead" real && echo t >"real/.tar_${dead}_x" && echo old >real/out.tar &&
    ln -s real/out.tar out.tar
  kept="prozone_$dead real"
  cp ../sample.tar in.tar
  refuse list real
}
check_unread_output() {
  log_line "Clean-up removed from_$dead"
  log_line "Clean-up could not read ./real: Input/output error"
  [ -e "real/.tar_${dead}_x" ] || note "the dead run's archive beside the output went"
}

# A dead run's temporaries in the working directory's "data" (table2xml's
# records under a pair's temporary, an export named there): each goes, named
# in the log, the old file waiting under a pair's temporary too; only an old
# file under a file's temporary stays, as one a failed commit kept. A "data"
# that is a link is not followed: what it names stays, unlogged. One whose
# listing is refused is named in the log, and keeps the run's zone file.
set_dead_data() {  # [link]
  dead=$(dead_key)
  echo z >"prozone_$dead" && mkdir real && echo r >real/MGSL_Table && echo t >"real/.pair_${dead}_new" &&
    echo t >"real/.tmp_${dead}_new"
  for kind in pair tmp; do
    echo old >real/old && touch -d 2001-01-01 real/old && mv real/old "real/.${kind}_${dead}_old"
  done
  if [ "${1:-}" = link ]; then ln -s real data && kept="data real"; else mv real data && kept=data; fi
  cp ../sample.tar in.tar
}
check_dead_data() {
  for name in ".pair_${dead}_new" ".tmp_${dead}_new" ".pair_${dead}_old"; do log_line "Clean-up removed data/$name"; done
  [ "$(ls -A data | tr '\n' ' ')" = ".tmp_${dead}_old MGSL_Table " ] || note "data holds: $(ls -A data | tr '\n' ' ')"
}
check_data_link() {
  [ "$(ls -A real | wc -l)" = 5 ] || note "the directory a link named data names holds: $(ls -A real | tr '\n' ' ')"
  ! grep -q "data/" run.log || note "the log names: $(grep "data/" run.log | tr '\n' ' ')"
}
set_unread_data() { set_dead_data && kept="data prozone_$dead" && refuse list data; }
check_unread_data() {
  log_line "Clean-up could not read data: Input/output error"
  [ -e "data/.pair_${dead}_new" ] || note "the dead run's temporary in data went"
}

cases=(
  "an entry deeper than the host's path limit|set_deep_entry|3|check_deep_entry"
  "a deep from_ tree and a baseDir_ tree of dead runs|set_dead_trees|0|:"
  "a leftover zone file of the run's own name|set_own_zone|0|:"
  "two containers|set_two_containers|3|check_two_containers"
  "scratch names of a dead process id whose zone file is held|set_held_zone|0|check_held_zone"
  "a user's names of a dead process id, no zone file of it|set_users_names none|0|check_users_names"
  "a user's names of a dead process id, a link at its zone file's name|set_users_names link|0|check_users_names"
  "a user's names of a dead process id, a directory at its zone file's name|set_users_names dir|0|check_users_names"
  "a dead run's names with its zone file|set_dead_run|0|check_dead_run"
  "a dead run's names, the working directory's listing refused|set_unread_working|0|check_unread_working"
  "a dead run's names, its zone file's open refused|set_unread_zone|0|check_unread_zone"
  "a dead run's archive beside the output, that directory's listing refused|set_unread_output|0|check_unread_output"
  "a dead run's temporaries in data|set_dead_data|0|check_dead_data"
  "a dead run's temporaries behind a link named data|set_dead_data link|0|check_data_link"
  "a dead run's temporaries in data, its listing refused|set_unread_data|0|check_unread_data"
)

# The directory's entries, one a line, sorted.
listing() { ls -A | sort; }
expect_listing() {  # NAME...: the inputs, the outputs and the names kept
  local want
  want=$(printf '%s\n' in.tar rules.cfg "$@" $kept | sort)
  [ "$(listing)" = "$want" ] || note "directory: $(listing | tr '\n' ' ')expected: $(echo $want)"
}

run_row() {  # INDEX ROW: one case in its own directory; the status says whether it held
  IFS='|' read -r title setup want check <<<"$2"
  case_failed=0 kept="" launch=""
  mkdir "case$1" && cd "case$1" && cp "$CFG" rules.cfg
  $setup
  $launch "$K" -cfg rules.cfg -log run.log -from A3.300 -to A3.500 -in in.tar -out out.tar >out 2>err
  status=$?
  expect_status "$want"
  $check
  if [ "$want" = 0 ]; then expect_listing run.log out.tar out err; else expect_listing run.log out err; fi
  [ "$case_failed" = 0 ] && echo "ok   $title"
  exit $fail
}

# The cases run side by side.
pids=()
index=0
for row in "${cases[@]}"; do
  index=$((index + 1))
  (run_row "$index" "$row") &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p" || fail=1; done

# ---- A file system that fills up ----
# The scratch and the output archive on a small file system (the zone file
# takes 5 MB of it), the input, the configuration and the log outside it:
# whatever step runs out of room, the log or standard error gives the host's
# reason and the file system is left empty.
title="runs on a full file system"
cd "$work" && rm -rf case && mkdir case && cd case && cp "$CFG" rules.cfg && cp ../sample.tar in.tar
case_failed=0
if [ -n "$mount_ns" ]; then
  sizes="5016k 5024k 5032k 5040k 5048k 5056k 5064k 5072k 5080k 5096k 5128k 5160k"
  for size in $sizes; do
    mkdir "fs$size"
    $mount_ns sh -c 'mount -t tmpfs -o size=$1 tmpfs "fs$1" && cd "fs$1" &&
        "$0" -cfg ../rules.cfg -log "../run$1.log" -from A3.300 -to A3.500 -in ../in.tar -out out.tar >"../out$1" 2>"../err$1"
        echo $? >"../status$1"; rm -f out.tar; ls -A >"../left$1"' "$K" "$size" &
  done
  wait
  ran_out=0
  for size in $sizes; do
    status=$(cat "status$size")
    [ -s "left$size" ] && note "$size: left behind: $(cat "left$size")"
    case $status in
      0) ;;
      255) grep -q "No space left on device" "err$size" || note "$size: status 255 without the reason: $(cat "err$size")" ;;
      *) log_file="run$size.log"
         records | grep -q ": No space left on device" || note "$size: status $status without the reason; records: $(records)"
         ran_out=1 ;;
    esac
  done
  [ "$ran_out" = 1 ] || note "no run ran out of room after its zone file was made"
  log_file=run.log
  [ "$case_failed" = 0 ] && echo "ok   $title"
else
  skip_case "no mount namespace to mount a small file system in"
fi

end_script
