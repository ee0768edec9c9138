#!/usr/bin/env bash
# Times .ci/run pinned to two cores, as on a two-core CI machine: first cold
# (fresh clone, empty compiler cache), then a second time from another fresh
# clone at the same place with the cache the first run left.
#   bench/ci_time.sh [CORES] [WORK_FOLDER]     (defaults: 6,7 and /tmp/nuvra-ci-time)
# Clones the committed HEAD of this checkout. Prints each run's total and the
# per-stage times .ci/run reports; logs (and each build's .ninja_log, whose
# job times show what a stage spent its time on) stay in WORK_FOLDER.
#
# Figures, 2026-12-15, cores 6,7 of an 8-core machine whose other six cores
# ran other builds and browsers (load 35-42), and whose processes also took
# about half of cores 6,7 during the later runs; so these are upper bounds:
#   before (one source per object, -g everywhere, everything built twice):
#     set-up 28s, web build 25s, then the first C++ build had done 102 of 282
#     steps (the document library, its tests, 42 of 103 backend sources) after
#     18m; the full cold run was 85 minutes on an unloaded two-core machine.
#   after (ccache, precompiled headers, unity batches, -g1, lean sanitizer
#     build): the same work plus the whole backend library took 12m, the first
#     C++ build 157 steps in all. No complete cold or second run was measured.
set -euo pipefail
cores="${1:-6,7}"
work="${2:-/tmp/nuvra-ci-time}"
repo="$(cd "$(dirname "$0")/.." && pwd)"
mkdir -p "$work"
export CCACHE_DIR="$work/ccache"
rm -rf "$CCACHE_DIR"
unset CMAKE_CXX_COMPILER_LAUNCHER CMAKE_C_COMPILER_LAUNCHER CCACHE_BASEDIR CCACHE_MAXSIZE

run() {
  local name="$1" clone="$work/clone"
  rm -rf "$clone"
  git clone -q "$repo" "$clone"
  ccache -z >/dev/null 2>&1 || true
  local start=$SECONDS rc=0
  taskset -c "$cores" bash "$clone/.ci/run" >"$work/$name.log" 2>&1 || rc=$?
  local secs=$((SECONDS - start))
  for b in build build-sanitize build-fuzz; do
    [ -f "$clone/$b/.ninja_log" ] && cp "$clone/$b/.ninja_log" "$work/$name.$b.ninja_log"
  done
  printf '%s run: %dm%02ds (exit %d), cores %s, commit %s\n' "$name" $((secs / 60)) $((secs % 60)) "$rc" "$cores" \
    "$(git -C "$clone" rev-parse --short HEAD)"
  sed -n '/^test: time per stage/,$p' "$work/$name.log"
  ccache -s 2>/dev/null | grep -E '^ *(Hits|Misses|Cache size)' || true
  return "$rc"
}

echo "machine: $(nproc --all) cores, load $(cut -d' ' -f1-3 /proc/loadavg) before the runs"
run cold
run warm
