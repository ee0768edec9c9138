#!/usr/bin/env bash
# The window's transport beside the stdio service's in the same run (long
# calls and answers of 1-16 MB; frontend/bench/transport.e2e-bench.ts says
# what is compared). Figures, printed, never asserted.
#   bench/transport_bench.sh [rounds]
# NUVRA_BENCH_BEFORE=DIR adds the window of another build (a folder with its
# nuvra and nuvra-window) in the same alternation; NUVRA_BENCH_REPS calls
# are timed back to back (4); NUVRA_BENCH_OPEN_SAVE=0 leaves open + save out.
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
# 2026-12-17, the page's clock counts whole milliseconds (WebKitGTK 2.50's
# performance.now() steps 1 ms), so each figure is now 4 calls timed back to
# back over 4, with its range; marginal cost per MB per step beside the step
# off double; the fixed part is where a line through the medians meets 0 MB.
# A script message holding a string of a megabyte took a fixed 5-10 ms more
# than the same bytes in shorter strings (1 MB posted to a handler that
# answers at once: 10.4 ms in one piece, 1.6 ms in pieces of 64 K, 1.1 in
# 16 K; 16 MB: 11.5 against 5.4 ms), which was most of the window's fixed
# part and kept its first steps far from proportional; calls and answers
# now cross in pieces of 64 K. 21 rounds on cores 4-7, window (25f3f69) /
# stdio / before (d42b08b) in one run, load 3.4-13 (other builds): long
# call 9.8/12.5/18.5/37.0/67.8 ms [5.8-19.8 .. 47.3-102.5] beside stdio
# 16.4/24.0/39.5/73.4/303 and before 29.2/26.5/34.3/48.7/86.5 (0.22-0.59x
# stdio; line 4.7 ms + 3.94 ms/MB, before 20.2 ms + 4.01 ms/MB); steps off
# proportional window -36/-26/0/-8% (2.75/3.00/4.63/3.84 ms/MB), stdio
# -27/-18/-7/+107%, before -55/-35/-29/-11%. Long answer 14.8/26.8/43.2/
# 73.3/133 [10.8-50.5 .. 99.0-390] beside stdio 23.7/47.9/47.8/99.7/211
# and before 22.8/29.0/45.8/73.8/128.5 (0.56-0.91x; line 10.2 + 7.74
# ms/MB, before 16.1 + 7.07); steps window -9/-19/-15/-9% (12.0/8.25/7.50/
# 7.47 ms/MB), stdio +1/-50/+4/+6%, before -36/-21/-19/-13%. Open + save
# 6,038 beside 2,332 ms (2.6x). The same at a409f62 (pieces of 64 K), load
# 2.3-6.4, open + save left out: long call 5.8/9.8/15.0/27.3/58.8 beside
# stdio 7.8/18.9/29.0/59.5/261 and before 15.8/18.0/29.0/45.3/64.7 ms
# (line 1.6 + 3.50 ms/MB, before 13.9 + 3.32); steps window -15/-23/-9/+8%
# (4.00/2.63/3.06/3.94 ms/MB), before -43/-19/-22/-28%; long answer 10.8/
# 20.0/38.5/72.5/121 beside 11.2/20.5/42.0/81.5/169 and before 14.8/24.5/
# 45.0/72.5/111 (0.72-0.98x), steps window -7/-4/-6/-17%, before -17/-8/
# -19/-23%. What stays of the window's fixed part (2-5 ms, more with the
# load) is WebKit's message path: a message of 256 K in pieces of 64 K
# takes 1.5 ms where an empty one takes 0.4. The stdio call's 8 -> 16 MB
# step (+107-120% in every run) is the stdio side's, not the window's.
# Tried: pieces of 32 K beside 64 K in one run (15 rounds, load 9-14): the
# same within the noise (long call 10.3/15.0/28.3/52.5/101 beside 11.0/
# 17.0/26.3/48.5/103 ms; long answer 18.0-251 beside 21.3-240 ms).
# 2026-12-17, where the window's open + save goes (89fe1cb; marks written
# by the handler, its worker and the reply's delivery beside the page's
# clock, 4 rounds on cores 4-7, load 9-13): the backend's work is not it.
# Open: read + parse 117-232 ms, encode 20-119, then 1,649-3,009 ms until
# the page holds the answer (of which the answer's value 0.28 s and
# WebKit's reply to the script message 1.44 s on the main loop, 0.63 s
# after it), the page's join 17-377. Save: the page's post until the
# handler runs 1,896-3,300 ms, the handler's copy 182-284, parse + write
# 194-340, encode 31-75, the echo's answer 1,453-2,197, the join 77-211.
# So the crossings, 5-7 s of 6, are inside WebKit's message path; the
# window's own steps (the handler's copy, the answer's value, the page's
# joins) add 0.5-1.1 s. Why the long-call and long-answer
# figures missed it: WebKit sends a string that a message already holds
# once, and pieces of 'x' repeated are all one string. A call of 8 M
# characters to a handler (64 K pieces, 2 runs, load 3-4): pieces all the
# same 30-60 ms, distinct ASCII 254-319, distinct with accents 165-207,
# one accent or euro sign per 1,001 characters 176-767 ms (the same text
# cut where every piece is the same: 28-56 ms); smaller pieces helped only
# that last case (euro sign: 64 K 551-767, 16 K 400-538, 4 K 203-237, 1 K
# 132-135 ms). The pads are now distinct text. 5 rounds on cores 4-7, load
# 2-3: long call 1/4/16 MB 28.3/91.8/310 ms [23.0-31.5 .. 268-390] beside
# stdio 16.7/42.8/302 (line 13.1 + 18.6 ms/MB); long answer 30.0/91.8/329
# [20.5-42.7 .. 268-397] beside 20.5/54.8/231 (line 11.1 + 19.9 ms/MB);
# open + save 5,108 beside 1,934 ms (2.64x). Tried: pieces of 4 K for
# calls and answers, two builds in turn (4 runs of 5 rounds, load 3-4):
# open + save 6,483 and 6,496 beside stdio 1,973 and 2,259 ms, against
# 5,921 and 5,067 beside 2,044 and 1,803 with 64 K (the pads then still
# 'x'); no better, left at 64 K. The rest is WebKit's: about 20 ms/MB a
# crossing for distinct text, and open + save crosses the document three
# times (answer, call, echo).
# Also tried, 2026-12-17, a bare web view (no application), load 9-12: a
# long answer handed over as a script holding it as a string literal
# (webkit_web_view_evaluate_javascript, Spanish text with escapes), timed
# to the end of its evaluation: 1/2/4/8/16 MB 35-86/53-141/202-284/
# 342-535/1,075-1,372 ms, 67-86 ms/MB at 16 MB, three to four times the
# message path's: not taken.
# 2026-12-17, main 168d5c4, all five sizes with distinct text, 11 rounds of
# 4 calls on cores 5-7, load 1.8-5.4, open + save left out: long call
# 1/2/4/8/16 MB 22.0/37.0/73.3/164/340 ms beside stdio 7.5/17.6/28.9/56.2/270
# (1.3-2.9x), steps window -16/-1/+12/+4% (15.0/18.1/22.6/22.0 ms/MB);
# long answer 18.3/43.0/78.8/161/269 beside 13.0/25.0/43.9/91.2/172
# (1.4-1.8x), steps window +18/-8/+2/-17%. Every window step is within 20%
# of proportional and every size within 3x of stdio.
# 2026-12-17, 55592be, 11 rounds of 4 calls, cores 0-3, load 1.2-1.5,
# NUVRA_BENCH_OPEN_SAVE=0: long call 1/2/4/8/16 MB 19.3/31.5/61.0/142/268
# ms beside stdio 9.6/18.6/27.2/57.8/231 (1.2-2.5x), window steps
# -18/-3/+17/-6%; long answer 18.5/33.0/72.5/134/251 beside
# 13.7/22.9/42.4/89.6/189 (1.3-1.7x), window steps -11/+10/-8/-6%.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/window_programs.sh
build_window_programs
cd frontend
NUVRA_BUILD_DIR="$build" NUVRA_BENCH_ROUNDS="${1:-11}" \
  npx vitest run --config vitest.window-bench.config.ts bench/transport.e2e-bench.ts
