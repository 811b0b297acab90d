#!/usr/bin/env bash
# Installs what the build and the tests need and is not there yet. Safe to run again.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
source "$here/apt-locks.sh"

wanted=$(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$here/apt-packages.txt")
# One query for all of them: a query per package costs seconds on a busy machine.
declare -A installed=()
while read -r name status; do
  if [ "$status" = "install ok installed" ]; then installed[$name]=1; fi
done < <(dpkg-query -W -f='${Package} ${Status}\n' $wanted 2>/dev/null || true)
missing=()
for pkg in $wanted; do
  if [ -z "${installed[$pkg]:-}" ]; then
    missing+=("$pkg")
  fi
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  apt_install "${missing[@]}"
fi

source "$here/node/select.sh"

# Page packages, only when the lock file changed since the last install.
if [ -f "$top/page/package-lock.json" ]; then
  stamp="$top/page/node_modules/.installed-lock"
  if [ ! -f "$stamp" ] || ! cmp -s "$top/page/package-lock.json" "$stamp"; then
    (cd "$top/page" && npm ci --no-audit --no-fund)
    cp "$top/page/package-lock.json" "$stamp"
  fi
fi
