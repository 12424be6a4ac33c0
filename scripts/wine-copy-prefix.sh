#!/usr/bin/env bash
# Makes a Wine prefix from a ready one: wine-copy-prefix.sh FROM TO. The system's DLL folders, which Wine
# writes only when it builds a prefix, are linked (hundreds of megabytes); every other file is copied, since
# Wine rewrites the registry and the profiles (WIN.INI) in place. Wine's server folder is left behind.
set -euo pipefail
from=$1 to=$2
mkdir -p "$to"
for e in "$from"/* "$from"/.[!.]*; do
  [ -e "$e" ] || continue
  case "$(basename "$e")" in
  .tmp | drive_c) ;;
  *) cp -a "$e" "$to/" ;;
  esac
done
mkdir -p "$to/drive_c"
for e in "$from"/drive_c/*; do
  [ "$(basename "$e")" = windows ] || cp -a "$e" "$to/drive_c/"
done
mkdir -p "$to/drive_c/windows"
for e in "$from"/drive_c/windows/*; do
  case "$(basename "$e")" in
  system32 | syswow64 | winsxs) cp -al "$e" "$to/drive_c/windows/" ;;
  *) cp -a "$e" "$to/drive_c/windows/" ;;
  esac
done
