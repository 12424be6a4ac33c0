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
