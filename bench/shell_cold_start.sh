#!/usr/bin/env bash
# Cold start of the real window: from exec until the entry page has loaded,
# over RUNS launches (default 10) on one Xvfb display. Uses the test app;
# with --page=frontend it serves the product's embedded interface.
# Usage: bench/shell_cold_start.sh [build folder] [--page=frontend]
set -euo pipefail
build="${1:-build}"
shift || true
app="$build/internal/shell/nuvra_shell_smoke_app"
[ -x "$app" ] || { echo "build $app first" >&2; exit 1; }
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" "$0" "$build" "$@"; fi
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
export XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache" WEBKIT_DISABLE_DMABUF_RENDERER=1 NO_AT_BRIDGE=1
times=()
for _ in $(seq "${RUNS:-10}"); do
  start=$(date +%s%3N)
  loaded=$("$app" --measure-start "$@" 2>/dev/null | awk '/^loaded/ {print $2}')
  [ -n "$loaded" ] || { echo "the page did not load" >&2; exit 1; }
  times+=($((loaded - start)))
done
printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1; s+=$1} END {printf "cold start to page loaded: median %d ms, min %d ms, max %d ms over %d runs\n", a[int((NR+1)/2)], a[1], a[NR], NR}'
