# Sourced by read_faults.sh once its helpers stand (migrate, keldo_reference,
# keldo_row, keldo_next, row, named, work_names, and sweep, the batch runner
# of fault_sweep_lib.sh): the tables that choose their own rows, each judged
# as read_faults.sh judges a row, each sweep failing where none of its rows
# hit; the script ends here.
#   full KIND ERR   a container with tables in dm, dmprot and dmrdonly and a
#                   CDE archive whose profile the route reads (3.3 to 4.1
#                   with rules60.cfg and CDE_FILE_PATH), the Nth call of the
#                   kind failing: on the CDE's names (its directory, archive
#                   and profile) every N; on dmprot's and dmrdonly's names and
#                   their tables every N up to 4, then every 40th (the
#                   folders are listed some 330 times, looked at some 220;
#                   neither is ever sought in or duplicated: seek and dup
#                   sweep any name only);
#                   on any name every N up to 5, then every 100th (a run of
#                   six hops makes up to about 1,100 calls of a kind: every N
#                   would cost three times the sample's whole table, mostly
#                   for the readers that table sweeps already)
#   cde scenario EIO  the sample with the CDE archive to 4.1: a clean run
#                   takes the profile's values (MGSL_MGIInfo.MGRDscp 46,
#                   MGSL_MGIExt.MWDly 7); EIO at the first and second read of
#                   the profile (the first lookup's text and end), at the
#                   third (the second lookup's text), at the read of the
#                   archive and at the listing of its directory each end the
#                   run with status 3 and a record naming the file and the
#                   reason
#   keldo|full limit EMFILE  the sample's run (3.3 to 3.5) or the container's
#                   under ulimit -n N, every N from 10 up to the first that
#                   succeeds
# Further arguments: keldo_dump, the configuration of the releases up to 6.0
# and dbfixture.
DUMP=$(realpath "${10}")
CFG60=$(realpath "${11}")
DBFIXTURE=$(realpath "${12}")

# ---- the inputs --------------------------------------------------------------------
# The CDE archive: one media-gateway profile, as GNU tar packs it.
mkdir stage && printf 'DSCP_voice 2E\nmaxWaitingDelay 7\n' >stage/CDMG0001.cde &&
  tar -cf cde.tar -C stage CDMG0001.cde && rm -rf stage || { echo "FAIL the CDE archive"; exit 1; }
# The container: the sample, a table in dmprot and one in dmrdonly beside it.
mkdir full && tar -xf sample.tar -C full 2>/dev/null && cat >full/extra.fix <<'EOF' &&
keepconfig
table PRTX dir=dmprot id=0x0801 max=4 level=2
field a ulong 4
field s string 8
record 0 a=9 s="prot"
end
table ROTBL dir=dmrdonly id=0x0C00 max=4 level=4
field a ulong 4
field s string 8
record 0 a=7 s="ro"
record 1 a=8 s="only"
end
EOF
  "$DBFIXTURE" make full/extra.fix full && rm full/extra.fix && tar -cf full.tar -C full config dm dmprot dmrdonly &&
  rm -rf full || { echo "FAIL the container"; exit 1; }

# ---- the runs ------------------------------------------------------------------------
# A run to 4.1 with the releases up to 6.0 and the CDE directory "cde" of its
# own directory, made with the archive at the directory's first run (the
# next run finds it as the first left it); pattern, when set, the names
# whose calls count.
cde_migrate() {  # INPUT [ENV...]
  local input=$1
  shift
  { [ -d cde ] || { mkdir cde && cp ../cde.tar cde/XCDEA001.tar; }; } &&
    { grep -q '^CDE_FILE_PATH' rules.cfg || echo "CDE_FILE_PATH $PWD/cde" >>rules.cfg; } || return 99
  timeout -s KILL 120 env "$@" ${pattern:+"KELDO_RAISE_NAME=$pattern"} "$K" -in "../$input" -cfg rules.cfg \
    -from A3.300 -to A4.100 -out out.tar -log run.log >out 2>err </dev/null
}
case $what in
  full) migrate() { cde_migrate full.tar "$@"; } ;;
  cde) migrate() { cde_migrate sample.tar "$@"; } ;;
esac
[ "$what" = keldo ] || CFG=$CFG60

# The value of a field in the first record of a table of the archive.
field_of() {  # ARCHIVE TABLE FIELD
  "$DUMP" "$1" "$2" | sed -n "s/^rec 0.* $3=\([^ ]*\).*$/\1/p"
}
# The clean run, and what it must hold: the profile's values, the tables of dmprot and dmrdonly.
reference() {
  title="$what: the clean run"
  keldo_reference
  [ "$what" = keldo ] && return
  [ "$(field_of clean/out.tar MGSL_MGIInfo MGRDscp)" = 46 ] || note "MGRDscp $(field_of clean/out.tar MGSL_MGIInfo MGRDscp)"
  [ "$(field_of clean/out.tar MGSL_MGIExt MWDly)" = 7 ] || note "MWDly $(field_of clean/out.tar MGSL_MGIExt MWDly)"
  [ "$what" = full ] || return
  [ "$(field_of clean/out.tar dmprot/PRTX s)" = '"prot"' ] || note "dmprot/PRTX: $("$DUMP" clean/out.tar dmprot/PRTX)"
  [ "$(field_of clean/out.tar dmrdonly/ROTBL s)" = '"ro"' ] || note "dmrdonly/ROTBL: $("$DUMP" clean/out.tar dmrdonly/ROTBL)"
}

# ---- the rows ------------------------------------------------------------------------
# Row N of a sweep, in a directory of its own: keldo_row's judgement, the
# sweep's end where the run made fewer such calls.
sweep_row() {  # TAG N
  title="$what: $kind $2 $err of '$pattern'"
  case_failed=0
  mkdir "n$1_$2" && cd "n$1_$2" || exit 1
  keldo_row "$2"
  row_exit $?
}
# The run under a limit of N open descriptors, judged as keldo_row judges a
# run; the sweep ends once it succeeded: equal to the clean run, or unlike it
# (a failure).
limit_row() {  # TAG N
  title="$what: ulimit -n $2"
  case_failed=0
  mkdir "n$1_$2" && cd "n$1_$2" || exit 1
  cp "$CFG" rules.cfg && echo "old bytes" >out.tar
  (ulimit -n "$2" && migrate)
  status=$?
  keldo_judge
  [ "$status" = 0 ] || exit "$case_failed"
  [ "$case_failed" = 0 ] && exit "$sweep_ended"
  exit "$sweep_failed"
}
# A row of the scenario: keldo_row's judgement, and the run must have failed
# with status 3 and a record naming the file and the reason.
scenario_row() {  # N FILE
  title="$what: $kind $1 of $2"
  case_failed=0
  mkdir "n$2_$1" && cd "n$2_$1" || exit 1
  keldo_row "$1"
  [ $? = "$sweep_ended" ] && note "no $kind $1 of $2"
  [ "$status" = 3 ] || note "status $status"
  records_hold "$2: $reason" || note "no record [$2: $reason]: $(records | tail -n 2)"
  exit "$case_failed"
}

# ---- the tables ----------------------------------------------------------------------
reference
[ "$fail" = 0 ] || exit 1
if [ "$kind" = limit ]; then
  sweep "$what" "$kind" limit limit_row 10000 1 10
elif [ "$what" = cde ]; then
  # The profile is read whole at each lookup: its text, then its end.
  while read -r call n file; do
    (kind=$call pattern=$file scenario_row "$n" "$file") </dev/null || fail=1
    rows=$((rows + 1))
  done <<'EOF'
read 1 CDMG0001.cde
read 2 CDMG0001.cde
read 3 CDMG0001.cde
read 1 XCDEA001.tar
list 1 cde
EOF
else
  # The run makes no seek or dup on the CDE's names nor on dmprot's and
  # dmrdonly's: those kinds sweep any name only (a sweep there never acts).
  case $kind in
    seek | dup) ;;
    *)
      pattern='cde|CDMG0001.cde|XCDEA001.tar' sweep "$what" "$kind" cde sweep_row 10000 1
      pattern='dmprot|dmrdonly|PRTX|ROTBL' sweep "$what" "$kind" prot sweep_row 4 40
      ;;
  esac
  pattern='*' sweep "$what" "$kind" any sweep_row 5 100
fi
[ "$fail" = 0 ] && echo "ok   $what: $kind $err at each of $rows rows"
exit "$fail"
