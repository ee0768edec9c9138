#!/usr/bin/env bash
# Runs the whole C++ suite of BUILD_DIR RUNS times in a row with `ctest -j 8`
# pinned to two cores while a build of the document library keeps those cores
# busy, to show that no test depends on thread timing.
#   bench/ctest_loaded.sh BUILD_DIR [CORES] [RUNS]     (defaults: 6,7 and 5)
# 2026-12-15, the RelWithDebInfo build of a clean clone at 80c7fb9, cores 0,1
# of an 8-core machine at load about 40: five runs of 671 tests passed, in
# 342s, 297s, 328s, 342s and 277s (ctest alone, unloaded, at -j4: 183s).
# 2026-12-16, the RelWithDebInfo build at 408db18, cores 6,7 (other builds
# on the other six): five runs of 678 tests passed, in 167s, 264s, 272s,
# 186s and 243s.
set -euo pipefail
build="$(cd "$1" && pwd)"
cores="${2:-6,7}"
runs="${3:-5}"
repo="$(cd "$(dirname "$0")/.." && pwd)"
load="$(mktemp -d /tmp/nuvra-load-build.XXXXXX)"
cmake -S "$repo" -B "$load" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNUVRA_TESTS_ONLY=ON >/dev/null
# The build beside: the library, again and again, without a compiler cache
# (in a session of its own, so that it stops with everything it started).
setsid bash -c '
  while :; do
    ninja -C "$1" -t clean >/dev/null
    CCACHE_DISABLE=1 taskset -c "$2" ninja -C "$1" -j 2 nuvra_shared >/dev/null 2>&1 || true
  done' loader "$load" "$cores" &
loader=$!
trap 'kill -- "-$loader" 2>/dev/null; wait "$loader" 2>/dev/null; rm -rf "$load"' EXIT
failed=0
for i in $(seq "$runs"); do
  start=$SECONDS
  if taskset -c "$cores" ctest --test-dir "$build" -j 8 --timeout 600 --output-on-failure >"$load/run-$i.log" 2>&1; then
    echo "run $i: passed in $((SECONDS - start))s ($(grep -E 'tests passed' "$load/run-$i.log"))"
  else
    echo "run $i: FAILED in $((SECONDS - start))s"
    grep -E '^\s+[0-9]+ - |tests passed' "$load/run-$i.log" || true
    cp "$load/run-$i.log" "/tmp/nuvra-ctest-loaded-$i.log"
    failed=1
  fi
done
exit "$failed"
