#!/usr/bin/env bash
# Builds the page (frontend/dist) with its type check, unless a build of the
# very same inputs is in a cache folder outside the clone (beside the
# compiler cache): then that build is copied. The same inputs give the same
# bundle and the same type check result, and the two take about a minute on
# two cores. NUVRA_WEB_CACHE=0 always builds; the cache is under
# NUVRA_CACHE_DIR (scripts/ccache.sh).
set -euo pipefail
cd "$(dirname "$0")/../frontend"
if [ "${NUVRA_WEB_CACHE:-1}" != 1 ] || ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  exec npm run --silent build
fi
cache="${NUVRA_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/nuvra}/web"

# Everything the build reads: the files here, tracked or new (not the ignored
# ones: packages, output), whose packages the lock file fixes, and Node.
key=$({
  node --version
  # (a file deleted but still tracked is left out)
  git ls-files -z --cached --others --exclude-standard . | sort -z | { xargs -0 -r sha256sum -- 2>/dev/null || true; }
} | sha256sum | cut -c1-32)

if [ -d "$cache/$key" ]; then
  rm -rf dist
  cp -a "$cache/$key" dist
  touch "$cache/$key"
  echo "web build: the build of the same inputs, from $cache"
  exit 0
fi
npm run --silent build
mkdir -p "$cache"
tmp=$(mktemp -d "$cache/.new.XXXXXX")
cp -a dist/. "$tmp"
mv -T "$tmp" "$cache/$key" 2>/dev/null || rm -rf "$tmp"  # another run stored it first
# The newest few builds are kept.
ls -1dt "$cache"/*/ 2>/dev/null | tail -n +6 | xargs -r rm -rf
