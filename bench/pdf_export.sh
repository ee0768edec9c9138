#!/usr/bin/env bash
# Builds and runs the PDF export comparison (the exporter against a bare
# headless-shell --print-to-pdf of the same 50 pages; target ratio <= 1.5).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${NUVRA_BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target pdf_export_compare | tail -1
"$build/bench/pdf_export_compare" "${1:-10}"
