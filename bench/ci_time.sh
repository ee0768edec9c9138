#!/usr/bin/env bash
# Times .ci/run pinned to two cores, as on a two-core CI machine: first cold
# (fresh clone, empty compiler cache), then a second time from another fresh
# clone at the same place with the cache the first run left.
#   bench/ci_time.sh [CORES] [WORK_FOLDER]     (defaults: 6,7 and /tmp/nuvra-ci-time)
# Extra arguments for .ci/run's environment go in front, e.g.
#   NUVRA_SANITIZE_CLANG=0 bench/ci_time.sh 0,1
# Clones the committed HEAD of this checkout. Prints each run's total and the
# per-stage times .ci/run reports; logs (and each build's .ninja_log, whose
# job times show what a stage spent its time on) stay in WORK_FOLDER.
#
# Figures, 2026-12-15, on an 8-core machine at load 35-45 (other sessions'
# builds and browsers, some of them unpinned and so also on the measured
# cores); upper bounds, then:
#   before (one source per object, -g everywhere, everything built twice):
#     the full cold run was 85 minutes on an unloaded two-core machine.
#   commit 80c7fb9, cores 0,1, cold (empty cache; npm's own cache warm),
#   stopped early in the fuzzing stage:
#     set-up 1m23s, web interface build 1m24s, C++ build 25m42s (114 steps,
#     51 min of compiler time: backend tests 12.7, backend library 10.8,
#     document tests 8.4, document library 6.1, benchmarks 4.4, the seven
#     precompiled headers 6.4 of these), C++ tests 3m03s (671 passed),
#     package 0m15s; the fuzz build had done 3 of 38 steps after 1m36s.
#     Three library builds (main, fuzz, sanitizer) could not fit 45 minutes
#     on two such cores; the sanitizer build now also makes the fuzz targets.
#   the backend test program alone, cores 0,1, -j2, no compiler cache: one
#     object per test file 16m15s (31.9 min of compiler time); in unity
#     batches, in the cold run above, 12.9 min of compiler time.
# 2026-12-16, cores 0,1 dedicated (the other six busy with other builds):
#   commit 5421767 (clang sanitizer build at -O1 with the fuzz targets),
#   cold: 54m00s: set-up 0m30s, web 0m29s, C++ build 14m13s, C++ tests
#     2m03s, package 0m11s, sanitizer build 16m39s, sanitizer tests 5m35s,
#     fuzzing 0m33s, Vitest 4m54s, browser 1m17s, end-to-end 7m35s.
#   commit 927694a, warm (the cache of that cold run): 30m52s, of which
#     the sanitizer build 11m35s: clang's precompiled headers carried their
#     build time, so nothing compiled against them hit the cache (fixed
#     since with -fno-pch-timestamp). With nothing to compile the tests
#     alone take about 16 minutes on two cores.
#   commit 7aa5210 (sanitizer build at -O0), warm after a clean-clone run on
#     8 cores: 19m39s, 139 of 139 compiles from the cache: sanitizer build
#     1m08s, sanitizer tests 3m47s, Vitest 2m20s, end-to-end 7m27s.
#   commit e1d7e58, cold (cores 0,1 dedicated, the other six busy): 42m54s:
#     set-up 0m26s, web 0m21s, C++ build 11m48s, C++ tests 1m50s, package
#     0m12s, sanitizer build 7m43s, sanitizer tests 5m36s, fuzzing 0m33s,
#     Vitest 3m20s, browser 1m45s, end-to-end 9m20s. Since then the
#     end-to-end cases run with still backgrounds (about 3 minutes on two
#     cores) and Vitest files share their page environment (about 25 s).
#   the same commit, warm: 139 of 139 compiles from the cache; stopped after
#     11m07s on a test fault since fixed (sanitizer tests 5m02s).
#   commit e334603 (still backgrounds, shared Vitest environment), first run
#     with that cache (94 of 140 hits): 21m19s, passed: C++ build 4m13s, C++
#     tests 1m21s, sanitizer build 4m33s, sanitizer tests 4m24s, fuzzing
#     0m18s, Vitest 0m30s, browser 1m16s, end-to-end 3m45s. Warm after it
#     (140 of 140 hits): stopped after 8m52s on a test fault since fixed;
#     with the later stages of the first run, about 14m41s in all.
#   commit 22c5aa1 (still backgrounds by default again, shared Vitest
#   environment), cores 0,1, the other six running benchmarks and loaded
#   test runs (load 12-15), cold (empty cache): 33m37s, passed: set-up
#   0m31s, web 0m30s, C++ build 11m10s, C++ tests 1m28s, package 0m12s,
#   sanitizer build 8m32s, sanitizer tests 4m47s, fuzzing 0m31s, Vitest
#   0m44s, browser 1m44s, end-to-end 3m28s. Warm (140 of 140 hits):
#   11m48s, passed: C++ build 0m50s, C++ tests 0m51s, sanitizer build
#   1m03s, sanitizer tests 3m09s, Vitest 0m33s, browser 1m09s, end-to-end
#   2m50s.
# 2026-12-17, cores 0,1, stress-ng on cores 2-7 (nice 19) and on top of it
#   the helpers' builds, windows and loaded suite runs (load 16-30, at times
#   the memory full); upper bounds, then:
#   commit fe8caf9 (with the page-flow focus wait, and the end-to-end files
#   two at a time, patched into the clone), cold (empty cache, 0 of 165
#   hits): 34m09s, stopped in the end-to-end stage (a window stopped drawing
#   beside another): set-up 0m56s, web 1m19s, C++ build 14m09s, C++ tests
#   0m29s (729 passed), package 0m06s, sanitizer build 8m51s, sanitizer
#   tests 3m16s (723 passed; longest JsonWrite.LongTextsAsWrittenWhole 93 s,
#   ImportBounds.RefusesWhatExpandsPastTheBounds 72 s), fuzzing 0m11s,
#   Vitest 0m31s, browser 1m00s, end-to-end 3m21s (two at a time, 36 of 37).
#   commit 6b6e314 (end-to-end one at a time), warm from that cache (165 of
#   165 hits): 11m21s, passed: C++ build 0m15s, C++ tests 0m16s, sanitizer
#   build 0m13s, sanitizer tests 1m53s, Vitest 0m28s, browser 1m07s,
#   end-to-end 6m15s. Warm again (other helpers done, load falling to 1):
#   9m21s, passed: sanitizer tests 2m21s, browser 0m56s, end-to-end 3m41s.
set -euo pipefail
cores="${1:-6,7}"
work="${2:-/tmp/nuvra-ci-time}"
repo="$(cd "$(dirname "$0")/.." && pwd)"
mkdir -p "$work"
export CCACHE_DIR="$work/ccache" NUVRA_CACHE_DIR="$work/cache"
# NUVRA_CI_TIME_KEEP_CACHE=1 keeps the caches an earlier run left (a change
# since then is compiled in the first run, the second is then warm).
[ "${NUVRA_CI_TIME_KEEP_CACHE:-0}" = 1 ] || rm -rf "$CCACHE_DIR" "$NUVRA_CACHE_DIR"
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
if [ "${NUVRA_CI_TIME_KEEP_CACHE:-0}" = 1 ]; then run first; else run cold; fi
run warm
