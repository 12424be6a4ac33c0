#!/usr/bin/env bash
# Runs the installer on the sample medium into a fresh prefix, building whatever is missing first.
#
#   scripts/run-installer.sh                      install into a prefix (printed at the end): TALVERA_PREFIX
#                                                 when it is set, otherwise a new one
#   scripts/run-installer.sh --uninstall PREFIX [FOLDER]
#                                                 uninstall from that prefix with the installed copy; FOLDER is
#                                                 the product's Windows folder (default c:\Talvera)
#
# A person answers at the terminal (the console driver); with TALVERA_UI=script:FILE the same run goes
# unattended. TALVERA_PRESET chooses the build (default: debug). Further arguments go to the installer.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${TALVERA_PRESET:-debug}"

if ! command -v cmake >/dev/null || ! command -v ninja >/dev/null; then
  bash scripts/setup.sh # the Debian packages (needs root or sudo)
fi
[ -f "build/$preset/build.ninja" ] || cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target inst_qx10 medi_mostra

if [ "${1:-}" = "--uninstall" ]; then
  prefix="${2:?the prefix of an installation}"
  folder='c:\Talvera'
  shift 2
  if [ $# -gt 0 ] && [ "${1:0:1}" != / ]; then
    folder=$1
    shift
  fi
  export TALVERA_PREFIX="$prefix"
  # c:\Folder\Sub is $prefix/drive_c/Folder/Sub
  drive=$(printf '%s' "${folder:0:1}" | tr 'A-Z' 'a-z')
  rest=${folder:2}
  installed="$prefix/drive_$drive${rest//\\//}/inst_qx10.exe"
  [ -x "$installed" ] || { echo "No installation in $prefix (missing $installed)." >&2; exit 1; }
  # The installed copy is run as the uninstall shortcut would run it.
  status=0
  "$installed" "/DT=$folder" /UNINSTALL "$@" || status=$?
  echo "Uninstall finished (status $status). Prefix: $prefix"
  exit "$status"
fi

prefix="${TALVERA_PREFIX:-$(mktemp -d "${TMPDIR:-/tmp}/talvera-prefix.XXXXXX")}"
export TALVERA_PREFIX="$prefix"
status=0
"build/$preset/medium/inst_qx10.exe" "$@" || status=$?
echo
echo "Installer finished (status $status)."
echo "Prefix: $prefix   (drive C: is $prefix/drive_c, the registry is in $prefix/registry)"
echo "Uninstall with: scripts/run-installer.sh --uninstall $prefix [the product's folder, if not c:\\Talvera]"
exit "$status"
