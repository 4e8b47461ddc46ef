#!/usr/bin/env bash
# Damaged and hostile inputs and the hygiene of runs, through the real keldo
# on the README's sample: inputs refused with the reason and status 3 and no
# signal, a zone file that cannot be made, left-overs of killed runs removed
# and those of live runs kept, many runs at once in one directory. Every case
# runs in a fresh directory.
# Arguments: keldo, keldo_fixture, keldo_dump, the sample configuration, the
# sample description, dbfixture.
set -u
K=$(realpath "$1")
FIXTURE=$(realpath "$2")
DUMP=$(realpath "$3")
CFG=$(realpath "$4")
SAMPLE=$(realpath "$5")
DBFIXTURE=$(realpath "$6")
command -v tar >/dev/null || { echo "SKIP: GNU tar is not installed"; exit 77; }
log_file=run.log
. "$(dirname "$0")/case_lib.sh"
corrupt="Input Tarfile is corrupted, not able untar the file"
too_long="path longer than the 99 characters an archive name holds:"

"$FIXTURE" "$SAMPLE" sample.tar || { echo "FAIL keldo_fixture"; exit 1; }
mkdir sample && tar -xf sample.tar -C sample 2>/dev/null

keldo() {
  "$K" -cfg rules.cfg -log run.log -trc -from A3.300 -to A3.500 -out out.tar "$@" >out 2>err
  status=$?
}
refused() {  # REASON: status 3 with the corrupted-archive record and the reason, nothing written
  expect_status 3
  has_record "$corrupt"
  has_record "$1"
  grep -q "Stray Handler" out err run.log && note "a stray handler"
  grep -q "Current Migration Step" trc.log && note "a step ran"
  [ -e out.tar ] && note "an output archive"
}

start_case "an entry 1000 levels deep"
cp -r ../sample tree
deep=$(printf 'd/%.0s' $(seq 1000))
mkdir -p "tree/dm/$deep" && echo x >"tree/dm/${deep}f"
tar -cf in.tar -C tree . && rm -rf tree
keldo -in in.tar
refused "$too_long dm/d/d/d/d/"
done_case

start_case "an entry of 120 characters"
cp -r ../sample tree
echo x >"tree/dm/$(printf 'x%.0s' $(seq 117))"
tar -cf in.tar -C tree .
keldo -in in.tar
refused "$too_long dm/xxx"
done_case

start_case "an archive cut after its second entry"
third=$(tar -tvR -f ../sample.tar 2>/dev/null | awk 'NR == 3 { sub(/:$/, "", $2); print $2 }')
head -c $((third * 512)) ../sample.tar >in.tar
keldo -in in.tar
refused "archive truncated"
done_case

# Slots longer than the fields need ("__sc__" still last): read as they are.
start_case "records 4 bytes longer than their fields need"
cp -r ../sample tree
cat >pad.txt <<'EOF'
config name=sample version=A3.300
table PADTBL dir=dm id=0x0460 max=10 level=1 pad=4
field a ulong 4
field s string 6
record 0 a=1234 s="kept"
record 1 a=5678 s="also"
end
EOF
"$DBFIXTURE" make pad.txt paddb && cp paddb/dm/PADTBL tree/dm/ || note "fixture"
tar -cf in.tar -C tree .
keldo -in in.tar
expect_status 0
"$DUMP" out.tar PADTBL >dump 2>&1
grep -qx 'table PADTBL max=10 reclen=24 first=176 records=2' dump || note "header: $(cat dump)"
grep -qx 'rec 0 a=1234 s="kept"' dump && grep -qx 'rec 1 a=5678 s="also"' dump || note "records: $(cat dump)"
done_case

# The file layer keeps the start of every table it unpacks: an empty one
# keeps nothing, which must read as nothing (the sanitizer build checks it).
start_case "an empty table file"
cp -r ../sample tree
: >tree/dm/EMPTY
tar -cf in.tar -C tree .
keldo -in in.tar
expect_status 3
has_record "File (to_"
has_record "/dm/EMPTY) read error."
[ -e out.tar ] && note "an output archive"
done_case

start_case "a removed working directory"
mkdir gone && cd gone && rmdir ../gone
"$K" -in ../../sample.tar -cfg ../rules.cfg >../out 2>../err
status=$?
cd ..
[ "$status" = 255 ] || note "status $status, expected 255"
[ "$(head -n 1 err)" = "Cannot create a prozone" ] || note "standard error: $(cat err)"
grep -qx ".*/case/gone.*: No such file or directory" err || note "no directory and reason: $(cat err)"
done_case

# Left-overs of a run whose process is gone, and of a live run: a sleeping
# process's key.
start_case "left-overs of a killed and of a live run"
run_keys
mkdir outside && echo keep >outside/f
for k in "$dead" "$live"; do
  head -c 4096 /dev/zero >"prozone_$k"
  mkdir -p "from_$k/dm" "to_$k" && echo t >"from_$k/dm/T"
  ln -s ../outside "to_$k/link"
  echo t >".tar_${k}_abc123"
done
keldo -in ../sample.tar
expect_status 0
for f in "prozone_$dead" "from_$dead" "to_$dead" ".tar_${dead}_abc123"; do
  [ -e "$f" ] && note "$f stayed"
done
for f in "prozone_$live" "from_$live/dm/T" "to_$live/link" ".tar_${live}_abc123"; do
  [ -e "$f" ] || [ -L "$f" ] || note "$f was removed"
done
[ "$(cat outside/f 2>/dev/null)" = keep ] || note "the link was followed"
kill "$sleeper" 2>/dev/null
wait "$sleeper" 2>/dev/null
rm -rf "prozone_$live" "from_$live" "to_$live" ".tar_${live}_abc123"
done_case

# The output archive on a file system too small for it: only where a mount
# namespace may mount a small tmpfs.
start_case "-out on a full file system"
if [ -n "$mount_ns" ]; then
  mkdir full
  $mount_ns sh -c 'mount -t tmpfs -o size=64k tmpfs full && { cat /dev/zero >full/fill; } 2>/dev/null
      "$0" -cfg rules.cfg -log run.log -from A3.300 -to A3.500 -in ../sample.tar -out full/out.tar >out 2>err
      echo $? >status; ls -A full | grep -vx fill >listing' "$K"
  status=$(cat status)
  expect_status 3
  has_record "Unable to create the output tar file"
  has_record "full/out.tar: No space left on device"
  [ -s listing ] && note "left in the file system: $(cat listing)"
  done_case
else
  skip_case "no mount namespace to mount a small file system in"
fi

start_case "16 runs at once in one directory"
pids=()
for i in $(seq 16); do
  "$K" -cfg rules.cfg -log "run$i.log" -from A3.300 -to A3.500 -in ../sample.tar -out "out$i.tar" >"out$i" 2>&1 &
  pids+=($!)
done
for i in $(seq 16); do
  wait "${pids[$((i - 1))]}"
  s=$?
  [ "$s" = 0 ] || note "run $i: status $s; $(tail -n 5 "run$i.log")"
  "$DUMP" "out$i.tar" >"dump$i" 2>&1 || note "run $i: keldo_dump failed: $(cat "dump$i")"
  cmp -s dump1 "dump$i" || note "run $i: another container than run 1"
done
done_case

end_script
