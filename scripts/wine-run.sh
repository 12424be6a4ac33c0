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
# No Mono or Gecko installers on a new prefix, and no desktop menu entries for the shortcuts tests make;
# nothing here needs them.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}
# Wine's own helper processes (its server, the desktop's window process) start with the first program that
# needs them, keep that program's output open and live until the last program of the prefix ends. The
# program's output goes to a file, followed from here while it runs, so that a test is seen to end when its
# program ends, not when the whole run does.
out=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")
trap 'rm -f "$out"' EXIT
"$WINE" "$@" >"$out" 2>&1 &
pid=$!
tail -n +1 -s 0.2 -f --pid="$pid" "$out"
set +e
wait "$pid"
rc=$?
set -e
exit "$rc"
