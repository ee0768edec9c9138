#!/usr/bin/env bash
# Opening a 300-page .docx in the real window to an editable first page,
# beside LibreOffice converting the same file to PDF headless, alternated
# in the same run (printed, not asserted; frontend/bench/docxOpen.e2e-bench.ts
# says exactly what is timed).
#   bench/docx_open_bench.sh [rounds [vitest arguments]]
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(realpath "${NUVRA_BUILD_DIR:-build}")"
if [ -z "${NUVRA_BENCH_NO_BUILD:-}" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target nuvra nuvra-cloud | tail -1
fi
cd frontend
NUVRA_BUILD_DIR="$build" NUVRA_BENCH_ROUNDS="${1:-5}" \
  xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" dbus-run-session -- npx vitest run --config vitest.window-bench.config.ts bench/docxOpen.e2e-bench.ts "${@:2}"
