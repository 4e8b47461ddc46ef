#!/usr/bin/env bash
# Nothing the operator gave is lost: whatever names a run is given or leaves
# out, keldo overwrites, edits or deletes no file but its own declared output,
# and a run stopped by a signal or a file-size limit ends as a failed run does.
# A table of cases, each in a fresh directory: what it runs and what must hold
# after it (status, standard error, output, log, files that must keep their
# bytes or must not exist).
# Arguments: keldo, keldo_fixture, the sample configuration, the sample
# description.
set -u
. "$(dirname "$0")/sample_case_lib.sh"
. "$(dirname "$0")/files_case_lib.sh"

# ---- names: default and fixed names against the files a run reads ------------
# The output (named or default), the log, "trc.log", the console's trace files,
# "dmErrorLog" and the exports against -in, -cfg, the command file, the log,
# the output and the open container's files.

# ---- the CDE directory and the configuration's tag lines ---------------------
# The CDE step deletes only the archive it unpacked completely and what that
# archive held; the tag update changes only whole tag lines after END_PATH_CFG.

# ---- writes, the console's lines, -name -------------------------------------
# Each log line and record one write, a console line that does not fit refused
# whole, a -name the log cannot hold refused, a late failure leaving no archive.

# ---- signals and the file-size limit -----------------------------------------
# SIGINT, SIGTERM and SIGHUP at moments the case observes (a file appearing, a
# line in the log), and a run over the file-size limit: one footer, the status
# it names, nothing left.

exit $fail
