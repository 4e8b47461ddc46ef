#!/usr/bin/env bash
# Every tool a test or CI runs is installed by scripts/install-deps.sh or
# comes with every Debian machine (its Essential packages: coreutils, bash,
# sed, grep, findutils, util-linux, perl-base, ...): the scripts of the tests
# and CI name none of the programs below, which neither brings, so a fresh
# machine runs them as CI's does. A word inside a comment does not count.
#   test_tools.sh SOURCE_TREE
set -u
tree=$1
# Programs a test might reach for that no installed package provides.
absent=(python python3 ruby nodejs xxd hexdump pgrep pkill jq strace)
pattern="(^|[^-A-Za-z0-9_./])($(IFS='|'; echo "${absent[*]}"))([^-A-Za-z0-9_]|\$)"
found=$(cd "$tree" && find tests .ci scripts -type f \( -name '*.sh' -o -name run -o -name CMakeLists.txt \) -print0 \
  | xargs -0 grep -nE "$pattern" /dev/null | sed -E 's/^([^:]+:[0-9]+:)[[:space:]]*#.*$/\1/' | grep -E ":.*$pattern" \
  | grep -v '^tests/unit/seam/test_tools\.sh:')
if [ -n "$found" ]; then
  echo "FAIL: scripts run programs that scripts/install-deps.sh does not install:"
  echo "$found"
  exit 1
fi
echo "test_tools: ok"
