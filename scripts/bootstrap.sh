#!/usr/bin/env bash
# Installs everything Glossmere needs on Debian 12: the packages listed in
# scripts/packages/*.list, then the extra data steps of scripts/bootstrap.d/*.sh.
# Safe to run again: it installs only what is missing.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

want=()
while read -r pkg; do
  [ -n "$pkg" ] && want+=("$pkg")
done < <(cat "$here"/packages/*.list | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)

missing=()
for pkg in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "bootstrap: installing ${#missing[@]} packages: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

for step in "$here"/bootstrap.d/*.sh; do
  [ -e "$step" ] || continue
  bash "$step"
done
