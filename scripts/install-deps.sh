#!/usr/bin/env bash
# Installs what building and testing keldo needs on a Debian machine, only
# where it is missing. Uses sudo when not root.
set -euo pipefail

packages=(g++ clang cmake ninja-build libgtest-dev libgmock-dev libbenchmark-dev tar libxml2-utils sqlite3)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
