#!/usr/bin/env bash
# The fault tables' batch runner (fault_sweep_lib.sh) on rows of its own
# making, no program run: a sweep none of whose rows hit fails, also beside a
# sweep that hit; a row that ends the sweep with a failure fails it; a row
# that a syntax error stops fails it, never ending it as done (the tables'
# rows through row_exit, and a bare one); rows that hit until the calls end
# pass. And the rows run at once follow the processors the test may use, not
# the machine's count.
set -u
here=$(cd "$(dirname "$0")" && pwd)
log_file=/dev/null
. "$here/case_lib.sh"
. "$here/fault_sweep_lib.sh"

# The judgement of row N: a hit while N <= $calls (the run made that many
# calls); after them the sweep ends as $ending says: "ended", "failed" (a run
# unlike any the table allows), or "broken": row calls+1 stops at a syntax
# error (bash's status 2) and the rows after it end.
calls=0 ending=ended
judged() {  # N
  if [ "$1" -le "$calls" ]; then
    return 0
  elif [ "$ending" = broken ] && [ "$1" = $((calls + 1)) ]; then
    eval 'if then' 2>/dev/null  # the judgement's last command: the status is the syntax error's
  elif [ "$ending" = failed ]; then
    return "$sweep_failed"
  else
    return "$sweep_ended"
  fi
}
# A row as the tables run theirs (row_exit), and a bare one that ends with
# the judgement's own status.
table_row() {  # TAG N
  title="row $2" case_failed=0
  judged "$2"
  row_exit $?
}
bare_row() { judged "$2"; }  # TAG N
# A sweep's verdict and hits: "FAIL-or-ok HITS".
verdict() {  # SWEEP... (CALLS:ENDING:DENSE:STRIDE each; $row, table_row unless set)
  local sweep_row
  fail=0 rows=0
  for sweep_row in "$@"; do
    IFS=: read -r calls ending dense stride <<<"$sweep_row"
    sweep self read "s$calls" "${row:-table_row}" "$dense" "$stride" >/dev/null
  done
  [ "$fail" = 0 ] && echo "ok $rows" || echo "FAIL $rows"
}
outcome=0
expect() {  # TITLE WANTED GOT
  if [ "$2" = "$3" ]; then echo "ok   $1"; else echo "FAIL $1: $3, expected $2"; outcome=1; fi
}
expect "a sweep whose calls all came and ended" "ok 7" "$(verdict 7:ended:10000:1)"
expect "a sweep at a stride" "ok 5" "$(verdict 30:ended:3:10)"
expect "a sweep whose fault never acted" "FAIL 0" "$(verdict 0:ended:10000:1)"
expect "a sweep that never acted beside one that did" "FAIL 7" "$(verdict 7:ended:10000:1 0:ended:10000:1)"
expect "a row that ended the sweep unlike any allowed run" "FAIL 3" "$(verdict 3:failed:10000:1)"
expect "a row that a syntax error stopped" "FAIL 8" "$(verdict 7:broken:10000:1)"
expect "a bare row that a syntax error stopped" "FAIL 8" "$(row=bare_row verdict 7:broken:10000:1)"

cores=$(nproc)
expect "rows at once without a cap: the processors" "$cores" "$(KELDO_ROWS_AT_ONCE='' rows_at_once)"
expect "rows at once capped by ctest's slots" 1 "$(KELDO_ROWS_AT_ONCE=1 rows_at_once)"
one=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*\([0-9]*\).*/\1/p' /proc/self/status)  # the first we may use
expect "rows at once pinned to one processor" 1 "$(KELDO_ROWS_AT_ONCE=4 taskset -c "$one" bash -c ". '$here/case_lib.sh'; rows_at_once")"
exit "$outcome"
