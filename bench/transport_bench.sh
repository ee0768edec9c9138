#!/usr/bin/env bash
# The window's transport beside the stdio service's in the same run (long
# calls and answers of 1-16 MB; frontend/bench/transport.e2e-bench.ts says
# what is compared). Figures, printed, never asserted.
#   bench/transport_bench.sh [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(realpath "${NUVRA_BUILD_DIR:-build}")"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target nuvra nuvra-cloud | tail -1
cd frontend
NUVRA_BUILD_DIR="$build" NUVRA_BENCH_ROUNDS="${1:-11}" \
  npx vitest run --config vitest.window-bench.config.ts bench/transport.e2e-bench.ts
