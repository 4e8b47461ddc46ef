# Sourced by read_faults.sh with keldo_dump's path as its argument: the rows
# of the debug console, keldo_dump and the node shell's "dir", under the same
# rule (the Nth call of one kind fails; each run ends as a clean one or fails
# naming the host's reason, keeps the old files, and leaves no temporary after
# the next run). Its `what` values:
#   debug     keldo -dbg -in g.tar -out mod.tar -log d.log on a container of
#             two tables, its commands on standard input (a file): db2sql,
#             table2dml, table2sql, table2xml, db2xml, loaddml, loadsql, and
#             the archive packed at "exit". Kinds: those of read_faults.sh,
#             and "stdin" (the reads of standard input alone), unlink, write
#             (of the exports' and the archive's temporaries) and rename. A session goes on after a command that failed, as
#             it must: a run that ends with status 0 may have failed
#             commands, each of which names the host's reason; every export
#             whose success line stands holds the clean run's bytes, every
#             other one the old bytes, byte for byte.
#   debugfds  the same session under a limit of open descriptors (ulimit -n)
#             of 10, 11, ... up to the first that runs as a clean session.
#   debugxml  db2xml alone in the same session, "xml" holding an export of
#             another container: afterwards "xml" is that old export or the
#             clean run's new one, byte for byte, never anything else, and a
#             db2xml that did not replace it names the host's reason. Kinds:
#             write (of the new tree's files), rename, mkdir, open, fsync and
#             unlink (the old tree's removal once the new one stands).
#   dump      keldo_dump of an archive with tables in dm, dmprot and
#             dmrdonly; TMPDIR a directory of the row's, empty afterwards.
#   dumpfull  the same with TMPDIR on a file system of 4 KiB, 8 KiB, ...
#             (a tmpfs in a mount namespace of the row's own) up to the first
#             size that holds the unpacked archive: the host's reason named.
#   dir       fsshell -c "dir d1" on a small tree; for the kind "read" the
#             line comes on standard input (a file), as "-c" reads none.
# A full sweep of every N would cost too much for some kinds of the debug
# session (hundreds of calls each): those take every Nth call from the first,
# N being the stride below. dir makes no seek, and dump no seek either: those
# kinds have no rows.
DUMP=$(realpath "$1")
export DUMP

# A debug session flushes each export and its archive to disk, which on a
# busy disk costs far more than the session itself: the debug rows run on a
# tmpfs of a mount namespace of their own where the host gives one (the
# script again, its scratch directory there; the files and calls are the
# same, only the flushes are cheap).
if [[ $what == debug* ]] && [ -n "$mount_ns" ] && [ -z "${KELDO_FAULTS_TMPFS:-}" ]; then
  mkdir tmpfs || exit 1
  KELDO_FAULTS_TMPFS=$PWD/tmpfs $mount_ns bash -c 'mount -t tmpfs -o size=512m tmpfs "$KELDO_FAULTS_TMPFS" &&
    TMPDIR=$KELDO_FAULTS_TMPFS exec bash "$@"' - "$here/read_faults.sh" "$K" "$FIXTURE" "$CFG" "$SAMPLE" "$RAISER" \
    "$FSSHELL" "$what" "$kind" "$err" "$DUMP"
  exit
fi

case $err in
  EINTR) reason="" node_reason="" ;;  # read again: the run is a clean one
esac

stride=1
case $what:$kind:$err in
  debug:list:*) stride=2 ;;  # of about 60 listings
  debug:read:*) stride=6 ;;  # of about 220 reads, 120 of them standard input's
  debug:open:*) stride=4 ;;  # of about 160
  debug:stat:*) stride=8 ;;  # of about 290
  debug:stdin:EIO) stride=4 ;;  # of about 120
  debug:stdin:EINTR) stride=8 ;;  # read again: each row a whole clean session
  debugxml:open:*) stride=4 ;;
esac
# The call a row fails: the first, then every stride-th.
nth_of() { echo $((($1 - 1) * stride + 1)); }

# The preload at the Nth call of the kind on names matching NAMES, in $raise.
raise_at() {  # NTH [NAMES]
  local at=$kind
  [ "$kind" = stdin ] && at=read
  raise=(LD_PRELOAD="$RAISER" KELDO_RAISE="$err" KELDO_RAISE_AT="$at" KELDO_RAISE_NAME="${2:-*}" KELDO_RAISE_NTH="$1")
}
raised() { line_begins "${2:-err}" "raise_at_call: $err at ${kind/stdin/read} $1 "; }
# Whether the host's reason stands in any of the files.
says_reason() { [ -z "$reason" ] && return 1; cat "$@" 2>/dev/null | grep -qF -- "$reason"; }
names_reason() { printf '%s' "$1" | grep -qF -- "${reason:-?}"; }  # TEXT

# ---- the debug session --------------------------------------------------------
log_file=d.log
# The console's commands after "dm", one a prompt: for each, the files it
# writes and the line that says it succeeded (loadsql says nothing then).
debug_cmds=(db2sql table2dml table2sql table2xml db2xml loaddml loadsql)
declare -A debug_files=([db2sql]="all.sql" [table2dml]="t.dml" [table2sql]="t.sql" [table2xml]="T2 data/T2")
declare -A debug_done=([db2sql]="SQL database generated" [table2dml]="dml file t.dml generated"
  [table2sql]="SQL database generated" [table2xml]="xml file T2 generated" [db2xml]="xml database generated"
  [loaddml]="file in.dml parsed successfully" [loadsql]="")

# The session's container: two tables.
debug_container() {
  cat >g.fix <<'EOF'
container version=A3.300
table T1 max=5 fields=a:UL,s:S8
rec a=1 s="x"
rec a=2 s="y"
table T2 max=4 fields=b:US,c:UC
rec b=3 c=4
EOF
  "$FIXTURE" g.fix g.tar || { echo "FAIL keldo_fixture"; exit 1; }
}
debug_reference() {
  debug_container
  printf '%s\n' dm 'db2sql all.sql dm' 'table2dml t.dml T1' 'table2sql t.sql T2 dm' 'table2xml T2' db2xml \
    'loaddml in.dml' 'loadsql in.sql' exit exit >cmds
  printf 'dm_select_table (TableName=T2); dm_add_record (b=7, c=8);\n' >in.dml
  printf "INSERT INTO T1 VALUES(5,'q');\n" >in.sql
  mkdir clean && (cd clean && debug_lay && debug_session) || { echo "FAIL the clean session"; exit 1; }
  [ "$status" = 0 ] && grep -q "xml database generated" clean/out && mkdir clean/x && tar -xf clean/mod.tar -C clean/x ||
    { echo "FAIL the clean session: status $status, $(head -c 600 clean/out)"; exit 1; }
  split_console clean/out clean_seg
}
# The row's directory: the session's input, and an old file at every name it writes.
debug_lay() {
  cp ../cmds ../in.dml ../in.sql . && mkdir data || return 1
  local f
  for f in all.sql t.dml t.sql T2 data/T2 mod.tar; do echo "old $f" >"$f"; done
}
debug_session() {  # [ENV...]
  timeout -s KILL 120 env "$@" "$K" -dbg -in ../g.tar -out mod.tar -log d.log <cmds >out 2>err
  status=$?
}
# The console's text split at each prompt "dm>" into the array NAME: its
# Ith element the Ith command's (the 0th the banner).
split_console() {  # FILE NAME
  local -n into=$2
  mapfile -d '' into < <(tr -d '\r' <"$1" | awk -v RS='dm>' '{ printf "%s%c", $0, 0 }')
}
# The files the session wrote against its console: a command that says it
# succeeded wrote the clean run's bytes, any other kept the old ones; a
# command that failed says why, or the session's end names it.
debug_check() {
  local i=0 c seg f ran segs=()
  split_console out segs
  for c in "${debug_cmds[@]}"; do
    i=$((i + 1))
    seg=${segs[i]:-} ran=0
    [ "$i" -lt "${#segs[@]}" ] && ran=1
    if [ "$ran" = 1 ] && [ "$seg" = "${clean_seg[i]}" ]; then
      for f in ${debug_files[$c]:-}; do cmp -s "$f" "../clean/$f" || note "$c said what it said cleanly, $f differs"; done
      [ "$c" != db2xml ] || diff -r xml ../clean/xml >/dev/null || note "db2xml said it was generated, xml differs"
      continue
    fi
    for f in ${debug_files[$c]:-}; do [ "$(cat "$f")" = "old $f" ] || note "$c did not succeed, $f changed"; done
    [ "$ran" = 1 ] || continue
    # A command cut short by the session's end: the end names the reason.
    names_reason "$seg" || { [ "$status" != 0 ] && says_reason d.log err; } ||
      note "$c without [$reason]: $seg"
  done
  if [ "$status" = 0 ]; then
    mkdir x && tar -xf mod.tar -C x 2>/dev/null || note "status 0 and mod.tar is no archive"
    # The database changed as in the clean run when both loads did as there.
    if [ "${segs[6]:-}${segs[7]:-}" = "${clean_seg[6]}${clean_seg[7]}" ]; then
      diff -r x ../clean/x >/dev/null || note "status 0, both loads as in the clean run, and the archive differs"
    fi
    [ -n "$reason" ] || diff <(tr -d '\r' <out) <(tr -d '\r' <../clean/out) >/dev/null ||
      note "an interrupted call read again must change nothing: $(diff <(tr -d '\r' <out) <(tr -d '\r' <../clean/out) | head -5)"
  else
    failed_run_kept mod.tar "old mod.tar" d.log
    says_reason out err d.log || note "status $status without [$reason]: $(records | tail -n 2) $(head -c 300 err)"
  fi
}
# The names a session makes for itself, and an old file kept beside a new one.
debug_left() {
  find . xml xml/data data -maxdepth 1 \( -name '.tmp_*' -o -name '.pair_*' -o -name '.tar_*' -o -name '.tree_*' \
    -o -name 'baseDir_*' -o -name 'prozone_*' -o -name '*.kept_*' \) -print 2>/dev/null | sed 's|^\./||' | sort -u
}
# What the row left goes with the next session, but a name a message named.
debug_next() {
  local left named=() name
  left=$(debug_left)
  [ -z "$left" ] && return 0
  cat out err d.log >said 2>/dev/null
  for name in $left; do grep -qF -- "${name##*/}" said && named+=("$name"); done
  debug_session
  for name in $(debug_left); do
    [[ " ${named[*]} " == *" $name "* ]] || note "left after the next session: $name"
  done
}
debug_row() {  # N
  local nth names='*'
  nth=$(nth_of "$1")
  title="debug: $kind $nth $err"
  [ "$kind" = stdin ] && names=cmds
  # The writes of the exports' and the archive's temporaries: a console line lost is no export's fault.
  [ "$kind" = write ] && names='.tmp_*|.pair_*|.tar_*'

  debug_lay || exit 1
  raise_at "$nth" "$names"
  debug_session "${raise[@]}"
  raised "$nth" || return "$sweep_ended"
  [ "$status" = 137 ] && note "killed after 120 s: it hung"
  debug_check
  debug_next
}

# ---- the debug session under a limit of open descriptors -------------------
debugfds_reference() { debug_reference; }
debugfds_row() {  # N
  local limit=$(($1 + 9))
  title="debug: ulimit -n $limit"
  reason="Too many open files"
  debug_lay || exit 1
  timeout -s KILL 120 bash -c 'ulimit -n "$1" && exec "$2" -dbg -in ../g.tar -out mod.tar -log d.log' - "$limit" "$K" \
    <cmds >out 2>err
  status=$?
  debug_check
  debug_next
  # The first limit that runs as the clean session ends the sweep.
  [ "$case_failed" = 0 ] && [ "$status" = 0 ] && diff <(tr -d '\r' <out) <(tr -d '\r' <../clean/out) >/dev/null &&
    return "$sweep_ended"
  return 0
}

# ---- db2xml over an older export ---------------------------------------------------
debugxml_reference() {
  debug_container
  printf 'container version=A3.300\ntable OLD max=3 fields=z:UL\nrec z=9\n' >old.fix
  "$FIXTURE" old.fix old.tar || { echo "FAIL keldo_fixture"; exit 1; }
  printf '%s\n' dm db2xml exit exit >cmds
  mkdir old && (cd old && cp ../cmds . && "$K" -dbg -in ../old.tar -out o.tar -log d.log <cmds >out 2>err) &&
    [ -f old/xml/data/OLD ] || { echo "FAIL the old export: $(head -c 600 old/out)"; exit 1; }
  mkdir clean && (cd clean && cp -a ../old/xml ../cmds . && debug_session) || { echo "FAIL the clean session"; exit 1; }
  [ "$status" = 0 ] && grep -q "xml database generated" clean/out && [ -f clean/xml/data/T2 ] && [ ! -e clean/xml/OLD ] ||
    { echo "FAIL the clean session: status $status, $(head -c 600 clean/out)"; exit 1; }
}
debugxml_row() {  # N
  local nth names='*' said
  nth=$(nth_of "$1")
  title="db2xml over an older export: $kind $nth $err"
  [ "$kind" = write ] && names='.tmp_*|.pair_*'
  cp -a ../old/xml ../cmds . || exit 1
  raise_at "$nth" "$names"
  debug_session "${raise[@]}"
  raised "$nth" || return "$sweep_ended"
  [ "$status" = 137 ] && note "killed after 120 s: it hung"
  said=$(tr -d '\r' <out)
  if diff -r xml ../clean/xml >/dev/null; then
    [[ $said == *"xml database generated"* ]] || names_reason "$said" || note "the new export stands unsaid: $said"
  elif diff -r xml ../old/xml >/dev/null; then
    [[ $said != *"xml database generated"* ]] || note "\"xml database generated\", and xml is the old export"
    # A session that ends before db2xml names the reason at its end.
    names_reason "$said" || { [ "$status" != 0 ] && says_reason d.log err; } ||
      note "the old export kept without [$reason]: $said"
  else
    note "xml is neither the old export nor the new one: $(diff -r xml ../old/xml 2>&1 | head -n 3 | tr '\n' ' ')"
  fi
  debug_next
}

# ---- keldo_dump -------------------------------------------------------------------
dump_reference() {
  printf 'container version=A3.300\ntable T1 max=5 fields=a:UL,s:S8\nrec a=1 s="x"\nrec a=2 s="y"\n%s\n%s\n' \
    'table T2 max=4 fields=b:US,c:UC' 'rec b=3 c=4' >p.fix
  "$FIXTURE" p.fix C && mkdir -p C/dmprot C/dmrdonly && cp C/dm/T1 C/dmprot/P1 && cp C/dm/T2 C/dmrdonly/R1 &&
    tar -cf P.tar -C C . || { echo "FAIL the dump's archive"; exit 1; }
  mkdir clean clean/tmp && TMPDIR=$PWD/clean/tmp "$DUMP" P.tar >clean/out && grep -q '^folder dmrdonly' clean/out ||
    { echo "FAIL the clean dump: $(cat clean/out)"; exit 1; }
}
dump_row() {  # N
  title="dump: $kind $1 $err"
  mkdir tmp || exit 1
  raise_at "$1"
  TMPDIR=$PWD/tmp timeout -s KILL 60 env "${raise[@]}" "$DUMP" ../P.tar >out 2>err
  status=$?
  raised "$1" || return "$sweep_ended"
  dump_check
}
dump_check() {
  if [ "$status" = 0 ]; then
    cmp -s out ../clean/out || note "status 0 and a dump unlike the clean one"
  else
    [ "$status" = 1 ] || note "status $status"
    says_reason err || note "status $status without [$reason]: $(head -c 300 err)"
    ! grep -q "broken archive" err || note "a sound archive called broken: $(head -c 300 err)"
  fi
  [ -z "$(ls -A tmp)" ] || note "left in TMPDIR: $(ls -A tmp)"
}

dumpfull_reference() {
  [ -n "$mount_ns" ] || { echo "SKIP: no mount namespace for a small file system"; exit 77; }
  dump_reference
}
dumpfull_row() {  # N
  local kib=$(($1 * 4))
  title="dump: TMPDIR of $kib KiB"
  reason="No space left on device"
  mkdir tmp small || exit 1
  $mount_ns sh -c 'mount -t tmpfs -o "size=$0k" tmpfs small && TMPDIR=$PWD/small "$DUMP" ../P.tar >out 2>err
      echo $? >status; ls -A small >tmp.ls' "$kib"
  status=$(cat status 2>/dev/null || echo 1)
  [ -s tmp.ls ] && note "left in TMPDIR: $(cat tmp.ls)"
  dump_check
  [ "$status" = 0 ] && [ "$case_failed" = 0 ] && return "$sweep_ended"
  [ "$kib" -lt 1024 ] || { note "no size up to 1 MiB held the archive"; return "$sweep_failed"; }
  return 0
}

# ---- the node shell's dir ---------------------------------------------------------
dir_tree() { mkdir -p "$1/d1/sub" && echo a >"$1/d1/a" && echo bb >"$1/d1/b"; }
# The listing with what differs from tree to tree masked: the numbers, and
# the file system's counts, and the widths of the numbers.
dir_masked() { tr -d '\r' <"$1" | grep -v -e '^BLOCK:' -e '^INODE:' | sed 's/[0-9][0-9]*/N/g' | tr -s ' '; }
dir_run() {  # [ENV...]
  if [ "$kind" = read ]; then
    printf 'dir d1\n' >line && timeout -s KILL 60 env "$@" "$FSSHELL" r <line >out 2>err
  else
    timeout -s KILL 60 env "$@" "$FSSHELL" -c "dir d1" r >out 2>err </dev/null
  fi
  status=$?
}
dir_reference() {
  mkdir clean && (cd clean && dir_tree r && dir_run) && [ "$status" = 0 ] || { echo "FAIL the clean dir"; exit 1; }
  # A path that is not there is "not a directory", as the node says.
  mkdir D && "$FSSHELL" -c "dir nosuch" D >nosuch 2>&1
  grep -qF "Error dir command failed, error code = not a directory (-20)" nosuch ||
    { echo "FAIL dir nosuch: $(cat nosuch)"; exit 1; }
}
dir_row() {  # N
  title="dir: $kind $1 $err"
  dir_tree r || exit 1
  raise_at "$1"
  dir_run "${raise[@]}"
  raised "$1" || return "$sweep_ended"
  # A row of zeros stands for an entry the shell could not show.
  tr -d '\r' <out | grep -qE '^ +0 +0 +0 +0 +0 +0 +0 ' && note "a row of zeros: $(tr -d '\r' <out)"
  if [ "$status" = 0 ]; then
    [ "$(dir_masked out)" = "$(dir_masked ../clean/out)" ] || note "status 0, the listing differs: $(tr -d '\r' <out)"
  else
    grep -qF -- "$node_reason" out || says_reason err || note "status $status without [$node_reason]: $(tr -d '\r' <out) $(cat err)"
  fi
}
