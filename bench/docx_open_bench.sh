#!/usr/bin/env bash
# Opening long documents in the real window to an editable first page (30-,
# 100- and 300-page .docx files and a 1,000-page native document), with the
# longest frame gap and when the page count is known, beside LibreOffice
# converting the same text to PDF headless, alternated in the same run
# (printed, not asserted; frontend/bench/docxOpen.e2e-bench.ts says exactly
# what is timed).
#   bench/docx_open_bench.sh [rounds [vitest arguments]]
# NUVRA_BENCH_OPEN=docx:300,native:1000 picks the cases. NUVRA_BENCH_PROFILE=1
# prints, per round, the page's marks of the open's steps (nuvra-open:*),
# the frame gaps over 150 ms, the slow parses and layout reads, long timer
# and frame callbacks, and what changed around the text (elements added or
# taken away, attributes of its containers), from the click.
# NUVRA_BENCH_OTHER_APP=path/to/another/nuvra opens the same files in that
# build's window in turns with this one (each round in the other order).
# 2026-12-17, 3 rounds after a warm-up each, taskset -c 4-7,
# load average 4.9-10.2 (other helpers building): ours / LibreOffice medians,
# longest frame gap, page count known:
#   .docx 30 pages: 967 / 2,644 ms (0.37), gap 570 ms, count at 1,005 ms;
#   .docx 100 pages (85, large mode): 696 / 2,970 ms (0.23), gap 557, 1,570;
#   .docx 300 pages (255, large mode): 942 / 3,427 ms (0.27), gap 569, 2,880;
#   native 1,000 pages (799, large mode): 1,541 / 5,383 ms (0.29), gap 830,
#   13,351.
# 2026-12-17, the document entering the editor a slice at a time (its first
# 8,000 characters, then slices of about 40 ms), 3 rounds after a warm-up
# each, taskset -c 4-7, load average 9.6-11.5: ours / LibreOffice medians,
# longest frame gap median (worst), page count known:
#   .docx 30 pages: 890 / 1,916 ms (0.46), gap 405 (596) ms, 1,079 ms;
#   .docx 100 pages: 783 / 2,273 ms (0.34), gap 368 (532), 1,101;
#   .docx 300 pages: 1,238 / 3,768 ms (0.33), gap 521 (531), 2,835;
#   native 1,000 pages: 1,069 / 7,379 ms (0.14), gap 407 (429), 4,533.
# An earlier run at load 15.6-22.1 (first 12,000 characters, 80 ms slices):
# 30 pages gap 780, 100 pages 392, 300 pages 403, 1,000 pages 400 ms.
# Profiled (NUVRA_BENCH_PROFILE=1): handing the document to the editor now
# takes 45-95 ms (was 390-750), and the slices after it make no gap over
# 150 ms (each lays out in 30-50 ms). The gaps left are before the editor's
# first frames: from the tab to the mapping (130-250 ms, sometimes with the
# editor made twice), and the frame after the editor is ready (the
# workspace taking the editor: 330-430 ms); a warm-up round had them at
# 204 ms. At 30 pages (below the size that enters in slices, page mode) the
# first page-flow pass adds ~260 ms.
# Before (main fff63df, the issue's run): the 300-page file 4.37 s against
# 3.39 s (1.29), no frame for 2.4-4.7 s. Where it went (marks, this
# branch before its fixes): the editor made twice (a lazy component's retry,
# rendered in slices, thrown away by the next update: ~450 ms), the whole
# document drawn twice (mounting the view set its node views: ~400 ms), the
# first layout of every page (0.5-1.9 s) and the first flow after it. What
# is left of the longest gap (profiled): handing the document to the editor,
# which builds every block's element (~390 ms at 255 pages, ~600 ms at 799),
# then the first frame; at 1,000 pages the slices take 150-230 ms each.
# 2026-12-16, commit 46fd04d, RelWithDebInfo, 5 rounds after a warm-up each,
# load average 30-36 on 8 cores: LibreOffice lays the file out as 300 pages
# (ours: large-document mode, 255 pages of text); ours median 10,119 ms,
# LibreOffice median 6,418 ms, ratio 1.58 (rounds 8.1-24.8 s and 5.5-20.0 s).
# Again at commit 4de1441 (main merged in), same load: ours median 7,980 ms,
# LibreOffice median 5,567 ms, ratio 1.43 (rounds 5.1-9.3 s and 4.3-9.4 s).
# Where ours goes (profile): the page's main thread is busy almost all the
# way: ~2 s before the editor is built, the first layout of all pages
# 1.0-1.8 s inside the editor's creation, and ~3 s more before the first
# frame with the editor.
# Again at commit ecb8df1 and at main a8ef69d, load average 13-15 on 8 cores:
# ours median 4,066 ms against LibreOffice 7,770 ms (ratio 0.52); main
# 3,669 ms against 9,385 ms (0.39). The opening path is the same in both.
# 2026-12-17, after: the editor made once (its options kept), the workspace
# taking it as a transition, the header and the assistant panel drawn with
# the tab (loaded ahead at home, no longer shown late by Suspense), the
# editor made in the frame after the tab's, the first page flow a frame
# later and read a part a task, documents from 24,000 characters entering
# in slices. 3 rounds after a warm-up each, main (8ed6176) in turns in the
# same run (NUVRA_BENCH_OTHER_APP), taskset -c 12-15, load average 6.5-14.7
# (other helpers building on the machine): this / main,
# editable first page median (ratio to LibreOffice's median), longest frame
# gap median (worst), page count known:
#   .docx 30 pages: 420 (0.22) / 558 (0.30) ms, gap 150 (177) / 313 (438),
#   833 / 558;
#   .docx 100 pages: 434 (0.23) / 303 (0.16), gap 177 (184) / 226 (246),
#   799 / 722;
#   .docx 300 pages: 493 (0.16) / 444 (0.14), gap 173 (194) / 422 (463),
#   1,779 / 2,926;
#   native 1,000 pages: 552 (0.13) / 436 (0.10), gap 182 (211) / 360 (416),
#   4,675 / 4,860.
# Again right after, load average 8.2-11.3, the same figures:
#   .docx 30 pages: 291 (0.19) / 374 (0.24), gap 107 (114) / 210 (217),
#   517 / 397;
#   .docx 100 pages: 389 (0.21) / 296 (0.16), gap 144 (168) / 265 (291),
#   771 / 678;
#   .docx 300 pages: 287 (0.13) / 271 (0.12), gap 91 (104) / 329 (397),
#   1,048 / 1,392;
#   native 1,000 pages: 356 (0.11) / 288 (0.09), gap 104 (124) / 307 (671),
#   2,755 / 3,108.
# Where main's gaps were (profiled): at 100 pages and over, the header and
# the assistant panel came 0.5-0.8 s after the tab (a lazy part's reveal
# waits at least 300 ms after its fallback); they moved the page down, and
# the next slice's first layout read laid out again all the text entered by
# then (270-310 ms). At 30 pages the whole document entered at once with the
# tab (~200 ms) and the first flow read every block in one frame
# (170-220 ms). Editable comes about a frame later than in main at 100
# pages and over (the frame the tab is drawn in alone). Typing at 300 and
# 1,000 pages (bench/keystroke_bench.sh, this, main, this, same hour) is
# within the noise of main.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/window_programs.sh
build_window_programs
cd frontend
NUVRA_BUILD_DIR="$build" NUVRA_BENCH_ROUNDS="${1:-5}" \
  "${in_display[@]}" npx vitest run --config vitest.window-bench.config.ts bench/docxOpen.e2e-bench.ts "${@:2}"
