#!/usr/bin/env bash
# The directories a run makes (the work directories from_<key> and to_<key>,
# a debug session's baseDir_<key>) or is given (the CDE directory) are held
# from the moment they are made or resolved: whatever is put at a name
# beneath them while the run goes, a link to a directory elsewhere included,
# is never followed. A row stops keldo itself at a known call (raise_at_call),
# turns a name of such a directory into a link to "outside" (a directory of
# the user's, holding valid table files and a note), and lets keldo go on.
# Then nothing in outside may have changed (names, kinds, modes, bytes, no
# new file), the work directories, made under umask 000, are the run's alone
# (mode 0700 while it is stopped), and the run ends as the row says: refused
# (status 3, the file at -out as it stood), or done through the directory it
# holds, the link left as it was or removed as a link itself.
# Arguments: keldo, keldo_fixture, the sample configuration, the sample
# description, the library that has a program stop itself at a known call
# (raise_at_call).
set -u
RAISER=$(realpath "$5")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/sample_case_lib.sh"
FSSHELL="" FSDIAG=""
. "$here/files_case_lib.sh" || exit 1

# The user's table files in outside: the sample's and those of its first hop
# (A3.400), whose names are the ones a hop's tree holds: a run that read or
# wrote through the link would take them for its own.
mkdir tables && tar --warning=no-alone-zero-block -xf sample.tar -C tables dm &&
  (mkdir first && cd first && cp "$CFG" rules.cfg &&
    "$K" -in ../sample.tar -cfg rules.cfg -from A3.300 -to A3.400 -out first.tar -log first.log >/dev/null 2>&1 &&
    tar --warning=no-alone-zero-block -xf first.tar dm && cp dm/* ../tables/dm/) ||
  { echo "FAIL making the user's table files"; exit 1; }

# The console lines of the debug rows: an export whose file takes its name
# (where the session stops), then a table made in the container, or none.
export_line='dm table2dml t.dml MGSL_Table\n'
create_line='dm_create_table (TableName=T, MaxNbrRecords=10, Persistency=disk, (FieldName=a, FieldType=UNSIGNED_INT, FieldLength=4));\n'

# ---- the moments --------------------------------------------------------------
# A moment sets where keldo stops itself ($stop: the call, the names, which
# one, the call that must come first or "-"), how it runs (migrate, console
# or cde) and the work directories it has made by then ($held). The moments
# of a migration's second hop count from the first hop's end, where its tree
# moves into from_<key> (its entry "dm" renamed there, or the whole tree where
# a hop renames its directory).
moment() {  # NAME
  run=migrate held="from_KEY to_KEY" lines=""
  case $1 in
    # The first hop's first table file made in its "to" tree.
    first_hop_table) stop="open MGIMGSLTbl34V 1 -" ;;
    # The second hop's first read of a table file of its "to" tree.
    second_hop_table) stop="open MGIMGSLTbl34V 1 rename:dm|from_*" ;;
    # The second hop's step removes a table of its "to" tree, after both
    # databases of the hop are open.
    second_hop_unlink) stop="unlink ZAVO_OAM 1 -" ;;
    # The first hop's tree moved into from_<key>, to_<key> left empty.
    first_hop_moved) stop="rename dm|from_* 1 -" ;;
    # The second hop's copy opens the "dm" it copies from.
    second_hop_copy) stop="open dm 1 rename:dm|from_*" ;;
    # A debug session's first line, an export, has written its file; the
    # next lines make a table and leave, or only leave.
    console_create) run=console held=baseDir_KEY stop="rename t.dml 1 -" lines="$export_line\ndm\n${create_line}exit\nexit\n" ;;
    console_exit) run=console held=baseDir_KEY stop="rename t.dml 1 -" lines="${export_line}exit\n" ;;
    # The CDE step has begun to write the archive's first profile, or has
    # opened the archive itself.
    cde_profile) run=cde stop="open CDMG0001.txt 1 -" ;;
    cde_archive) run=cde stop="open XCDEA001.tar 1 -" ;;
    *) note "no moment $1"; return 1 ;;
  esac
}

# The CDE directory "cde" of the configuration holds an archive of profiles
# with a key file (a name with the site's archive tag); outside holds the
# user's own archive and key file of the same names.
cde_setup() {
  printf 'CDE_FILE_PATH cde\n' >>rules.cfg
  mkdir cde stage && echo "archive's profile" >stage/CDMG0001.txt && echo "archive's key" >stage/key1 &&
    (cd stage && tar -cf ../cde/XCDEA001.tar CDMG0001.txt key1) && rm -r stage &&
    echo "user's archive" >"$outside/XCDEA001.tar" && echo "user's key" >"$outside/key1"
}

# Every entry of outside with its kind, mode and link, and every regular
# file's bytes, one a line.
snapshot() {
  (cd "$outside" && find . -mindepth 1 -printf '%p %y %m %l\n' -type f -exec cksum {} + | sort)
}

# The change made while keldo stands still: "swap NAME" moves NAME aside to
# NAME.real and puts a link to outside in its place, "put NAME" puts the link
# where nothing stands; KEY in NAME is the run's key.
change() {  # VERB NAME
  local name=${2//KEY/$key}
  case $1 in
    swap) mv "$name" "$name.real" && ln -s "$outside" "$name" ;;
    put) ln -s "$outside" "$name" ;;
  esac
}

# Once keldo stopped itself: the run's key (from its zone file's name), the
# modes of the work directories it made, the change, and keldo let go on;
# "../changed" says the change was made. Gives up once the run ended
# ("../ran").
act_when_stopped() {  # VERB NAME
  local pid dir
  pid=$(stopped_pid test ! -e ../ran) || return
  key=$(ls -d prozone_* 2>/dev/null)
  key=${key#prozone_}
  echo "$key" >../key
  for dir in $held; do
    dir=${dir//KEY/$key}
    if [ -d "$dir" ] && [ ! -L "$dir" ]; then echo "$dir $(stat -c %a "$dir")"; else echo "$dir missing"; fi
  done >../modes
  change "$@" >../change.err 2>&1 && : >../changed
  kill -CONT "$pid"
}

# ---- the rows -------------------------------------------------------------------
# A row: moment | change | outcome | text. The outcomes:
#   refused   status 3, the file at -out as it stood
#   made      status 0, the new archive at -out
#   unpacked  status 0, the new archive at -out; the CDE archive unpacked
#             into the directory the run holds (moved to cde.real), where
#             its profile stands and the archive is deleted, "cde" still
#             the link put there
# text: a line of the log (or of a record, its wrap undone), standard output
# or standard error (KEY stands for the run's key).
run_row() {  # INDEX ROW
  local name verb path outcome text at pattern nth after
  IFS='|' read -r name verb outcome text <<<"$2"
  read -r verb path <<<"$verb"
  title="$name: $verb $path"
  case_failed=0
  mkdir "$work/row$1" && cd "$work/row$1" && ln -s ../sample.tar sample.tar && mkdir case outside && cd case ||
    exit 1
  outside=$(realpath ../outside)
  cp "$CFG" rules.cfg && cp "$work"/tables/dm/* "$outside"/ && echo "the user's note" >"$outside/note"
  moment "$name" || exit 1
  [ "$run" = cde ] && { cde_setup || exit 1; }
  echo "old bytes" >out.tar && keep out.tar
  snapshot >../before
  read -r at pattern nth after <<<"$stop"
  [ "$after" = - ] && after=""
  keldo_env=("LD_PRELOAD=$RAISER" KELDO_RAISE=STOP "KELDO_RAISE_AT=$at" "KELDO_RAISE_NAME=$pattern"
    "KELDO_RAISE_NTH=$nth" "KELDO_RAISE_AFTER=$after")
  act_when_stopped "$verb" "$path" &
  local actor=$!
  umask 000
  case $run in
    console) run_console "$lines" -out out.tar -log run.log ;;
    *) run_keldo -out out.tar -log run.log ;;
  esac
  umask 022
  : >../ran
  wait "$actor"
  key=$(cat ../key 2>/dev/null)
  if [ -e ../changed ]; then
    while read -r dir mode; do
      [ "$mode" = 700 ] || note "$dir made under umask 000 is $mode while the run goes, expected 700"
    done <../modes
  elif [ -n "$key" ]; then
    note "the change failed: $(cat ../change.err)"
  else
    note "the run never stopped at $stop: $(head -c 300 err)"
  fi
  want_status "$([ "$outcome" = refused ] && echo 3 || echo 0)"
  case $outcome in
    refused) want_kept out.tar ;;
    made | unpacked) tar -tf out.tar 2>/dev/null | grep -q 'dm/' || note "out.tar is not the new archive" ;;
  esac
  if [ "$outcome" = unpacked ]; then
    want_kind cde link
    grep -qx "archive's profile" cde.real/CDMG0001.txt 2>/dev/null ||
      note "the profile is not in the directory the run held: $(ls -A cde.real 2>&1 | tr '\n' ' ')"
    want_no_file cde.real/XCDEA001.tar
  fi
  text=${text//KEY/$key}
  if [ -n "$text" ]; then
    { records; cat run.log out err; } 2>/dev/null | grep -qF -- "$text" || note "no [$text]; records: $(records | tail -n 3)"
  fi
  local now
  now=$(snapshot)
  [ "$now" = "$(cat ../before)" ] ||
    note "outside changed: $(diff ../before <(echo "$now") | grep '^[<>]' | tr '\n' ' ')"
  no_scratch
  [ "$case_failed" = 0 ] && echo "ok   $title"
  exit "$fail"
}
run_rows run_row <<'ROWS'
# A hop's "to" tree turned into a link: every later access beneath the held
# to_<key> refuses it, the run ends with 3 and its clean-up removes the link
# itself, never what it names.
first_hop_table|swap to_KEY/dm|refused|
second_hop_table|swap to_KEY/dm|refused|
second_hop_unlink|swap to_KEY/dm|refused|
# The "from" tree turned into a link once the hop's databases are open: the
# hop's reads of it refuse the link, the user's tables are never migrated.
second_hop_unlink|swap from_KEY/dm|refused|
# Before the hop opens its "from" database: the folder is no empty one, the
# container cannot be read.
second_hop_table|swap from_KEY/dm|refused|
# A hop empties the work directories and moves entries, never renames them:
# right after the first hop's tree moved, to_<key> is still there, and the
# next hop's emptying removes a link put in it as a link; once that hop's
# copy has laid out a directory, it copies into the very directory it made,
# and the database it opens there refuses the link put at its name: it
# cannot make its folder "dm" where the link stands.
first_hop_moved|put to_KEY/dm|made|
second_hop_copy|swap to_KEY/dm|refused|to_KEY/dm/: File exists
# A debug session's container turned into a link between two console lines:
# a table made then is never made through it, and the archive refuses it.
console_create|swap baseDir_KEY/dm|refused|
console_exit|swap baseDir_KEY/dm|refused|baseDir_KEY/dm: not a regular file
# The CDE directory turned into a link during the unpack, or right as the
# archive is opened: the profiles go into the directory held, whose archive
# is deleted; the user's archive and key file of the same names stay.
cde_profile|swap cde|unpacked|==extractFromTarFile ok!
cde_archive|swap cde|unpacked|==extractFromTarFile ok!
ROWS

end_script
