# The batch runner of the fault tables (read_faults.sh, read_faults_full.sh,
# read_faults_debug.sh), sourced after case_lib.sh. A sweep runs ROW TAG N in
# a subshell of its own for N from FIRST on, every N up to DENSE and then
# every STRIDE-th, as many at once as rows_at_once says, batch after batch
# until a batch holds a row that says the sweep ended. A row's exit status:
#   0    its fault acted and the run was judged sound (a hit)
#   2    the Nth call never came: the sweep ended
#   3    the sweep ended with a failure (a run unlike any the table allows)
#   else its fault acted and the judgement failed (a hit, failed)
# A sweep none of whose rows hit fails: its fault never acted, and a table
# that passed there would prove nothing. Sets fail; adds the hits to rows.
rows=0
sweep() {  # TAG ROW DENSE STRIDE [FIRST]
  local n=${5:-1} i pid ended pids hits=0 at_once
  at_once=$(rows_at_once)
  while :; do
    pids=()
    for ((i = 0; i < at_once; ++i)); do
      ("$2" "$1" "$n") </dev/null &
      pids+=($!)
      if [ "$n" -lt "$3" ]; then n=$((n + 1)); else n=$((n + $4)); fi
    done
    ended=0
    for pid in "${pids[@]}"; do
      wait "$pid"
      case $? in
        0) hits=$((hits + 1)) ;;
        2) ended=1 ;;
        3) ended=1; fail=1 ;;
        *) hits=$((hits + 1)); fail=1 ;;
      esac
    done
    [ "$ended" = 1 ] && break
    [ "$n" -gt 5000 ] && { echo "FAIL $what: $kind calls without an end in the sweep $1"; fail=1; break; }
  done
  rows=$((rows + hits))
  [ "$hits" -gt 0 ] || { echo "FAIL $what: no $kind call of the sweep $1 failed: its fault never acted"; fail=1; }
}
