#!/usr/bin/env bash
# keldo's main job on a sample: builds keldo and keldo_fixture, writes the
# release 3.3 container of examples/sample33.fixture as an archive, migrates it
# to release 3.5 with examples/rules.cfg and says how it went.
# Usage: scripts/run-sample.sh [BUILD-DIR]   (default: build)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
build_log=$build/sample-build.log
# A first build is long and its output goes to a file: say so before it starts.
echo "Building keldo and keldo_fixture in $build (about 4 minutes on 2 cores the first time)."
echo "The build's output goes to $build_log."
# The configuration and the build write into the log, which is shown only
# when one of them fails. The README's test command's options, so that it
# rebuilds nothing after this.
mkdir -p "$build"
{ cmake -S "$root" -B "$build" -G Ninja -DKELDO_WERROR=ON &&
    cmake --build "$build" --target keldo keldo_fixture; } >"$build_log" 2>&1 ||
  { cat "$build_log"; echo "the build failed; its output is in $build_log" >&2; exit 1; }
work=$build/sample
rm -rf "$work" && mkdir -p "$work" && cd "$work"
cp "$root/examples/rules.cfg" rules.cfg
"$build/keldo_fixture" "$root/examples/sample33.fixture" in.tar
set +e
"$build/keldo" -in in.tar -out out.tar -cfg rules.cfg -log run.log -from A3.300 -to A3.500
status=$?
set -e
echo "keldo exited with status $status"
[ -e out.tar ] && echo "output archive: $work/out.tar"
echo "log: $work/run.log"
exit $status
