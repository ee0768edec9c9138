#!/usr/bin/env bash
# Builds and runs the PDF export benchmark; prints the exporter's cost as a
# multiple of a bare headless-shell --print-to-pdf (the target: at most 1.5).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${NUVRA_BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target pdf_export_bench | tail -1
out="$("$build/bench/pdf_export_bench" --benchmark_format=csv 2>/dev/null)"
echo "$out"
echo "$out" | awk -F, '/BM_ExportPDF/ {e=$3} /BM_BarePrintToPDF/ {b=$3} END {printf "export / bare print = %.2f\n", e/b}'
