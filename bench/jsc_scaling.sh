#!/bin/bash
# The page's document work (mapping to and from the editor, pagination) at
# 1,000 to 100,000 blocks, timed in JavaScriptCore, the engine that runs the
# page in the window, without a window. The same measuring as
# frontend/bench/documentScaling.bench.ts, which runs it in Node's engine,
# but each size in an engine of its own, as in a page just opened with that
# document: one engine's heap, grown by the large sizes, would otherwise be
# carried into the next. Sizes are run in turn for ROUNDS rounds (default
# 3) and each figure is the median over the rounds, since this engine's
# figures swing from one process to the next.
# Usage: bench/jsc_scaling.sh [BUILD] (RUNS=N for the least runs per size)
# 2026-12-16, commit 9f13356, ROUNDS=3, 8 cores, nothing else running, ms at
# 1k/2k/4k/8k/16k/32k/64k/100k blocks:
#   native -> editor  0.6, 1.2, 2.5, 5.3, 14.7, 33.3, 92.9, 137
#   its copy          0.6, 1.3, 2.4, 4.6, 11.9, 33.9, 67.1, 81.0
#   editor -> native  1.9, 4.4, 7.8, 18.7, 35.8, 121, 179, 348
#   its copy          0.5, 1.0, 1.9, 4.4, 10.0, 37.3, 63.8, 128
#   paginate          0.9, 2.4, 5.2, 8.7, 15.5, 29.5, 66.8, 82.9
# Worst step off proportional: 40%, 42%, 68%, 86% and 29%. The copies of
# the results are as far off as the mappings: building a larger tree costs
# more per object in this engine (a copy's cost per block rises 1.4 and 2.6
# times from 1k to 100k blocks here), whatever builds it. Over its copy,
# editor -> native stays within 16% at every step; native -> editor within
# 41%.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
bundle="$(mktemp --suffix=.js)"
trap 'rm -f "$bundle"' EXIT
(cd "$here/frontend" && npx rolldown bench/documentScalingEngine.ts --format iife --platform browser -o "$bundle" >/dev/null)
run() { "$build/bench/jsc_run" "$bundle" "$1"; }
sizes="$(run "SIZES.join(' ')")"
rows=""
for ((round = 0; round < ${ROUNDS:-3}; round++)); do
  for size in $sizes; do
    rows+="${rows:+,}[$size,$(run "JSON.stringify(timeOperations(now, ${RUNS:-5}, $size))")]"
  done
done
run "summaryOfRounds([$rows])"
