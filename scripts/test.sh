#!/usr/bin/env bash
# From a fresh clone: installs what is missing, builds the debug preset and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Warnings are errors here, as in CI.
cmake --preset debug -DTALVERA_WERROR=ON
cmake --build --preset debug
jobs=$(nproc 2>/dev/null || echo 2)
ctest --test-dir build/debug --output-on-failure -j "$jobs"
# The same sources for Windows, cross-compiled with mingw-w64 and tested under Wine: TALVERA_WINDOWS=1. Not
# on by default: with it a cold run on two cores does not yet fit CI's time.
if [ "${TALVERA_WINDOWS:-0}" != 0 ]; then
  bash scripts/test-windows.sh
fi
