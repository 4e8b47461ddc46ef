#!/usr/bin/env bash
# A held directory is found by what a path leads to, not by its spelling: in
# a debug session, every spelling of a link put in the held container (its
# own, absolute, with "./" and "//", through a link to the container, out of
# it by ".." and back in) is refused, while a path that only passes through
# the container and leaves it by ".." is the host's, written and read as
# before; and the rules read the CDE profiles through the directory the CDE
# step held, not through a link put at its name since. A link put at a
# folder of the run's tree after the archive is in place goes with the tree
# as a link.
# Arguments: keldo, keldo_fixture, the sample configuration, the sample
# description, the preload raise_at_call, keldo_dump, the header of the CDE
# profile tags.
set -u
RAISER=$(realpath "$5")
DUMP=$(realpath "$6")
TAGS=$(realpath "$7")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/sample_case_lib.sh"
FSSHELL="" FSDIAG=""
. "$here/files_case_lib.sh" || exit 1

# Once keldo stopped itself (raise_at_call): CHANGE (a command) is made,
# "changed" says it was, and keldo goes on. Gives up once the run ended ("ran").
change_when_stopped() {  # CHANGE
  local pid
  pid=$(stopped_pid test ! -e ran) || return
  eval "$1" && : >changed
  kill -CONT "$pid"
}

# ---- a debug session whose lines name the container by its key ------------------
# The session reads LINES ("KEY" in them the run's key, "HERE" the case's
# directory) once its container stands, from a FIFO; its output in "out".
# BEFORE runs once the container stands, before the lines.
container_made() { key=$(ls -d baseDir_* 2>/dev/null) && [ -n "$key" ] && [ -d "$key/dm" ]; }
session() {  # LINES [BEFORE]
  local pid key=""
  mkfifo lines
  timeout -s KILL "$run_limit" "$K" -dbg -in ../sample.tar -log run.log <lines >out 2>err &
  pid=$!
  exec 3>lines
  wait_until "$pid" container_made
  key=${key#baseDir_}
  [ -n "$key" ] || note "the session never made its container"
  [ -z "${2:-}" ] || eval "${2//KEY/$key}"
  local lines=${1//KEY/$key}
  printf '%b' "${lines//HERE/$PWD}" >&3
  exec 3>&-
  wait "$pid"
  status=$?
  rm -f lines
}
want_out() { tr -d '\r' <out | grep -qF -- "$1" || note "output without [$1]: $(tr -d '\r' <out | tail -c 500)"; }
no_out() { ! tr -d '\r' <out | grep -qF -- "$1" || note "output with [$1]"; }

start_case "a path out of the held container by \"..\" is the host's"
session 'dm table2dml baseDir_KEY/../t1.dml MGSL_Table\ndm table2dml HERE/baseDir_KEY/../t2.dml MGSL_Table\ndm\nloaddml baseDir_KEY/dm/../../t1.dml\nloaddml baseDir_KEY/../t2.dml\nexit\nexit\n'
expect_status 0
want_out "dml file baseDir_"
want_out "file baseDir_"
[ -s t1.dml ] && [ -s t2.dml ] || note "the exports did not land beside the container: $(ls)"
[ "$(tr -d '\r' <out | grep -c "parsed successfully")" = 2 ] || note "not both files loaded: $(tr -d '\r' <out)"
done_case

# A file the session would run as a script if it followed the link: it makes
# a table of its own.
evil='dm_create_table (TableName=EVIL, MaxNbrRecords=10, Persistency=disk, (FieldName=a, FieldType=UNSIGNED_INT, FieldLength=4));\n'
start_case "a link in the held container is refused however it is spelt"
mkdir outside && printf "$evil" >outside/evil.dml
spellings=(baseDir_KEY/dm/evil.dml HERE/baseDir_KEY/dm/evil.dml ./baseDir_KEY//dm/./evil.dml lnk/dm/evil.dml
  HERE/lnk/dm/evil.dml baseDir_KEY/../baseDir_KEY/dm/evil.dml baseDir_KEY/dm/../dm/evil.dml)
lines='dm\n'
for spelling in "${spellings[@]}"; do lines+="loaddml $spelling\n"; done
session "${lines}exit\nexit\n" 'ln -s "$PWD/outside/evil.dml" baseDir_KEY/dm/evil.dml && ln -s baseDir_KEY lnk'
[ "$(tr -d '\r' <out | grep -c "Too many levels of symbolic links")" = "${#spellings[@]}" ] ||
  note "not every spelling refused: $(tr -d '\r' <out)"
no_out "parsed successfully"
# The archive refuses the link left in the container, as it refuses anything but files and directories.
expect_status 3
has_record "/dm/evil.dml: not a regular file"
[ ! -e dmModified.tar ] || note "an archive written with the link in the container"
done_case

# ---- the CDE directory ----------------------------------------------------------
tag() { sed -n "s/.*$1 = \"\([^\"]*\)\".*/\1/p" "$TAGS"; }
MG=$(tag cdeMediaGatewayTag)
[ ${#MG} = 4 ] || { echo "FAIL: no profile tag in $TAGS"; exit 1; }
label=$(printf 'u%.0s' $(seq 36))
pattern=$(printf 'p%.0s' $(seq 48))
r35() {
  echo "container version=A3.500 name=site1"
  echo "table MigrMGIMGSLTbl35V"
  echo "rec MGIId=1 MGIPort=2000 mgcType=5 admst=1 userLab=\"$label\""
  echo "table MigrMGSLMGITbl35V"
  echo "rec idMGI=1"
  echo "table MigrMGSLSGITbl35V"
  echo "rec MGIId=1 SGIId=2 SGIIP=3 SGIPort=2905 SGUlab=\"sg\" admst=1"
  echo "table MigrMGSLMGIExtTbl35V"
  echo "rec MGIId=1 TmFmtTp=1 PtFmtS=\"$pattern\" TMAX=2000 MNWDLY=200 MAXRtr=8 ActHbMd=2" \
    "ActHbTm=100 PsvHbMd=1 PsvHbTm=100 RTRMD=1 RTRTM=200"
}

# The CDE step holds "cde" (its open of it arms the stop); the run stops as
# the hop opens its container's config, and "cde" becomes a link to another
# directory of profiles. The hop reads the profile it held: DSCP 46, never
# the other's 31.
start_case "the profiles are read through the directory the CDE step held"
r35 >desc.txt && "$FIXTURE" desc.txt r35.tar >/dev/null || note "keldo_fixture failed"
echo "CDE_FILE_PATH cde" >>rules.cfg
mkdir cde outside && printf 'DSCP_voice 2E\n' >"cde/${MG}0001.cde" && printf 'DSCP_voice 1F\n' >"outside/${MG}0001.cde"
change_when_stopped 'mv cde cde.real && ln -s outside cde' &
swapper=$!
timeout -s KILL "$run_limit" env LD_PRELOAD="$RAISER" KELDO_RAISE=STOP KELDO_RAISE_AT=open KELDO_RAISE_NAME=config \
  KELDO_RAISE_AFTER=open:cde "$K" -in r35.tar -out out.tar -cfg rules.cfg -log run.log -from A3.500 -to A3.600 \
  >out 2>err </dev/null
status=$?
: >ran
wait "$swapper"
[ -e changed ] || note "the run never stopped once the CDE step held its directory: $(head -c 300 err)"
expect_status 0
got=$("$DUMP" out.tar MGSL_MGIInfo | sed -n 's/^rec 0.* MGRDscp=\([^ ]*\).*$/\1/p')
[ "$got" = 46 ] || note "MGRDscp=[$got], expected 46, the held profile's"
[ "$(cat "outside/${MG}0001.cde")" = "DSCP_voice 1F" ] || note "outside changed"
done_case

# ---- a folder of the run's tree turned into a link once the archive stands ------
# The run (a migration, or a debug session) stops as its archive takes its
# name; a folder of its work tree becomes a link to a directory of the
# user's. The clean-up removes the link as a link, the directory the run made
# with the rest, and never anything of the user's.
folder_turned_into_a_link() {  # TREE FOLDER ARCHIVE KELDO-ARGUMENTS...
  local tree=$1 folder=$2 archive=$3
  shift 3
  mkdir outside && echo "the user's" >outside/note
  change_when_stopped "key=\$(ls -d ${tree}_*) && mv \"\$key/$folder\" \"\$key/$folder.real\" &&
    ln -s \"\$PWD/outside\" \"\$key/$folder\"" &
  local swapper=$!
  printf 'exit\n' | timeout -s KILL "$run_limit" env LD_PRELOAD="$RAISER" KELDO_RAISE=STOP KELDO_RAISE_AT=rename \
    KELDO_RAISE_NAME="$archive" "$K" "$@" >out 2>err
  status=$?
  : >ran
  wait "$swapper"
  [ -e changed ] || note "the run never stopped with its tree standing: $(head -c 300 err)"
  expect_status 0
  [ "$(cat outside/note 2>/dev/null)" = "the user's" ] && [ "$(ls -A outside)" = note ] ||
    note "outside changed: $(ls -A outside)"
  [ -z "$(ls -d ${tree}_* 2>/dev/null)" ] || note "the work tree stayed: $(ls -R ${tree}_* | head -c 300)"
}
for folder in dm dmprot; do
  start_case "a link put at $folder of a migration's tree goes as a link"
  folder_turned_into_a_link from "$folder" out.tar -in ../sample.tar -out out.tar -cfg rules.cfg -log run.log \
    -from A3.300 -to A3.500
  done_case
  start_case "a link put at $folder of a debug session's tree goes as a link"
  folder_turned_into_a_link baseDir "$folder" dmModified.tar -dbg -in ../sample.tar -log run.log
  done_case
done

end_script
