#!/usr/bin/env bash
# Every file a program writes is part of its result, and so is every read of
# its input. One table over every program and mode the build links (read from
# BUILD/build.ninja, as stdout_faults.sh reads them): a program with neither a
# row nor a line of exempt_programs (case_lib.sh) saying why fails it, and so
# does a line that names no program of the build. The rows, shared with
# signal_faults.sh, are those of fault_rows_lib.sh.
#
# A row runs its program once clean, counting the calls it makes (the preload
# raise_at_call with KELDO_RAISE=COUNT), and then once more for each call of
# each kind, that call failing:
#   write   ENOSPC, on any file but standard output and error
#   fsync   EIO, likewise
#   close   EIO, likewise (a write the host could not store, told at the close)
#   mkdir   EIO, likewise
#   rename  EIO, likewise
#   unlink  EIO, of the row's own temporaries
#   read    EIO, of the row's input
# and, for the debug row, the looks that judge its exports' names before
# anything is written: stat, list and open EIO of what stands at t.dml,
# t.sql, all.sql, xml and data (table2xml's directory; "MGSL_Table" is also
# a table file of the open container, whose reads read_faults_debug.sh
# fails): a look that fails judged nothing, and the export is lost, never
# refused. Each kind is failed at every N the clean run made, or, where it
# made more than $dense, at $spread of them spread evenly, the first and the
# last among them (the looks at $judged_spread of theirs). Each run must end
#   - non-zero, naming the host's reason ("No space left on device",
#     "Input/output error") on standard error, standard output or in a log
#     it writes, its input as it was, each of its outputs what stood there
#     before the run (nothing, for a new name) or the clean run's whole
#     output, and no name of its own left (a scratch name, a temporary, a
#     zone file: nothing the clean run does not leave),
#   - or as the clean run: its status, and every file of its directory (its
#     standard output included) byte for byte the clean run's, but for the
#     times and run keys a log names, and an archive's members compared by
#     name and bytes (a header carries its file's time).
# A kind whose calls another table already fails this way is named there
# (the lines of "covered"), not run again; a kind the clean run never makes
# is said and passes.
#
#   file_faults.sh BUILD raise_at_call.so rules.cfg sample33.fixture ROW
#   ROW: a row's name, or "programs" for the check of the build's programs
#        and of the judgement of an output.
#   file_faults.sh --rows   the rows' names, one a line (CMake registers a
#                           ctest test for each)
set -u
. "$(dirname "$0")/fault_rows_lib.sh"

# Up to this many calls of one kind each is failed in turn; of more, $spread
# spread over the run, the first and the last among them.
dense=200
spread=100
# The debug row's looks at its exports' names, and how many of each kind are failed.
judged_names='t.dml|t.sql|all.sql|xml|data'
judged_spread=12

# ROW KIND WHERE: a kind another table fails at every call of the row's run.
covered=(
  "migration read  read_faults.sh: every read of a migration of the sample fails (EIO, and a read that ends early)"
  "debug     read  read_faults_debug.sh: every read of a debug session, its console's input too, fails"
  "dump      read  tests/unit/tools/keldo_dump/keldo_dump_test.sh: every reading call of keldo_dump fails"
)

open_table "$@"

# The host's reason each kind's error stands for.
reason_of() {  # ERROR
  case $1 in ENOSPC) echo "No space left on device" ;; EIO) echo "Input/output error" ;; esac
}
# Whether standard error or output, or a record of a log of the case or of
# standard error, says REASON (a record wraps its lines).
named() {  # REASON
  local log_file
  file_holds std.err "$1" || file_holds std.out "$1" && return 0
  # A program without a log of its own says its ERROR RECORDs on standard error.
  for log_file in std.err $(find . -name '*.log'); do records_hold "$1" && return 0; done
  return 1
}
# One faulted run: the Nth call of the kind fails. Its status for the runner:
# 0 judged sound, else failed.
fault_row() {  # KIND:ERROR:PATTERNS N
  local kind error patterns n=$2 dir status
  IFS=: read -r kind error patterns <<<"$1"
  dir=case_${kind}_$n
  title="$name: $error at $kind $n"
  case_begin "$dir"
  run_row LD_PRELOAD="$raiser" KELDO_RAISE="$error" KELDO_RAISE_AT="$kind" KELDO_RAISE_NAME="$patterns" \
    KELDO_RAISE_OMIT='std.out|std.err' KELDO_RAISE_NTH="$n"
  status=$?
  if [ "$status" = "$clean_status" ]; then
    as_clean_run "$status"
  else
    # A failure names the reason and leaves its input, its outputs whole and nothing of its own.
    named "$(reason_of "$error")" ||
      note "status $status (clean $clean_status) without [$(reason_of "$error")]: $(head -c 400 std.err)"
    failed_run_leaves "$status"
  fi
  case_end "$dir"
}

run_table_row() {
  local kind error patterns calls where judged="" kinds
  select_row "$only"
  kinds=("write ENOSPC *" "fsync EIO *" "close EIO *" "mkdir EIO *" "rename EIO *" "unlink EIO ${temps:-}"
    "read EIO ${ins:-}")
  if [ "$name" = debug ]; then
    judged=";stat,list,open:$judged_names"
    kinds+=("stat EIO $judged_names" "list EIO $judged_names" "open EIO $judged_names")
  fi
  start_row "write,fsync,close,mkdir,rename:*;unlink:${temps:-/};read:${ins:-/}$judged"
  local dense=$dense spread=$spread
  for kind in "${kinds[@]}"; do
    read -r kind error patterns <<<"$kind"
    # The looks come last: a few of each kind, spread over the session.
    [ "$patterns" != "$judged_names" ] || dense=$judged_spread spread=$judged_spread
    where=$(printf '%s\n' "${covered[@]}" | awk -v n="$name" -v k="$kind" '$1 == n && $2 == k { $1 = $2 = ""; print; exit }')
    if [ -n "$where" ]; then
      echo "ok   $name: $kind covered by$where"
      continue
    fi
    calls=$(count_of "$kind")
    if [ -z "$patterns" ] || [ "${calls:-0}" = 0 ]; then
      echo "ok   $name: no $kind call of its files to fail"
      continue
    fi
    fault_kind fault_row "$kind:$error:$patterns" "$calls" &&
      echo "ok   $name: $error at each of $(points "$calls" | wc -l) of its $calls ${kind}s"
  done
}

if [ "$only" = programs ]; then
  programs_check "$build/build.ninja"
  programs_self
  outputs_self
else
  run_table_row
fi
end_script
