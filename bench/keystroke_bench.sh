#!/usr/bin/env bash
# Typing in long documents in the real window (printed, not asserted): key
# event to the second frame, median and p99, with the caret in the middle of
# 30/100/300/1,000-page documents in page mode and in large-document mode,
# beside a one-page document in the same run
# (frontend/bench/keystroke.e2e-bench.ts says how).
#   bench/keystroke_bench.sh [keys per document [vitest arguments]]
# NUVRA_BENCH_PAGES=30,300 picks the sizes, NUVRA_BENCH_MODES=large (or page) the mode.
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
