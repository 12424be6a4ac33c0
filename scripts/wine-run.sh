#!/usr/bin/env bash
# Runs a Windows program of the build under Wine, headless and quiet:
#   wine-run.sh [--prefix FOLDER] PROGRAM ARGS...
# The Wine prefix is $WINEPREFIX when set (scripts/test-windows.sh makes one of its own for a run), else
# FOLDER (the build gives its own, for the tools it runs while building), made on first use.
set -euo pipefail
if [ "${1:-}" = "--prefix" ]; then
  [ -n "${WINEPREFIX:-}" ] || export WINEPREFIX="$2"
  shift 2
fi
# Wine keeps its server's folder under TMPDIR and leaves it there: inside the prefix, it goes with it.
if [ -n "${WINEPREFIX:-}" ]; then
  export TMPDIR="$WINEPREFIX/.tmp"
  mkdir -p "$TMPDIR"
fi
WINE=${WINE:-/usr/lib/wine/wine64}
[ -x "$WINE" ] || WINE=wine64
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installers on a new prefix; nothing here needs them.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
exec "$WINE" "$@"
