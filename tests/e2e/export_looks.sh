#!/usr/bin/env bash
# An export's name is judged before anything is written: what stands there,
# a file of the session, the rights to it. Only such a judgement refuses the
# export (the session ends as it would without it); a look the host fails
# while it judges (a stat, an open or a listing of what stands at the name)
# judges nothing: the export is lost, as one the host would not write. So no
# session ends 0 with an export unwritten: each faulted run ends 3, the log's
# ERROR RECORD naming the export lost and the file or tree that stood at the
# name kept byte for byte; or, where the look is made again and answers, 0
# with the whole new export in place.
# Arguments: keldo, keldo_fixture, the sample configuration, the sample
# description, the library that fails a program's call on a name
# (raise_at_call).
set -u
RAISER=$(realpath "$5")
. "$(dirname "$0")/sample_case_lib.sh"
. "$(dirname "$0")/files_case_lib.sh"

lost="An export of the session could not be written"
# A table only the session makes, kept in memory: its two files (table2xml)
# are the only names "XT" the session looks at.
memory_table='dm_create_table (TableName=XT, MaxNbrRecords=9, Persistency=Resetsafe, '
memory_table+='(FieldName=a, FieldType=UNSIGNED_INT, FieldLength=4));\ndm_select_table (TableName=XT); dm_add_record (a=5);\n'

# The old files at the export's names, each holding "old NAME"; an older
# "xml" with a subdirectory of its own (the old tree copied from $work).
lay_old() {  # FILE...
  local f
  mkdir -p data
  for f in "$@"; do
    if [ "$f" = xml ]; then cp -a "$work/old_xml" xml; else echo "old $f" >"$f"; fi
  done
}
# Whether FILE holds what lay_old put there: "old FILE", or the old tree.
as_laid() {  # FILE
  if [ "$1" = xml ]; then diff -r xml "$work/old_xml" >/dev/null; else [ "$(cat "$1" 2>/dev/null)" = "old $1" ]; fi
}
# Whether FILE holds the clean session's export.
as_clean() {  # FILE
  if [ "$1" = xml ]; then diff -r xml "$work/clean/xml" >/dev/null; else cmp -s "$1" "$work/clean/$1"; fi
}
reason_of() {  # ERROR
  case $1 in EIO) echo "Input/output error" ;; ESTALE) echo "Stale file handle" ;; esac
}
session() {  # LINES
  run_console "dm\n$1exit\nexit\n" -log run.log
}

# The older "xml": an export of the sample with a subdirectory "sub" the new one lacks.
start_case "an older xml"
session 'db2xml\n'
want_status 0
mkdir -p xml/sub && echo below >xml/sub/f && cp -a xml "$work/old_xml" || note "no older xml: $(tail -c 300 out)"
done_case

# The Ns at which a kind of CALLS calls fails: each of the first three,
# then the middle one and the last (file_faults.sh's debug row spreads more
# of them).
failed_calls() {  # CALLS
  if [ "$1" -le 5 ]; then seq 1 "$1"; else printf '%s\n' 1 2 3 $(($1 / 2)) "$1"; fi
}

# A row: what is faulted | the console's lines (printf escapes) | the
# export's files | the kind of call failed | its error | the names it fails
# on. The calls of that kind on those names a clean session makes fail in
# turn (failed_calls), counted first (raise_at_call's COUNT).
while IFS='|' read -r what lines files kind err names; do
  start_case "$what: the clean session"
  lay_old $files
  keldo_env=("LD_PRELOAD=$RAISER" KELDO_RAISE=COUNT "KELDO_RAISE_COUNT=$kind:$names" "KELDO_RAISE_COUNTS=$PWD/counts")
  session "$lines"
  calls=$(awk '{ print $2 + 0; exit }' counts 2>/dev/null)
  want_status 0
  for f in $files; do as_laid "$f" && note "$f not written"; done
  [ "${calls:-0}" -gt 0 ] || note "no $kind of $names to fail"
  rm -rf "$work/clean" && cp -a . "$work/clean"
  done_case
  for n in $(failed_calls "${calls:-0}"); do
    start_case "$what: $err at $kind $n of $names"
    lay_old $files
    keldo_env=("LD_PRELOAD=$RAISER" "KELDO_RAISE=$err" "KELDO_RAISE_AT=$kind" "KELDO_RAISE_NAME=$names"
      "KELDO_RAISE_NTH=$n")
    session "$lines"
    want_err "raise_at_call: $err at $kind $n of $names"
    case $status in
      0)
        for f in $files; do as_clean "$f" || note "status 0, and $f is not the new export"; done
        ! records_hold "$lost" || note "status 0 with the record [$lost]" ;;
      3)
        has_record "$lost"
        want_out "$(reason_of "$err")"
        for f in $files; do as_laid "$f" || note "status 3, and $f is not as it stood"; done ;;
      *) note "status $status: $(tail -c 300 out)" ;;
    esac
    no_scratch
    done_case
  done
done <<ROWS
table2dml|table2dml t.dml MGSL_Table\n|t.dml|stat|EIO|t.dml
table2sql|table2sql t.sql MGSL_Table dm\n|t.sql|stat|EIO|t.sql
db2sql|db2sql all.sql dm\n|all.sql|stat|EIO|all.sql
table2xml's pair|${memory_table}table2xml XT\n|XT data/XT|stat|EIO|XT
db2xml over an older xml|db2xml\n|xml|list|EIO|xml|sub
db2xml over an older xml, its check before the exchange|db2xml\n|xml|open|ESTALE|xml
ROWS

keldo_env=()

# A refusal stays one: db2xml run with rights the file modes hold (the
# superuser without any capability, as another user is held: its uid stays,
# so that it reaches the case directory wherever TMPDIR is, whose parents
# another user might not search; anyone else as themselves) over an "xml" it
# may not empty: status 0, the reason on the console (and in the log, for
# the judgement before the exchange), the old tree kept. A row: what "xml"
# holds | the message | whether the log names it too.
as_other=()
[ "$root" = 1 ] && as_other=(setpriv --bounding-set=-all --inh-caps=-all --no-new-privs)
while IFS='|' read -r what setup said logged; do
  start_case "db2xml by another user over $what"
  cp -a "$work/old_xml" xml && eval "$setup" && cp -a xml ../before || note "the set-up failed"
  printf 'dm\ndb2xml\nexit\nexit\n' |
    timeout -s KILL "$run_limit" ${as_other[@]+"${as_other[@]}"} "$K" -dbg -in ../sample.tar -log run.log >out 2>err
  status=$?
  want_status 0
  want_out "$said"
  [ "$logged" = no ] || want_log run.log "$said"
  ! records_hold "$lost" || note "a refusal recorded as [$lost]"
  diff -r xml ../before >/dev/null || note "xml is not the old export"
  chmod -R u+rwx xml ../before && rm -rf ../before
  no_scratch
  done_case
done <<'ROWS'
a read-only directory with a file|mkdir xml/locked && echo f >xml/locked/f && chmod 555 xml/locked|Unable to replace the directory :xml/locked: Permission denied|yes
a directory it may not list|mkdir xml/closed && echo f >xml/closed/f && chmod 000 xml/closed|Unable to clean the directory :xml: Permission denied|no
ROWS

end_script
