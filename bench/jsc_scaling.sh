#!/bin/bash
# The page's document work (mapping to and from the editor, pagination) at
# 1,000 to 100,000 blocks, timed in JavaScriptCore, the engine that runs the
# page in the window, without a window. The same measuring as
# frontend/bench/documentScaling.bench.ts, which runs it in Node's engine.
# Usage: bench/jsc_scaling.sh [BUILD] (RUNS=N for the least runs per size)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
bundle="$(mktemp --suffix=.js)"
trap 'rm -f "$bundle"' EXIT
(cd "$here/frontend" && npx rolldown bench/documentScalingEngine.ts --format iife --platform browser -o "$bundle" >/dev/null)
"$build/bench/jsc_run" "$bundle" "scalingReport(now, ${RUNS:-5})"
