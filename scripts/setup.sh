#!/usr/bin/env bash
# Installs the Debian packages listed in debian-packages.txt (or the list given) that are missing; quick when
# all are there. With the default list, also the sanitizers' run-time of the clang it finds.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
list=${1:-$here/debian-packages.txt}

install_missing() {
  local p status missing=()
  for p in "$@"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    local sudo=""
    [[ $(id -u) -eq 0 ]] || sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

mapfile -t wanted < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$list")
install_missing "${wanted[@]}"
# AddressSanitizer's run-time comes in a package named by clang's major version: the one of the clang that the
# debug preset will use.
if [[ "$list" == "$here/debian-packages.txt" ]]; then
  major=$(clang -dumpversion | cut -d. -f1)
  install_missing "libclang-rt-$major-dev"
fi
