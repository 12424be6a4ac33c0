#!/usr/bin/env bash
# From a fresh clone: installs what is missing, builds the debug preset and runs every test; then the same
# sources for Windows, cross-compiled with mingw-w64 and tested under Wine (TALVERA_WINDOWS=0 leaves that out).
set -euo pipefail
cd "$(dirname "$0")/.."
windows=${TALVERA_WINDOWS:-1}
bash scripts/setup.sh
deps_pid=
kill_tree() { # a process and all its descendants
  local child
  for child in $(pgrep -P "$1" 2>/dev/null); do kill_tree "$child"; done
  kill "$1" 2>/dev/null || true
}
if [ "$windows" != 0 ]; then
  bash scripts/setup.sh scripts/debian-packages-windows.txt
  # The Windows libraries (built once, then kept) are mostly one configure step after another: they leave
  # cores free, and go on beside the Linux build. The Windows build itself waits for the Linux tests: side by
  # side, the two builds and the tests cost a quarter more CPU time for the same wall time.
  deps_log=$(mktemp "${TMPDIR:-/tmp}/talvera-windows-libraries.XXXXXX")
  bash scripts/mingw-deps.sh >"$deps_log" 2>&1 &
  deps_pid=$!
  trap '[ -z "$deps_pid" ] || kill_tree "$deps_pid"; rm -f "$deps_log"' EXIT
fi
# Warnings are errors here, as in CI. The library compiles in unity batches: a cold build costs about half as
# much, which a run from a fresh clone pays (an edit costs more: the debug preset alone keeps it off).
cmake --preset debug -DTALVERA_WERROR=ON -DTALVERA_UNITY_LIBRARY=ON
cmake --build --preset debug
jobs=$(nproc 2>/dev/null || echo 2)
ctest --test-dir build/debug --output-on-failure -j "$jobs"
if [ "$windows" != 0 ]; then
  pid=$deps_pid
  deps_pid=
  if ! wait "$pid"; then
    cat "$deps_log" >&2
    echo "The Windows libraries failed to build." >&2
    exit 1
  fi
  bash scripts/test-windows.sh
fi
