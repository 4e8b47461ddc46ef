# The batch runner of the fault tables (read_faults.sh, read_faults_full.sh,
# read_faults_debug.sh), sourced after case_lib.sh. A sweep runs ROW TAG N in
# a subshell of its own for N from FIRST on, every N up to DENSE and then
# every STRIDE-th, as many at once as rows_at_once says, batch after batch
# until a batch holds a row that says the sweep ended. A row's exit status:
#   0                 its fault acted and the run was judged sound (a hit)
#   $sweep_failed (3) the sweep ended with a failure (a run unlike any the
#                     table allows)
#   $sweep_ended (4)  the Nth call never came: the sweep ended
#   else              its fault acted and the judgement failed (a hit, failed)
# No error of the shell's gives 3 or 4 (a syntax error or a builtin's misuse
# gives 2, a failed command 1, 126 or 127, a signal 128 and more), so a row
# that a shell error stops fails its sweep, never ending it as done.
# A sweep none of whose rows hit fails: its fault never acted, and a table
# that passed there would prove nothing. WHAT and KIND name the table and the
# kind of call in its failures. Sets fail; adds the hits to rows.
sweep_failed=3
sweep_ended=4
rows=0
sweep() {  # WHAT KIND TAG ROW DENSE STRIDE [FIRST]
  # A row sees these as bash scopes them: none may hide one the table sets (stride, pattern, ...).
  local sweep_what=$1 sweep_kind=$2 n=${7:-1} i pid ended pids hits=0 at_once
  shift 2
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
        "$sweep_ended") ended=1 ;;
        "$sweep_failed") ended=1; fail=1 ;;
        *) hits=$((hits + 1)); fail=1 ;;
      esac
    done
    [ "$ended" = 1 ] && break
    [ "$n" -gt 5000 ] && { echo "FAIL $sweep_what: $sweep_kind calls without an end in the sweep $1"; fail=1; break; }
  done
  rows=$((rows + hits))
  [ "$hits" -gt 0 ] || { echo "FAIL $sweep_what: no $sweep_kind call of the sweep $1 failed: its fault never acted"; fail=1; }
}
# Ends a row's subshell as its table's judgement of the row answered
# (STATUS): the sweep's end, else the hit as judged (case_failed); any other
# status is the shell's own (an error in the row: a syntax error, a builtin's
# misuse), a failed hit.
row_exit() {  # STATUS
  case $1 in
    "$sweep_ended" | "$sweep_failed") exit "$1" ;;
    0) exit "$case_failed" ;;
  esac
  note "the row stopped with status $1"
  exit 1
}
