#!/usr/bin/env bash
# A run keeps a small number of descriptors open, whatever the number or the
# depth of the directories it handles: containers of many directories, of a
# deep one, and the sample's 26 hops, each under a low limit of open files
# (ulimit -n), migrate whole; a limit the run cannot work with ends it as a
# failure that names the host's reason, and what it could not remove goes
# with the next run. The containers are the sample's with directories added
# beside "dm", packed by GNU tar.
# Arguments: keldo, keldo_fixture, the sample configuration, the sample
# description, the configuration of the releases up to 6.0.
set -u
CFG60=$(realpath "$5")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/sample_case_lib.sh"

# The sample's container with more below it, as GNU tar packs it.
mkdir sample && tar -xf sample.tar -C sample || { echo "FAIL unpacking the sample"; exit 1; }
pack() {  # NAME: the tree "tree" as NAME.tar
  (cd tree && tar -cf "../$1.tar" ./*) && rm -rf tree
}
# w/d1 .. w/d1500, each with a file (one mkdir, the files written by the shell itself).
cp -r sample tree && mkdir -p tree/w && (cd tree/w && mkdir $(seq -f 'd%g' 1500)) &&
  for i in $(seq 1500); do echo "$i" >"tree/w/d$i/f" || { echo "FAIL making the wide tree"; exit 1; }; done && pack wide
# w/l/l/... 45 levels down, a file at the bottom.
cp -r sample tree && deep=tree/w && for i in $(seq 45); do deep=$deep/l; done && mkdir -p "$deep" && echo deep >"$deep/f" &&
  pack deep

# A migration under the limit of open files; the status in $status.
migrate() {  # LIMIT ARCHIVE CFG TO
  (ulimit -n "$1" && exec timeout -s KILL 300 "$K" -in "../$2" -cfg "$3" -from A3.300 -to "$4" -out out.tar -log run.log \
    >out 2>err </dev/null)
  status=$?
}
# Whether the archive holds the directories and files the pattern matches, count of them.
holds() {  # PATTERN COUNT
  local n
  n=$(tar -tf out.tar 2>/dev/null | grep -cE "$1")
  [ "$n" = "$2" ] || note "out.tar holds $n entries like $1, expected $2"
}
# Whether out.tar holds the tree "w" of the input archive as it was, every
# directory and every file's bytes.
keeps_w() {  # ARCHIVE
  rm -rf in got && mkdir in got && tar -xf "../$1" -C in && tar -xf out.tar -C got 2>/dev/null &&
    diff -r in/w got/w >diff.out || note "out.tar does not hold w as $1 does: $(head -c 300 diff.out)"
}
# Whether out.tar holds the files a run of the same migration without a low
# limit gives (in ../reference).
as_reference() {
  rm -rf got && mkdir got && tar -xf out.tar -C got 2>/dev/null && diff -r ../reference got >diff.out ||
    note "out.tar differs from a run without a low limit: $(head -c 300 diff.out)"
}

start_case "1,500 directories under a limit of 256 descriptors"
migrate 256 wide.tar rules.cfg A3.500
expect_status 0
holds '^(\./)?w/d[0-9]+/$' 1500
holds '^(\./)?w/d[0-9]+/f$' 1500
keeps_w wide.tar
done_case

start_case "a directory 45 levels deep under a limit of 64 descriptors"
migrate 64 deep.tar rules.cfg A3.500
expect_status 0
holds '^(\./)?w(/l){45}/f$' 1
keeps_w deep.tar
done_case

# The 26 hops as a run without a low limit makes them.
cd "$work" && mkdir reference.run && cd reference.run && cp "$CFG60" rules60.cfg && migrate 1024 sample.tar rules60.cfg A6.000 &&
  [ "$status" = 0 ] &&
  mkdir ../reference && tar -xf out.tar -C ../reference 2>/dev/null || { echo "FAIL the 26 hops without a low limit"; exit 1; }

start_case "26 hops under a limit of 32 descriptors"
cp "$CFG60" rules60.cfg
migrate 32 sample.tar rules60.cfg A6.000
expect_status 0
as_reference
done_case

# Too few to work with: the run fails as a failed write does, naming the
# host's reason, and keeps its zone file with what it could not remove, which
# the next run in the directory removes.
start_case "26 hops under a limit of 22 descriptors"
cp "$CFG60" rules60.cfg && echo "old bytes" >out.tar
migrate 22 sample.tar rules60.cfg A6.000
expect_status 3
has_record "Too many open files"
[ "$(cat out.tar)" = "old bytes" ] || note "out.tar changed"
if [ -n "$(ls -d from_* to_* baseDir_* 2>/dev/null)" ]; then
  ls prozone_* >/dev/null 2>&1 || note "work directories left without their zone file"
fi
migrate 1024 sample.tar rules60.cfg A6.000
expect_status 0
as_reference
[ -z "$(work_names)" ] || note "left after the next run: $(work_names)"
done_case

end_script
