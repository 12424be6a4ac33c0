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
WINE=${WINE:-/usr/lib/wine/wine64}
[ -x "$WINE" ] || WINE=wine64
WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver}
[ -x "$WINESERVER" ] || WINESERVER=wineserver
# A test that works in what a prefix holds for every process (WIN.INI, the machine's keys) asks for a prefix
# of its own (TALVERA_WINE_OWN_PREFIX=1): a copy of the run's ready one, TALVERA_WINE_TEMPLATE, with a server
# of its own, removed at its end. Otherwise such tests of parallel runs would take turns for the whole run.
own=""
cleanup() {
  rm -f "${out:-}"
  if [ -n "$own" ]; then
    WINEPREFIX=$own "$WINESERVER" -k 2>/dev/null || true
    WINEPREFIX=$own "$WINESERVER" -w 2>/dev/null || true
    rm -rf "$own"
  fi
}
trap cleanup EXIT
trap 'exit 143' TERM INT
if [ "${TALVERA_WINE_OWN_PREFIX:-}" = 1 ] && [ -n "${TALVERA_WINE_TEMPLATE:-}" ]; then
  own=$(mktemp -d "$(dirname "$TALVERA_WINE_TEMPLATE")/own.XXXXXX")
  bash "$(dirname "$0")/wine-copy-prefix.sh" "$TALVERA_WINE_TEMPLATE" "$own"
  export WINEPREFIX=$own
fi
# Wine keeps its server's folder under TMPDIR and leaves it there: inside the prefix, it goes with it.
if [ -n "${WINEPREFIX:-}" ]; then
  export TMPDIR="$WINEPREFIX/.tmp"
  mkdir -p "$TMPDIR"
fi
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installers on a new prefix, and no desktop menu entries for the shortcuts tests make;
# nothing here needs them.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}
# Wine's own helper processes (its server, the desktop's window process) start with the first program that
# needs them, keep that program's output open and live until the last program of the prefix ends. The
# program's output goes to a file, followed from here while it runs, so that a test is seen to end when its
# program ends, not when the whole run does.
out=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")
"$WINE" "$@" >"$out" 2>&1 &
pid=$!
tail -n +1 -s 0.2 -f --pid="$pid" "$out"
set +e
wait "$pid"
rc=$?
set -e
exit "$rc"
