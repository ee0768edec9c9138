#!/usr/bin/env bash
# The window's transport beside the stdio service's in the same run (long
# calls and answers of 1-16 MB; frontend/bench/transport.e2e-bench.ts says
# what is compared). Figures, printed, never asserted.
#   bench/transport_bench.sh [rounds]
# 2026-12-16, RelWithDebInfo, 11 rounds on cores 2-7 with the machine's load
# at 27-35 (other builds and measurements), each line window / stdio:
# before (520a7a6, the window without the stdio service's allocator
# settings): long call 1/2/4/8/16 MB 64/98/141/244/547 ms beside
# 10.5/27.3/57.0/182/354 ms (1.3-6.1x); long answer 12/32/55/125/370 beside
# 21/22/47/81/257 ms (0.6-1.6x); open + save 14,360 beside 3,555 ms (4.0x).
# After (the window with those settings and an idle trim): long call
# 32/58/95/230/394 beside 16/18/50/124/304 ms (1.3-3.3x, steps -18..21%
# off proportional); long answer 15/33/51/87/197 beside 14/21/39/74/205 ms
# (1.0-1.6x, steps -23..13%); open + save 6,230 beside 2,296 ms (2.7x).
# 2026-12-16, 11 rounds on cores 2-7, load 17-21, before (a8ef69d) and
# after (cf6c6c8: a long argument and a document answered cross apart from
# the JSON text, unescaped; the document encoded once) in two runs one
# after the other: long call 207/200/183/408/461 beside 47/46/91/193/814
# ms, then 73/108/60/86/217 beside 23/45/87/212/607 ms (0.4-3.2x, the
# window now under stdio from 4 MB: stdio still escapes and parses the
# text); long answer (a note, then still escaped in the answer) 40/145/
# 156/269/629 beside 46/78/100/191/290, then 27/135/124/308/704 beside
# 42/41/79/144/328 ms; open + save 22,934 beside 5,000 ms (4.6x), then
# 15,417 beside 3,385 ms (4.6x). Then c7c363e (a long note answered
# apart too), load 17: long call 53/52/43/43/86 beside 17/26/37/132/404 ms
# (0.2-3.2x); long answer 27/42/58/114/262 beside 22/30/56/134/267 ms
# (0.85-1.4x, steps -31..15% off proportional); open + save 10,960 beside
# 2,485 ms (4.4x). At this load the steps swing 20-150% off
# proportional on both sides. Where the window's open + save goes (probe in
# the page, same load): open 3.4-4.5 s, of which the page's one parse of
# the 31 M characters 0.5-0.8 s; save 6.7-7.8 s with its echo. A 16 MB
# text posted as one string takes 1.3-1.6 s, in pieces of a megabyte
# 0.12-0.31 s; an answer of pieces costs about twice a call of the same
# size. Both clients pay their engine's JSON writing and reading, which at
# this load is most of every figure. Tried and dropped: long replies read from the
# application's scheme (nuvra://app/...) took 600-1,560 ms at 16 MB beside
# 330-400 ms as pieces of the reply message (WebKit 2.50 reads a scheme's
# stream in small chunks), and long calls posted there 290-680 beside
# 265-400 ms; an ArrayBuffer answers a script message as undefined, and a
# Uint8Array posted from the page never reached the handler.
# 2026-12-17, fad501e (the document text handed back as it is decoded, a
# trim as a document call ends), 11 rounds on cores 2-7, load 26-27: long
# call 15/20/21/66/137 beside 7.5/12.6/32.7/73.9/147.9 ms (0.64-2.0x);
# long answer 7/10/13/33/83 beside 11.6/10.7/19.2/40.5/70.7 ms
# (0.60-1.17x); open + save 2,679 beside 1,116 ms (2.4x). Steps off
# proportional: window -48..57%, stdio -54..30%; the window's figures are
# whole milliseconds, so below 4 MB a step is mostly rounding and load.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/window_programs.sh
build_window_programs
cd frontend
NUVRA_BUILD_DIR="$build" NUVRA_BENCH_ROUNDS="${1:-11}" \
  npx vitest run --config vitest.window-bench.config.ts bench/transport.e2e-bench.ts
