#!/usr/bin/env bash
# From a fresh clone: installs what is missing, builds the debug preset and runs every test; then the same
# sources for Windows, cross-compiled with mingw-w64 and tested under Wine (TALVERA_WINDOWS=0 leaves that out).
set -euo pipefail
cd "$(dirname "$0")/.."
windows=${TALVERA_WINDOWS:-1}
bash scripts/setup.sh
if [ "$windows" != 0 ]; then
  bash scripts/setup.sh scripts/debian-packages-windows.txt
  # The Windows libraries build meanwhile: mostly one configure step after another, which leaves cores free.
  deps_log=$(mktemp "${TMPDIR:-/tmp}/talvera-mingw-deps.XXXXXX")
  bash scripts/mingw-deps.sh >"$deps_log" 2>&1 &
  deps_pid=$!
  trap '[ -z "$deps_pid" ] || kill "$deps_pid" 2>/dev/null || true; rm -f "$deps_log"' EXIT
fi
# Warnings are errors here, as in CI.
cmake --preset debug -DTALVERA_WERROR=ON
cmake --build --preset debug
jobs=$(nproc 2>/dev/null || echo 2)
ctest --test-dir build/debug --output-on-failure -j "$jobs"
if [ "$windows" != 0 ]; then
  pid=$deps_pid
  deps_pid=
  wait "$pid" || { cat "$deps_log" >&2; exit 1; }
  bash scripts/test-windows.sh
fi
