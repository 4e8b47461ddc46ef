# What the source scans share (sourced): their Perl library (scan_lib.pl, for
# the scanner's "require $ENV{SCAN_LIB}"), and for their self tests planted
# cases, each in a file of its own, found exactly where they stand, and
# nothing else.
SCAN_LIB=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/scan_lib.pl
export SCAN_LIB

# Plants each case (a line of code; "$@" is case, what the scan must say of
# it, case, ...) in a file of its own in each of the folders DIRS below TREE
# (blank-separated, relative to TREE), runs `scan TREE`, and checks that each
# file gives exactly "FILE:2: WHAT"; then removes them and checks that TREE
# scans clean. Prints one line a failure; 0 when everything holds.
check_planted() {  # TREE DIRS CASE WHAT [CASE WHAT ...]
  local tree=$1 dirs=$2 status out dir i file line failed=0
  shift 2
  local -a cases=("$@")
  local -A found=()
  for dir in $dirs; do
    for ((i = 0; i < ${#cases[@]}; i += 2)); do
      printf 'int a;\n%s\n' "${cases[i]}" >"$tree/$dir/bad_$((1000 + i / 2)).cpp"
    done
  done
  status=0; out=$(scan "$tree") || status=$?
  [ "$status" != 0 ] || { echo "FAIL: the planted cases gave status 0"; failed=1; }
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    file=${line%%:*}
    found[$file]+="${found[$file]:+ / }$line"
  done <<<"$out"
  for dir in $dirs; do
    for ((i = 0; i < ${#cases[@]}; i += 2)); do
      file="$dir/bad_$((1000 + i / 2)).cpp"
      if [ "${found[$file]:-}" != "$file:2: ${cases[i+1]}" ]; then
        echo "FAIL: '${cases[i]}' in $dir gave: ${found[$file]:-nothing}"; failed=1
      fi
    done
    rm "$tree/$dir"/bad_*.cpp
  done
  status=0; out=$(scan "$tree") || status=$?
  [ "$status" = 0 ] && [ -z "$out" ] || { echo "FAIL: a clean tree gave status $status: $out"; failed=1; }
  [ "$failed" = 0 ] && echo "the scan finds every case and nothing in the clean tree"
  return "$failed"
}
