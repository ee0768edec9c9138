#!/usr/bin/env bash
# Window figures (printed, not asserted): cold start to an interactive home
# beside a bare WebKit window (both started and timed through the end-to-end
# driver in the same rounds; frontend/bench/window.e2e-bench.ts says exactly
# what is compared), tab switching, and resident memory with a 50-page
# document, opening a diagram of 2,000 elements beside a blank one, and the
# bridge's marginal cost of a long call (1-16 MB) beside the engine's own
# serialisers on the same values.
#   bench/window_bench.sh [rounds [vitest arguments]]
#   bench/window_bench.sh 9 -t 'window transport'   (that figure alone)
# NUVRA_BENCH_OTHER_APP=path/to/another/nuvra times another build beside it.
# 2026-12-16, commit fb4b7b3, RelWithDebInfo, 5 rounds on cores 4,5 (the
# other six busy with other builds and measurements, load about 6-7):
#   bare window through the driver 1,089 ms (plain launch 909 ms);
#   application 1,559 ms, ratio 1.43; main (e1d7e58) beside it 2,203 ms,
#   ratio 2.02. Tab switching 182 ms (main 137 ms); memory with the 50-page
#   document 184 + 352 MiB. Where the time goes (probes in a local build,
#   same load): driver and session request to the launcher's main ~150 ms,
#   the launcher's exec of the window program ~250 ms, GTK, web context and
#   menu ~100 ms, creating and showing the view ~300-550 ms, web process up
#   to the page's first request ~500 ms, index.html ~170 ms, entry chunk
#   ~200 ms, first render and paint ~200 ms (the stored session, 80-130
#   ms, was asked for only after it; now beside it), ~150 ms to render
#   home. Before: home's chunk came after the
#   session (with React's reveal delay, 150-700 ms more), the tunnel's WebGL
#   set-up (~130 ms) and the font list (~300 ms of backend work) ran beside
#   home's first render; those now wait for the page to be idle after it.
# 2026-12-16, commit 22c5aa1 (that order again, with the editor fault that
# emptied the page fixed), 5 rounds on cores 2-4, load 12-15; the build
# of 890b6b9 (before the order) beside it. Still backgrounds: bare window
# 1,366 ms, application 1,817 ms, ratio 1.33 (890b6b9: 2,439 ms, 1.79);
# tab switching 82 ms (97 ms); memory 189 + 362 MiB. With
# NUVRA_E2E_ANIMATED=1: ratio 1.33 (2.07); tab switching 139 ms (140 ms),
# every frame slowed alike by the tunnel drawn through software GL.
# 2026-12-16, 5 rounds on cores 2-7, load 15-18 (other builds and
# measurements), with NUVRA_BENCH_OTHER_APP the build before (a8ef69d:
# documents escaped into the answer) beside the one after (c7c363e: a
# document's text crosses apart): cold start 2,937 ms (ratio 1.60) beside
# 2,480 ms (1.35); tab switching 151 ms (83-238, n=20) beside 218 ms
# (125-356), the other build first, not alternated; a switch between two
# new documents touches none of what changed. Neither meets 100 ms here;
# at load 12-15 it was 82 ms. Memory with the 50-page document 190 + 340 MiB.
# 2026-12-16, tab switching, with NUVRA_BENCH_OTHER_APP
# main's build (a581644) beside the branch (a parked editor keeps its layout
# object and its figures), windows of each build in turn (other, this, this,
# other; ten switches each), cores 2-7, load 12-18: median 111 ms (67-264)
# beside 104 ms (65-225); again 141 ms (65-351) beside 132 ms (72-202);
# at load 9-10, 77 ms (50-139) beside 86 ms (58-207): no difference beyond
# the noise, under 100 ms only on the quieter machine (memory with the
# 50-page document 193 + 313 MiB). Where a switch of two new documents goes (probes
# in the page, performance.now around the click and the frames after it):
# React's render and commit in the click 7-30 ms; the page then waits 50-130
# ms for the frame after the one that drew the change, its thread idle (the
# paint of the page area and header off it); two more frames ~10 ms. Before,
# each switch also cleared the left editor's page-flow cache and reflowed it
# hidden (its layout rebuilt equal on saving; 17 layout reads a switch, now
# 2), a full measurement on a long document, and the status bar showed zero
# counts until a recount 120-180 ms later. What remains is the frame: no
# style (shadows, scroller, transitions, background) changed it measurably.
# 2026-12-17, tab switching again, with NUVRA_BENCH_OTHER_APP main's build
# (b0e16c3) beside the branch (the shell's flows in a hook of their own; no
# change on a switch's path), windows in turn as above, 1 round, no core
# pinning, load 18-27: median 31 ms (25-53) beside main's 33 ms (25-52);
# again 28 ms (24-45) beside 32 ms (23-92); n=20 each. Under 100 ms for both
# builds, no difference beyond the noise (memory 193 + 328 MiB).
# 2026-12-16, long calls, 9 pairs, load about 1. Before (ca79f12: the call
# posted as an object, written out as JSON on the main loop; the result
# rebuilt from JSON there): 1/2/4/8/16 MB 29-30, 43-50, 99-127, 240-255,
# 622-637 ms (worst step 29-48% off proportional); jsc_value_to_json took
# ~200 ms of it at 16 MB on the main loop, in ~11,300 first touches of
# fresh pages. After (1d7e6b9: both ways as JSON text in pieces of a
# megabyte, joined into room of the call's length), three runs: long call
# 13-22, 23-37, 33-56, 47-62, 68-133 ms; long answer (OpenMarkdownAt)
# 20-21, 20-29, 28-52, 32-72, 92-120 ms (one long text for the answer,
# before its pieces: 16 MB 540 ms). A long message costs ~15-20 ms whatever
# its size, so the steps up to 8 MB are mostly under proportional; the
# 8 -> 16 MB step is 0.55-1.55 times proportional from run to run, as the
# page engine's own structuredClone of the same text swings (15-43 ->
# 44-123 ms). Of a
# 16 MB call, joining its pieces on the main loop took 28-55 ms and parsing
# it 2.3 ms (1 MB: 2-12 and 0.2 ms); the rest is the page's engine and
# WebKit's message passing.
# 2026-12-17, the allocator settings without a per-thread cache of small
# freed blocks (opensave, 5c13d5d) beside main (168d5c4), 3 rounds, cores
# 1-3, load about 3: cold start 1,316 ms (1,250-1,656) beside 1,282 ms
# (1,157-1,448), within the noise; tab switching 53 ms (42-63) beside 59
# ms (43-106), n=20; memory with the 50-page document 191 + 327 MiB; long
# call 1/2/4/8/16 MB 14/41/44/88/123 ms, long answer 8/13/16/41/38 ms.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/window_programs.sh
build_window_programs bare_webview
cd frontend
NUVRA_BUILD_DIR="$build" NUVRA_BENCH_ROUNDS="${1:-5}" \
  "${in_display[@]}" npm run --silent bench:window -- "${@:2}"
