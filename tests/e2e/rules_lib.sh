# Shared by the end-to-end scripts of the migration rules, sourced after
# case_lib.sh once the script has set K, FIXTURE, DUMP and CFG and defined
# write_desc (the case's description lines) and prepare_case (what a case
# adds to its directory before keldo runs).

# Runs keldo from F to T on the container write_desc describes, in a fresh
# directory with a copy of the configuration; the status lands in $status.
run() {  # TITLE FROM TO
  title=$1
  case_failed=0
  cd "$work"
  rm -rf case && mkdir case && cd case
  cp "$CFG" rules.cfg
  write_desc >desc.txt
  "$FIXTURE" desc.txt in.tar || { note "keldo_fixture failed"; return; }
  prepare_case
  "$K" -in in.tar -out out.tar -cfg rules.cfg -log run.log -trc -from "$2" -to "$3" >out 2>err
  status=$?
}
trc_has() { grep -qF -- "$1" trc.log || note "trc.log without [$1]"; }
# The database's trace stream ends its lines with a carriage return after the
# newline, so the line after one of its lines begins with that return.
trc_line() { tr -d '\r' <trc.log | grep -qxF -- "$1" || note "trc.log without the line [$1]"; }
no_output() { [ -e out.tar ] && note "wrote out.tar"; }
records_of() {  # ARCHIVE TABLE: the number of records the dump gives the table
  "$DUMP" "$1" "$2" | sed -n 's/^table .* records=\([0-9]*\)$/\1/p'
}
# The case's configuration without the release path {FROM,TO}.
drop_path() { sed -i "s/{$1,$2}, *//" rules.cfg; }
