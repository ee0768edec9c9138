#!/usr/bin/env bash
# Typing in long documents in the real window (printed, not asserted): key
# event to the second frame, median and p99, with the caret in the middle of
# 30/100/300/1,000-page documents in page mode and in large-document mode,
# beside a one-page document in the same run
# (frontend/bench/keystroke.e2e-bench.ts says how).
#   bench/keystroke_bench.sh [keys per document [vitest arguments]]
# NUVRA_BENCH_PAGES=30,300 picks the sizes, NUVRA_BENCH_MODES=large (or page) the mode.
# 2026-12-16, commit 510632a, RelWithDebInfo, 40 keys each, machine shared
# with other builds and measurements. Median / p99 in ms:
#   one page 69 / 111 (again at the end: 78 / 191);
#   page mode: 30 pages 168 / 287, 100 pages 206 / 564, 300 pages 494 / 660,
#   1,000 pages 944 / 1,367;
#   large-document mode: 30 pages 51 / 113, 100 pages 60 / 122,
#   300 pages 105 / 168, 1,000 pages 295 / 1,354.
# The build before it (main at 15:53, large mode only, same load): one page
# 73 / 177 (69 / 144), 300 pages 126 / 179, 1,000 pages 291 / 1,208.
# Where it goes: writing the whole document out as HTML, which every change
# hands to the workspace, costs 60 ms at 300 pages and 147 ms at 1,000
# (0.5 ms at one page); page mode grows faster still.
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(realpath "${NUVRA_BUILD_DIR:-build}")"
if [ -z "${NUVRA_BENCH_NO_BUILD:-}" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target nuvra nuvra-cloud | tail -1
fi
cd frontend
NUVRA_BUILD_DIR="$build" NUVRA_BENCH_KEYS="${1:-60}" \
  xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" dbus-run-session -- npx vitest run --config vitest.window-bench.config.ts bench/keystroke.e2e-bench.ts "${@:2}"
