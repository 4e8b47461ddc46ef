# Shared by the scripts whose arguments are keldo, keldo_fixture, the sample
# configuration and the sample description: sets K, FIXTURE, CFG and SAMPLE,
# skips without GNU tar, sources case_lib.sh (the run's log is "run.log") and
# writes the sample archive "sample.tar" in the scratch directory. Sourced
# with the script's arguments.
K=$(realpath "$1")
FIXTURE=$(realpath "$2")
CFG=$(realpath "$3")
SAMPLE=$(realpath "$4")
command -v tar >/dev/null || { echo "SKIP: GNU tar is not installed"; exit 77; }
log_file=run.log
. "$(dirname "${BASH_SOURCE[0]}")/case_lib.sh"
"$FIXTURE" "$SAMPLE" sample.tar || { echo "FAIL keldo_fixture"; exit 1; }
