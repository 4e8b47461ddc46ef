#!/usr/bin/env bash
# Keeps one list of writers: the inventory of docs/ARCHITECTURE.md ("Every
# write, replacement and deletion of a host file") and the writers' matrices
# (tests/e2e/writers_*.sh) both come from tests/e2e/writers.list, so that a
# writer added to one is missing from neither.
#
#   writers_list.sh [ROOT]          the check: fails, naming what differs, when
#                                   the document's table is not what the list
#                                   gives, when a line of the list is malformed
#                                   (not seven fields; ids and a reason for
#                                   having none, both or neither), when an id
#                                   has no row in a matrix, or a matrix row's
#                                   writer is not in the list
#   writers_list.sh --table [ROOT]  prints the table the list gives
#   writers_list.sh --update [ROOT] writes it into the document
#   writers_list.sh --self          the check proven on a tree it makes
#
# ROOT is the project's root (default: this script's). A matrix row is a line
# of a row table of a matrix script, a here-document ending at "ROWS"; its
# writers are its first field, before '|', separated by ','. The table stands
# in the document between the lines BEGIN_MARK and END_MARK below.
set -euo pipefail

readonly BEGIN_MARK='<!-- writers: made by tests/unit/seam/writers_list.sh --update from tests/e2e/writers.list -->'
readonly END_MARK='<!-- writers: end -->'

list_of() { echo "$1/tests/e2e/writers.list"; }
doc_of() { echo "$1/docs/ARCHITECTURE.md"; }

# The list's lines of writers, without comments and blank lines.
writers() { grep -v -e '^#' -e '^[[:space:]]*$' "$(list_of "$1")" || true; }

# The Markdown table of the list.
table() {  # ROOT
  echo '| Writer | Program | Names | How | Rule | Matrix rows |'
  echo '|---|---|---|---|---|---|'
  writers "$1" | awk -F'|' '{
    rows = "none: " $7
    if ($1 != "") {
      n = split($1, id, ",")
      rows = ""
      for (i = 1; i <= n; i++) rows = rows (i > 1 ? ", " : "") "`" id[i] "`"
    }
    printf "| %s | %s | %s | %s | %s | %s |\n", $3, $2, $4, $5, $6, rows
  }'
}

# The table as the document holds it.
doc_table() {  # ROOT
  awk -v begin="$BEGIN_MARK" -v end="$END_MARK" '$0 == end { on = 0 } on { print } $0 == begin { on = 1 }' \
    "$(doc_of "$1")"
}

# The writers of the matrices' rows, one a line, sorted.
matrix_ids() {  # ROOT
  local script
  for script in "$1"/tests/e2e/writers_*.sh; do
    awk '/<<.?ROWS.?$/ { here = 1; next }
         here && /^ROWS$/ { here = 0 }
         here && !/^[[:space:]]*#/ && index($0, "|") {
           line = $0; sub(/^[[:space:]]*/, "", line)
           n = split(substr(line, 1, index(line, "|") - 1), id, ",")
           for (i = 1; i <= n; i++) print id[i]
         }' "$script"
  done | LC_ALL=C sort -u
}

# The ids of the list, one a line, sorted.
list_ids() {  # ROOT
  writers "$1" | awk -F'|' '{ n = split($1, id, ","); for (i = 1; i <= n; i++) print id[i] }' | LC_ALL=C sort -u
}

# Prints one line per fault; fails when there is any.
check() {  # ROOT
  local root=$1 faults
  faults=$(
    writers "$root" | awk -F'|' '
      NF != 7 { print "writers.list: not seven fields: " $0; next }
      ($1 == "") == ($7 == "") { print "writers.list: ids and a reason for none, both or neither: " $3 }'
    local differs listed rows
    if differs=$(diff <(table "$root") <(doc_table "$root")); then :; else
      echo "ARCHITECTURE.md: the table is not what writers.list gives (writers_list.sh --update):"
      sed 's/^/  /' <<<"$differs"
    fi
    listed=$(list_ids "$root")
    rows=$(matrix_ids "$root")
    LC_ALL=C comm -23 <(echo "$listed") <(echo "$rows") | sed 's/^/writers.list: no matrix row for /'
    LC_ALL=C comm -13 <(echo "$listed") <(echo "$rows") | sed 's/^/a matrix row of a writer not in writers.list: /'
  )
  [ -z "$faults" ] || { echo "$faults"; return 1; }
}

# Writes the list's table into the document, between the marks.
update() {  # ROOT
  local doc new
  doc=$(doc_of "$1")
  grep -qxF -- "$BEGIN_MARK" "$doc" && grep -qxF -- "$END_MARK" "$doc" ||
    { echo "FAIL: $doc has no marks for the table"; return 1; }
  new=$(mktemp)
  TABLE=$(table "$1") awk -v begin="$BEGIN_MARK" -v end="$END_MARK" '
    $0 == end { print ENVIRON["TABLE"]; on = 0 } !on { print } $0 == begin { on = 1 }' "$doc" >"$new"
  cat "$new" >"$doc" && rm "$new"
}

# A tree with a list of writers, a document and two matrices that agree;
# then one fault at a time planted in a copy, each of which the check finds.
self_test() {
  local tree failed=0 status out
  tree=$(mktemp -d)
  mkdir -p "$tree/base/tests/e2e" "$tree/base/docs"
  cat >"$tree/base/tests/e2e/writers.list" <<'LIST'
# a comment
out,dbg_out|keldo|Output archive (`a.cpp`)|`-out`|commit step|follow|
|keldo|Zone file|"prozone_<key>"|made|no link|the run's own name
copy -r|fsshell|Shell `copy -r`|the tree|each file|no link|
LIST
  cat >"$tree/base/tests/e2e/writers_keldo.sh" <<'MATRIX'
while IFS='|' read -r writer kind outcome; do :; done <<'ROWS'
# a comment | with a bar
out,dbg_out|nothing|made
dbg_out|regular|made
ROWS
MATRIX
  cat >"$tree/base/tests/e2e/writers_shell.sh" <<'MATRIX'
while IFS='|' read -r writer kind status; do :; done <<'ROWS'
copy -r|nothing|0
ROWS
MATRIX
  printf '# Doc\n\n%s\n%s\ntext after\n' "$BEGIN_MARK" "$END_MARK" >"$tree/base/docs/ARCHITECTURE.md"
  update "$tree/base"
  grep -qxF 'text after' "$tree/base/docs/ARCHITECTURE.md" || { echo "FAIL: --update lost the text after the table"; failed=1; }
  status=0; out=$(check "$tree/base") || status=$?
  [ "$status" = 0 ] || { echo "FAIL: the agreeing tree gave: $out"; failed=1; }
  # A fault: a sed script for one file of the tree, and a text the check prints.
  local -a faults=(
    'docs/ARCHITECTURE.md' 's/`-out`/`-o`/' 'the table is not what writers.list gives'
    'tests/e2e/writers.list' 's/^out,dbg_out|/out,dbg_out,lost|/' 'no matrix row for lost'
    'tests/e2e/writers_keldo.sh' 's/^dbg_out|/gone|/' 'a matrix row of a writer not in writers.list: gone'
    'tests/e2e/writers_keldo.sh' 's/^out,dbg_out|/out,lost|/' 'a matrix row of a writer not in writers.list: lost'
    'tests/e2e/writers_shell.sh' 's/^copy -r|/copy|/' 'a matrix row of a writer not in writers.list: copy'
    'tests/e2e/writers.list' 's/^|keldo|Zone file|\(.*\)|the run.s own name$/|keldo|Zone file|\1|/' 'both or neither: Zone file'
    'tests/e2e/writers.list' 's/^copy -r|fsshell|Shell `copy -r`|the tree|/copy -r|fsshell|Shell `copy -r`|/' 'not seven fields'
  )
  local i copy
  for ((i = 0; i < ${#faults[@]}; i += 3)); do
    copy="$tree/fault$i"
    cp -r "$tree/base" "$copy"
    sed -i "${faults[i + 1]}" "$copy/${faults[i]}"
    status=0; out=$(check "$copy") || status=$?
    if [ "$status" = 0 ] || ! grep -qF -- "${faults[i + 2]}" <<<"$out"; then
      echo "FAIL: '${faults[i + 1]}' in ${faults[i]} gave status $status: $out"; failed=1
    fi
  done
  rm -rf "$tree"
  [ "$failed" = 0 ] && echo "the check finds every planted fault and passes the agreeing tree"
  return "$failed"
}

case "${1:-}" in
  --self) self_test ;;
  --table) table "${2:-$(dirname "$0")/../../..}" ;;
  --update) update "${2:-$(dirname "$0")/../../..}" ;;
  *)
    root=${1:-$(dirname "$0")/../../..}
    if check "$root"; then
      echo "the inventory and the matrices agree with writers.list"
    else
      echo "FAIL: the list of writers, its table and its matrices differ"
      exit 1
    fi ;;
esac
