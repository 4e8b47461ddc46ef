#!/usr/bin/env bash
# The names fsdiag writes, replaces and removes, against every kind of thing
# that may stand at them: one row per writer and kind. The writers:
#   pid      "pid", written at the start of fs_sstpp, which passes and leaves it
#   pid_end  "pid", written at the start of fs_sst and removed at its end, a
#            check failed (-checks 0)
#   tree     the random test's tree, continued: a first random1 stopped by
#            SIGTERM leaves its tree, the kind is put at every file of it (in
#            place of the test's file), and a second random1 continues the
#            tree until SIGTERM stops it too
# Each row runs in a directory of its own holding DIR ("D", with the user's
# file "notes") and "outside" (a file and a directory outside DIR) and states
# the status, what stands at the name afterwards (pid: a file holding the
# process id; gone: nothing; kept: what stood there, as it stood) and a line
# on standard error or output. Every file that stood before the run but the
# name (the tree's own files, for the tree) keeps its kind and bytes, and a
# name is refused in the node's words: "Cannot write pid" on its own line,
# the reason on the next.
# Arguments: fsdiag.
set -u
FSDIAG=$(realpath "$1")
FSSHELL=""
here=$(cd "$(dirname "$0")" && pwd)
log_file=out
. "$here/case_lib.sh"
. "$here/files_case_lib.sh"

# The kind at NAME (its directory made). Fails only where the host cannot
# give the kind (the row is then skipped).
make_kind() {  # KIND NAME
  case $1 in
    nothing) rm -f "$2" ;;
    regular) printf 'user bytes\n' >"$2" ;;
    readonly) printf 'user bytes\n' >"$2" && chmod 444 "$2" ;;
    hardlink) ln D/notes "$2" ;;  # a file of DIR
    hardout) ln outside/f "$2" ;;
    future) ln -s later "$2" ;;  # a name nothing has yet
    elsewhere) ln -s "$PWD/outside/f" "$2" ;;
    dangling) ln -s nowhere "$2" ;;
    linkdir) ln -s "$PWD/outside/d" "$2" ;;
    dir) mkdir "$2" && printf 'inner\n' >"$2/inner" ;;
    fifo) mkfifo "$2" ;;
    device) needs device "$2" 1 3 ;;
  esac
}

# The paths given (not following a link at them) and every entry below
# outside and D/notes: kind, mode, link, identity, and a regular file's bytes.
snapshot() {  # PATH...
  {
    find "$@" outside D/notes -printf '%p %y %m %l %D:%i\n' 2>/dev/null
    find "$@" outside D/notes -type f -exec md5sum {} + 2>/dev/null
  } | LC_ALL=C sort
}

# The files the tree's first run left: below its directories (the state
# files, "seed" and "notes" stand in D itself).
tree_files() { find D -mindepth 2 -type f | LC_ALL=C sort; }

# One row in a directory of its own: rows run side by side. Exits with the
# row's failure (77 skipped: a kind the host cannot give).
run_row() {  # INDEX ROW
  local writer kind want_code outcome text names
  IFS='|' read -r writer kind want_code outcome text <<<"$2"
  title="$writer x $kind"
  mkdir "$work/row$1" && cd "$work/row$1" && mkdir -p D outside/d || exit 1
  printf 'notes\n' >D/notes && printf 'outside bytes\n' >outside/f && printf 'g\n' >outside/d/g
  case $writer in
    tree)
      echo 12345 >D/seed
      random1_until 100
      names=$(tree_files)
      [ -n "$names" ] || note "the first run left no file of its tree: $(ls -AR D)"
      for name in $names; do rm "$name" && { make_kind "$kind" "$name" || exit 77; }; done
      [ "$kind" = nothing ] && names=""
      : >out && : >err
      # shellcheck disable=SC2086 # the names are words
      snapshot $names >before.snap
      random1_until 200 ;;
    *)
      names=D/pid
      make_kind "$kind" D/pid || exit 77
      snapshot $([ "$outcome" = kept ] && echo D/pid) >before.snap
      case $writer in
        pid) run_fsdiag D fs_sstpp ;;
        pid_end) run_fsdiag -checks 0 D fs_sst ;;
      esac ;;
  esac
  want_status "$want_code"
  case $outcome in
    pid) want_kind D/pid regular && grep -qxE '[0-9]+' D/pid || note "D/pid holds no process id" ;;
    gone) want_kind D/pid missing ;;
  esac
  if [ "$writer" != tree ] && [ "$outcome" = kept ]; then
    grep -qx "Cannot write pid" err || note "no line [Cannot write pid]: $(head -c 300 err)"
  fi
  [ -z "$text" ] || grep -qF -- "$text" err out || note "no [$text]: $(head -c 300 err)"
  # shellcheck disable=SC2046,SC2086
  snapshot $([ "$outcome" = kept ] && echo $names) >after.snap
  diff before.snap after.snap >changed.snap || note "changed: $(cat changed.snap)"
  want_no_file D/later
  done_case
  exit "$fail"
}

# Writer | kind | status | what stands at the name | a line of the output.
run_rows run_row <<'ROWS'
# "pid" is fsdiag's own name: a regular file its owner may write is replaced
# as a whole (another name of it keeps its bytes); anything else is refused
# and stays. The diagnostic runs on either way.
pid|nothing|0|pid|
pid|regular|0|pid|
pid|readonly|0|kept|pid: its owner may not write it
pid|hardlink|0|pid|
pid|hardout|0|pid|
pid|future|0|kept|pid: a symbolic link, not followed
pid|elsewhere|0|kept|pid: a symbolic link, not followed
pid|dangling|0|kept|pid: a symbolic link, not followed
pid|linkdir|0|kept|pid: a symbolic link, not followed
pid|dir|0|kept|pid: not a regular file
pid|fifo|0|kept|pid: not a regular file
pid|device|0|kept|pid: not a regular file
# At the end only the file fsdiag wrote goes: what it refused stays.
pid_end|nothing|134|gone|FScheck error after
pid_end|regular|134|gone|
pid_end|readonly|134|kept|pid: its owner may not write it
pid_end|hardlink|134|gone|
pid_end|hardout|134|gone|
pid_end|future|134|kept|pid: a symbolic link, not followed
pid_end|elsewhere|134|kept|pid: a symbolic link, not followed
pid_end|dangling|134|kept|pid: a symbolic link, not followed
pid_end|linkdir|134|kept|pid: a symbolic link, not followed
pid_end|dir|134|kept|pid: not a regular file
pid_end|fifo|134|kept|pid: not a regular file
pid_end|device|134|kept|pid: not a regular file
# The continued tree removes, empties and writes only what its runs made,
# and names the rest.
tree|nothing|143|-|
tree|regular|143|kept|not made by the test
tree|readonly|143|kept|not made by the test
tree|hardlink|143|kept|not made by the test
tree|hardout|143|kept|not made by the test
tree|future|143|kept|not made by the test
tree|elsewhere|143|kept|not made by the test
tree|dangling|143|kept|not made by the test
tree|linkdir|143|kept|not made by the test
tree|dir|143|kept|not made by the test
tree|fifo|143|kept|not made by the test
tree|device|143|kept|not made by the test
ROWS

end_script
