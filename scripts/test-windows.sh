#!/usr/bin/env bash
# Builds the Windows preset (mingw-w64) and runs its tests under Wine, headless, in a Wine prefix made for
# this run and removed at its end.
set -euo pipefail
cd "$(dirname "$0")/.."
# A display (xvfb) for any window a test opens; the tests themselves keep the library's boxes silent.
if [ -z "${DISPLAY:-}" ] && [ -z "${TALVERA_XVFB:-}" ] && command -v xvfb-run >/dev/null; then
  TALVERA_XVFB=1 exec xvfb-run -a bash "$0" "$@"
fi
jobs=${TALVERA_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake --preset windows -DTALVERA_WERROR=ON
cmake --build --preset windows -j "$jobs"

WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/talvera-wine.XXXXXX")
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
[ -x "$WINE" ] || WINE=wine64
[ -x "$WINESERVER" ] || WINESERVER=wineserver
cleanup() {
  "$WINESERVER" -k 2>/dev/null || true
  "$WINESERVER" -w 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
# The prefix is made once, before the tests start in parallel.
"$WINE" wineboot --init >/dev/null 2>&1
"$WINESERVER" -w
ctest --test-dir build/windows --output-on-failure -j "$jobs" "$@"
