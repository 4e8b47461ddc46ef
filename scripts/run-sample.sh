#!/usr/bin/env bash
# keldo's main job on a sample: builds keldo and keldo_fixture, writes the
# release 3.3 container of examples/sample33.fixture as an archive, migrates it
# to release 3.5 with the test configuration and says how it went.
# Usage: scripts/run-sample.sh [BUILD-DIR]   (default: build)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target keldo keldo_fixture
work=$build/sample
rm -rf "$work" && mkdir -p "$work" && cd "$work"
cp "$root/tests/e2e/data/rules.cfg" rules.cfg
"$build/keldo_fixture" "$root/examples/sample33.fixture" in.tar
set +e
"$build/keldo" -in in.tar -out out.tar -cfg rules.cfg -log run.log -from A3.300 -to A3.500
status=$?
set -e
echo "keldo exited with status $status"
[ -e out.tar ] && echo "output archive: $work/out.tar"
echo "log: $work/run.log"
exit $status
