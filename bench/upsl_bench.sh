#!/usr/bin/env bash
# Timed run of the MgchUpsl steps on the largest user-port table: 5000 sound
# ports of release 4.1 (on an RIDA shelf, with the ISDN profile) taken to 5.3
# through every step between, once without and once with the trace (-trc).
# Every run must end with status 0. One line per run:
#   trace=<off|on> keldo_ms=<elapsed>
# Not part of the test run; on CI hardware the run without trace stays under
# 30 seconds.
# Usage: bench/upsl_bench.sh [BUILD_DIR]   (default: build)
set -eu
. "$(dirname "$0")/../tests/e2e/on_exit_lib.sh"
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-build}")
work=$(mktemp -d)
on_exit 'rm -rf "$work";'
cd "$work"
cp "$root/examples/rules.cfg" rules.cfg
echo "CDE_FILE_PATH cde" >>rules.cfg
isdn=$(sed -n 's/.*cdeIsdnTag = "\([^"]*\)".*/\1/p' "$root/src/migrator/MigrCdeTags.h")
mkdir cde && printf 'defaultISDNCodec u_law\n' >"cde/${isdn}0001.txt"
awk 'BEGIN {
  print "container version=A4.100 name=bench"
  print "table MigrShelfR33"
  print "rec Type=8236"
  print "table MigrUPSL_UPTbl40V"
  for (p = 1; p <= 5000; ++p) printf "rec portId=%d adSt=1 upType=3 imp=5 electCh=0\n", p
}' >ports.fixture
"$build/keldo_fixture" ports.fixture in.tar >/dev/null

for trace in off on; do
  flag=""
  [ "$trace" = on ] && flag="-trc"
  rm -rf out.tar run.log trc.log
  start=$(date +%s%N)
  "$build/keldo" -in in.tar -out out.tar -cfg rules.cfg -log run.log $flag -from A4.100 -to A5.300 >/dev/null
  end=$(date +%s%N)
  echo "trace=$trace keldo_ms=$(((end - start) / 1000000))"
done
