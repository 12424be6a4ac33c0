#!/usr/bin/env bash
# From a fresh clone: installs what is missing, builds the debug preset and runs every test; then the same
# sources for Windows, cross-compiled with mingw-w64 and tested under Wine (TALVERA_WINDOWS=0 leaves that out).
set -euo pipefail
cd "$(dirname "$0")/.."
windows=${TALVERA_WINDOWS:-1}
bash scripts/setup.sh
win_pid=
kill_tree() { # a process and all its descendants
  local child
  for child in $(pgrep -P "$1" 2>/dev/null); do kill_tree "$child"; done
  kill "$1" 2>/dev/null || true
}
if [ "$windows" != 0 ]; then
  bash scripts/setup.sh scripts/debian-packages-windows.txt
  # The Windows libraries and build go on meanwhile. The libraries are mostly one configure step after
  # another, which leaves cores free for the Linux build, and they hold up the whole Windows half: they run
  # at the normal priority. The Windows build runs at a lower one, so that the Linux build and tests go first.
  win_log=$(mktemp "${TMPDIR:-/tmp}/talvera-windows-build.XXXXXX")
  (bash scripts/mingw-deps.sh && nice -n 10 cmake --preset windows -DTALVERA_WERROR=ON &&
    nice -n 10 cmake --build --preset windows) >"$win_log" 2>&1 &
  win_pid=$!
  trap '[ -z "$win_pid" ] || kill_tree "$win_pid"; rm -f "$win_log"' EXIT
fi
# Warnings are errors here, as in CI.
cmake --preset debug -DTALVERA_WERROR=ON
cmake --build --preset debug
jobs=$(nproc 2>/dev/null || echo 2)
ctest --test-dir build/debug --output-on-failure -j "$jobs"
if [ "$windows" != 0 ]; then
  pid=$win_pid
  win_pid=
  if ! wait "$pid"; then
    cat "$win_log" >&2
    echo "The Windows build failed." >&2
    exit 1
  fi
  tail -n 3 "$win_log"
  bash scripts/test-windows.sh
fi
