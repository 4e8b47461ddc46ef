# on_exit 'CMD': the one EXIT trap of a script, run only in the shell that
# called on_exit. bash runs the EXIT trap also in a child forked for a
# background job (a wait timer) that is signalled before its exec, as a busy
# machine lets happen, and $BASHPID there may still read the parent's
# number; the shell is known by the process's own number from /proc/self,
# read at the call and again when the trap runs. CMD is expanded when the
# trap runs (quote it as for trap); a later on_exit replaces it. Sourced by
# case_lib.sh and by every other script with an EXIT trap (POSIX sh too).
on_exit() {  # CMD
  local owner
  read -r owner _ </proc/self/stat
  trap "read -r on_exit_self _ </proc/self/stat; [ \"\$on_exit_self\" != $owner ] || { $1
}" EXIT
}
