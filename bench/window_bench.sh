#!/usr/bin/env bash
# Window figures (printed, not asserted): cold start to an interactive home
# beside a bare WebKit window (both started and timed through the end-to-end
# driver in the same rounds; frontend/bench/window.e2e-bench.ts says exactly
# what is compared), tab switching, and resident memory with a 50-page
# document, and opening a diagram of 2,000 elements beside a blank one.
#   bench/window_bench.sh [rounds]
# NUVRA_BENCH_OTHER_APP=path/to/another/nuvra times another build beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(realpath "${NUVRA_BUILD_DIR:-build}")"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target nuvra nuvra-cloud bare_webview | tail -1
cd frontend
NUVRA_BUILD_DIR="$build" NUVRA_BENCH_ROUNDS="${1:-5}" \
  xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" dbus-run-session -- npm run --silent bench:window
