#!/usr/bin/env bash
# Runs the page's test suites (Vitest, browser, end-to-end) RUNS times each
# pinned to two cores while stress-ng keeps those cores and the others busy,
# and prints pass or fail per run: no page test may depend on the machine's
# speed.
#   bench/loaded_suites.sh [-n RUNS] [-c CORES] [-o OTHER_CORES] [-l PERCENT] [SUITE...]
# SUITE is vitest, browser or e2e (default: all three, in that order).
# -n RUNS         runs per suite (5)
# -c CORES        the cores the suites run on, and stress-ng with them (0,1)
# -o OTHER_CORES  more cores stress-ng keeps busy: a list, "all" (every core
#                 but CORES; the default) or "none"
# -l PERCENT      how busy stress-ng keeps each core (100)
# The end-to-end suite needs nuvra and nuvra-cloud in NUVRA_BUILD_DIR
# (default: build/ of this checkout). Logs stay in a temporary folder, whose
# name is printed; a failed run's log is named below its line.
# Not part of CI: run as root it installs stress-ng (Debian package
# stress-ng), else it asks for it.
#
# 2026-12-16, 8-core machine at load 40-55 from other sessions' builds and
# browsers (20 of 23 GB of memory in use), stress-ng at 60% on the tested
# pair only (-o none -l 60), each suite on a pair of its own at the same time:
#   vitest  (-c 0,1): 5 of 5 passed, 1886 tests each, in 385s, 190s, 225s,
#                     256s and 239s
#   browser (-c 2,3): 5 of 5 passed, 31 tests each, in 312s, 323s, 380s,
#                     211s and 310s
#   e2e     (-c 4,5): 5 of 5 passed, 21 tests each, in 412s, 464s, 542s,
#                     345s and 347s
# Then once each at 100% on the tested pair (-o none -l 100): vitest (0,1)
# passed in 160s, browser (2,3) in 212s.
#
# 2026-12-17, each suite on a pair of its own, stress-ng at 100% on that pair
# (-o none), cores 0,1 running .ci/run, the helpers' builds on top (load
# 15-30):
#   vitest  (-c 2,3): 5 of 5 passed, 1945 tests each, in 58s, 73s, 69s, 88s
#                     and 68s
#   browser (-c 4,5): 5 of 5 passed, 43 tests each, in 161s, 162s, 143s, 147s
#                     and 181s (before the page-flow tests waited for the
#                     editor's focus: 5 of 5 failed, 1-5 typing cases each)
#   e2e, one file at a time (the default): 6 of 6 passed, 37 tests each, in
#                     645s, 540s, 588s (-c 6,7), 580s, 381s (-c 2,3) and 584s
#                     (-c 4,5)
#   e2e, two at a time (NUVRA_E2E_WORKERS=2): 7 of 7 passed, in 300s, 257s,
#                     312s, 265s, 277s (-c 2,3), 262s and 265s (-c 6,7); the
#                     same week's two-core CI run had one case fail that way
set -euo pipefail

# All in one function, read whole before it starts: the runs take an hour,
# and bash reads a script as it goes.
main() {
  runs=5 cores=0,1 others=all percent=100
  while getopts n:c:o:l: flag; do
    case "$flag" in
      n) runs="$OPTARG" ;;
      c) cores="$OPTARG" ;;
      o) others="$OPTARG" ;;
      l) percent="$OPTARG" ;;
      *) sed -n '2,17p' "$0" >&2; exit 2 ;;
    esac
  done
  shift $((OPTIND - 1))
  suites=("$@")
  [ ${#suites[@]} -gt 0 ] || suites=(vitest browser e2e)

  repo="$(cd "$(dirname "$0")/.." && pwd)"
  build="$(realpath "${NUVRA_BUILD_DIR:-$repo/build}")"
  if ! command -v stress-ng >/dev/null; then
    if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
      apt-get install -y stress-ng >/dev/null
    else
      echo "stress-ng is missing: sudo apt-get install stress-ng" >&2
      exit 1
    fi
  fi
  for suite in "${suites[@]}"; do
    case "$suite" in
      vitest | browser) ;;
      e2e) [ -x "$build/nuvra" ] && [ -x "$build/cloud/nuvra-cloud" ] || { echo "e2e needs nuvra and cloud/nuvra-cloud in $build" >&2; exit 1; } ;;
      *) echo "unknown suite $suite (vitest, browser, e2e)" >&2; exit 2 ;;
    esac
  done

  count() { # cores in a list like 0,1,4-6
    local n=0 part
    for part in ${1//,/ }; do
      if [[ "$part" == *-* ]]; then n=$((n + ${part#*-} - ${part%-*} + 1)); else n=$((n + 1)); fi
    done
    echo "$n"
  }
  if [ "$others" = all ]; then
    others=""
    for ((core = 0; core < $(nproc --all); core++)); do
      [[ ",$cores," == *",$core,"* ]] || others="${others:+$others,}$core"
    done
  fi
  [ "$others" != none ] || others=""

  logs="$(mktemp -d /tmp/nuvra-loaded-suites.XXXXXX)"
  # stress-ng in a session of its own, so that it stops with all its workers.
  setsid stress-ng --cpu "$(count "$cores")" --cpu-load "$percent" --taskset "$cores" --quiet >"$logs/stress-tested.log" 2>&1 &
  loaders=("$!")
  if [ -n "$others" ]; then
    setsid stress-ng --cpu "$(count "$others")" --cpu-load "$percent" --taskset "$others" --quiet >"$logs/stress-others.log" 2>&1 &
    loaders+=("$!")
  fi
  stop() {
    for loader in "${loaders[@]}"; do kill -- "-$loader" 2>/dev/null || true; done
    wait 2>/dev/null || true
  }
  trap stop EXIT
  echo "cores $cores, stress-ng at ${percent}% on $cores${others:+ and $others}; logs in $logs"

  failed=0
  cd "$repo/frontend"
  for suite in "${suites[@]}"; do
    case "$suite" in
      vitest) command=(npx vitest run) ;;
      browser) command=(npx vitest run --config vitest.browser.config.ts) ;;
      e2e) command=(env NUVRA_BUILD_DIR="$build" npx vitest run --config vitest.e2e.config.ts) ;;
    esac
    for i in $(seq "$runs"); do
      log="$logs/$suite-$i.log"
      start=$SECONDS
      if taskset -c "$cores" "${command[@]}" >"$log" 2>&1; then outcome=passed; else outcome=FAILED; fi
      # Vitest's summary, without its colours.
      plain() { sed 's/\x1b\[[0-9;]*m//g' "$log"; }
      summary="$(plain | grep -E '^ +Tests ' | tail -1 | sed 's/^ *Tests *//')"
      echo "$suite run $i: $outcome in $((SECONDS - start))s (${summary:-no summary})"
      if [ "$outcome" = FAILED ]; then
        failed=1
        echo "  log: $log"
        plain | grep -E '^ *(FAIL|×) ' | sort -u | head -20 || true
      fi
    done
  done
  exit "$failed"
}
main "$@"
