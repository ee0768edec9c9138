#!/usr/bin/env bash
# Installs what the build and the tests need; quick when everything is there.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"

want=$(grep -vE '^\s*(#|$)' "$here/packages.txt")
missing=()
for p in $want; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# Node may come from outside Debian (a newer build already on PATH); keep it.
if command -v node >/dev/null && command -v npm >/dev/null; then
  tmp=(); for p in "${missing[@]:-}"; do [[ "$p" == nodejs || "$p" == npm || -z "$p" ]] || tmp+=("$p"); done
  missing=("${tmp[@]:-}")
fi
sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
if [ -n "${missing[*]:-}" ]; then
  echo "setup: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The C++ tests and a window case run under a Spanish locale, as on a Spanish
# desktop. Listed in locale.gen so that a later locale-gen keeps it.
if ! locale -a 2>/dev/null | grep -qx 'es_ES.utf8'; then
  echo "setup: generating the es_ES.UTF-8 locale" >&2
  grep -qx 'es_ES.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null || echo 'es_ES.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen --keep-existing >/dev/null
fi
if [ -f "$root/frontend/package-lock.json" ]; then
  stamp="$root/frontend/node_modules/.nuvra-lock"
  if [ ! -f "$stamp" ] || ! cmp -s "$root/frontend/package-lock.json" "$stamp"; then
    (cd "$root/frontend" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$root/frontend/package-lock.json" "$stamp"
  fi
fi
