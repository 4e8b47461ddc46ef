#!/usr/bin/env bash
# keldo's main job on a sample: builds keldo and keldo_fixture, writes the
# release 3.3 container of examples/sample33.fixture as an archive, migrates it
# to release 3.5 with examples/rules.cfg and says how it went.
# Usage: scripts/run-sample.sh [BUILD-DIR]   (default: build)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
# The README's test command's options, so that it rebuilds nothing after this.
cmake -S "$root" -B "$build" -G Ninja -DKELDO_WERROR=ON >/dev/null
# The build's own output only when it fails.
mkdir -p "$build"
cmake --build "$build" --target keldo keldo_fixture >"$build/sample-build.log" 2>&1 ||
  { cat "$build/sample-build.log"; echo "the build failed" >&2; exit 1; }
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
