#!/usr/bin/env bash
# Installs the Debian packages listed in debian-packages.txt (or the list given) that are missing, upgrading
# no installed one unless a new one needs it (and then saying so first); quick when all are there. With the
# default list, also the sanitizers' run-time of the clang it finds.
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
    # Only what is missing: packages already installed are not upgraded (--no-upgrade), except those that a
    # new package needs in a newer version; apt's own dry run names them first.
    local upgrades
    upgrades=$(apt-get -s install --no-install-recommends --no-upgrade "${missing[@]}" 2>/dev/null |
      sed -n 's/^Inst \([^ ]*\) \[\([^]]*\)\] (\([^ ]*\).*/  \1 \2 -> \3/p')
    if [[ -n "$upgrades" ]]; then
      echo "setup: the new packages need newer versions of these installed ones, which are upgraded:"
      echo "$upgrades"
    fi
    $sudo apt-get install -y -qq --no-install-recommends --no-upgrade "${missing[@]}"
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
