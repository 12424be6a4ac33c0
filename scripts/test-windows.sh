#!/usr/bin/env bash
# Builds the Windows preset (mingw-w64) and runs its tests under Wine, headless, in a Wine prefix made for
# this run and removed at its end.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh scripts/debian-packages-windows.txt
jobs=${TALVERA_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake --preset windows -DTALVERA_WERROR=ON
cmake --build --preset windows -j "$jobs"

# The run's prefixes live in one folder removed at its end: a ready one made first (the template), the one
# the tests share, a copy of it, and the copies tests that need a prefix of their own make from it
# (scripts/wine-run.sh).
WINEROOT=$(mktemp -d "${TMPDIR:-/tmp}/talvera-wine.XXXXXX")
export TALVERA_WINE_TEMPLATE="$WINEROOT/template"
export WINEPREFIX="$TALVERA_WINE_TEMPLATE" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# as scripts/wine-run.sh does: Wine's server folder inside the prefix, removed with it
export TMPDIR="$WINEPREFIX/.tmp"
mkdir -p "$TMPDIR"
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
[ -x "$WINE" ] || WINE=wine64
[ -x "$WINESERVER" ] || WINESERVER=wineserver
cleanup() {
  for p in "$WINEROOT"/*/; do
    WINEPREFIX=${p%/} "$WINESERVER" -k 2>/dev/null || true
    WINEPREFIX=${p%/} "$WINESERVER" -w 2>/dev/null || true
  done
  rm -rf "$WINEROOT"
}
trap cleanup EXIT
# The prefix is made once, before the tests start in parallel. Its windows live in a virtual desktop: with no
# window manager on the display, Wine would wait seconds for one at every box or dialog that closes.
"$WINE" wineboot --init >/dev/null 2>&1
"$WINE" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
"$WINE" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
"$WINESERVER" -w
rm -rf "$TMPDIR"
export WINEPREFIX="$WINEROOT/shared"
bash scripts/wine-copy-prefix.sh "$TALVERA_WINE_TEMPLATE" "$WINEPREFIX"
export TMPDIR="$WINEPREFIX/.tmp"
mkdir -p "$TMPDIR"
# The build runs without a display (a box of a build tool then fails at once instead of waiting); the tests get
# one (xvfb) for any window they open, and keep the library's boxes silent.
runner=()
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then runner=(xvfb-run -a); fi
# A test that fails is run once more before it counts: under Wine on a loaded machine a box can miss the
# moment the test user waits for (both runs show in the output).
"${runner[@]}" ctest --test-dir build/windows --output-on-failure -j "$jobs" --repeat until-pass:2 "$@"
