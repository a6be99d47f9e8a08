#!/usr/bin/env bash
# Installs the Debian packages the builds and tests need; skips what is there.
set -euo pipefail
want=(cmake ninja-build g++ python3 googletest libgtest-dev libbenchmark-dev)
if [ "${1:-}" = "--windows" ]; then
  want+=(clang lld llvm g++-mingw-w64-x86-64-posix wine64 xvfb)
fi
missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi
