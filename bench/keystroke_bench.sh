#!/usr/bin/env bash
# Typing in long documents in the real window (printed, not asserted): key
# event to the second frame, median and p99, with the caret in the middle of
# 30/100/300/1,000-page documents in page mode and in large-document mode,
# beside a one-page document in the same run
# (frontend/bench/keystroke.e2e-bench.ts says how).
#   bench/keystroke_bench.sh [keys per document [vitest arguments]]
# NUVRA_BENCH_PAGES=30,300 picks the sizes, NUVRA_BENCH_MODES=large (or page) the mode.
# 2026-12-16, commit 510632a, RelWithDebInfo, 40 keys each, machine shared
# with other builds and measurements. Median / p99 in ms:
#   one page 69 / 111 (again at the end: 78 / 191);
#   page mode: 30 pages 168 / 287, 100 pages 206 / 564, 300 pages 494 / 660,
#   1,000 pages 944 / 1,367;
#   large-document mode: 30 pages 51 / 113, 100 pages 60 / 122,
#   300 pages 105 / 168, 1,000 pages 295 / 1,354.
# The build before it (main at 15:53, large mode only, same load): one page
# 73 / 177 (69 / 144), 300 pages 126 / 179, 1,000 pages 291 / 1,208.
# Where it goes: writing the whole document out as HTML, which every change
# hands to the workspace, costs 60 ms at 300 pages and 147 ms at 1,000
# (0.5 ms at one page); page mode grows faster still.
# 2026-12-16, after: counts per block, spacers of unchanged paragraphs kept
# on screen during a window's measurement and reused, no empty decoration
# transaction in large mode (commit 1b31cee), RelWithDebInfo, 40 keys,
# load average 28-36 on 8 cores. Median / p99 in ms:
#   one page 71 / 273 (again at the end: 75 / 439);
#   page mode: 30 pages 71 / 237, 100 pages 124 / 963, 300 pages 204 / 466,
#   1,000 pages 321 / 696;
#   large-document mode: 30 pages 30 / 154, 100 pages 34 / 87,
#   300 pages 36 / 277, 1,000 pages 94 / 282.
# The same run before (520a7a6, same load, 300 and 1,000 pages): one page
# 74 / 203; page mode 539 / 1,084 and 1,348 / 2,313; large-document mode
# 83 / 476 and 147 / 949.
# Where it went (NUVRA_BENCH_PROFILE=stacks): in page mode every key hid and
# showed again the spacers of the ~8 paragraphs in the reflow window and then
# swapped them all, three layouts of each (60-110 ms apiece at 300 pages);
# in large mode the counts after the 120 ms pause read the whole text
# (Array.from of 2.3 M characters alone 270-590 ms at 1,000 pages). What is
# left in page mode grows with the length of the edited paragraph, which the
# page-mode documents make longer (under 350 blocks, a 1,000-page document has
# paragraphs of 3 pages): WebKit lays it out again (~10 ms a page of text) and
# its lines are read back character by character.
# 2026-12-16, after: an edited paragraph's lines read again only from the
# edit to where they meet its old lines, with its page spacers left on
# screen; the editor's per-page parts kept across status redraws (commit
# ecb8df1), RelWithDebInfo, 40 keys, a one-page document before each size,
# load average 13-17 on 8 cores. Median / p99 in ms:
#   run 1 (the unit tests running during its first two sizes): one page,
#   median of its nine runs, 63 / 216; page mode: 30 pages 279 / 801 (under
#   the tests), 100 pages 43 / 289, 300 pages 70 / 267, 1,000 pages 267 / 616;
#   large-document mode: 30 pages 32 / 258, 100 pages 46 / 152,
#   300 pages 62 / 166, 1,000 pages 141 / 370.
#   run 2, page mode: one page 47 / 118, 45 / 205, 49 / 120; 300 pages
#   64 / 223, 1,000 pages 114 / 282.
# main (a8ef69d) in the same hour, page mode: one page 57 / 167, 66 / 187,
# 62 / 331; 300 pages 146 / 528, 1,000 pages 284 / 519.
# What is left at 1,000 pages (each paragraph three pages long): the script
# ends ~50 ms after the key, but WebKit's own work between the first and the
# second frame still grows with the paragraph (100-170 ms), with no script of
# ours in it; the first key after opening reads the paragraph whole (its
# wrapping has not met the old lines before the next spacer).
# 2026-12-16, after: a window converges only on breaks after the edit and,
# when they do not meet the old ones there, the rest is measured with the
# unchanged paragraphs' spacers on screen (commit cb3ee0c), RelWithDebInfo,
# 30 keys, page mode, load average 12-16 on 8 cores, main (a581644) right
# after it in the same hour. Median / p99 in ms:
#   this: one page 71 / 181, 300 pages 114 / 215, one page 70 / 217,
#   1,000 pages 117 / 1,491, one page 39 / 97;
#   main: one page 67 / 199, 300 pages 140 / 422, one page 46 / 150,
#   1,000 pages 222 / 471, one page 42 / 106.
# The slow key at 1,000 pages is the one whose word wraps onto a new line:
# the paragraph grows by a line and every break below it moves, so every
# spacer of the following ~500 pages is swapped and WebKit lays them out
# again. main kept its old breaks there (its window met the old ones before
# the edit) and ends at 940 pages, this at 941 (not checked against a fresh
# layout in the window; the page-flow browser test checks such typing).
# Before the rest was measured with its spacers on screen, that key took
# 3.9-4.0 s (two runs, commit 879df73). A third run of this (profiled,
# 1,000 pages only): 115 / 2,197.
# 2026-12-17, after: when a key moves every break below it, the spacers more
# than three pages below the view wait until typing pauses (400 ms) or the
# view nears them, and the rest is measured below the window's blocks
# (commits 84afe9c and cecb0a8), RelWithDebInfo, 30 keys, load average
# 23-28 on 8 cores (memory nearly full at times), main (b0e16c3) right after
# it. Median / p99 in ms; the one-page document opened before each size
# (the first one's line was lost: the figure after it is given):
#   this, page mode: 30 pages 26 / 60 (one page after it 32 / 53),
#   100 pages 34 / 84 (32 / 53), 300 pages 39 / 134 (33 / 70),
#   1,000 pages 45 / 282 (36 / 91);
#   large-document mode: 30 pages 19 / 34 (33 / 54), 100 pages 24 / 188
#   (30 / 59), 300 pages 22 / 44 (38 / 62), 1,000 pages 42 / 67 (29 / 48).
#   main, page mode: 30 pages 26 / 57 (27 / 38 after it), 100 pages 25 / 155
#   (27 / 38), 300 pages 32 / 123 (29 / 43), 1,000 pages 50 / 296 (27 / 43);
#   large-document mode: 30 pages 21 / 39 (30 / 48), 100 pages 21 / 36
#   (29 / 48), 300 pages 20 / 39 (29 / 50), 1,000 pages 59 / 88 (32 / 50).
# The two builds are within the noise of each other here. The slow key at
# 1,000 pages (the one whose word wraps) still costs ~280 ms in both: with
# NUVRA_BENCH_PROFILE=1 it shows ~175 ms of layout reads in ~2,500 calls and
# ~100 ms of dispatch. The edited paragraph's old spacers then fall inside
# its new lines, so it is read whole with them hidden, and hiding and
# showing them lays out everything below it again. Other slow keys end our
# script at ~20 ms and reach the second frame ~260 ms later with no layout
# pending in the first frame (painting or a collection, not told apart).
# 2026-12-17, after: a block that misses its lines with the spacers on
# screen is read again with only its own widgets hidden (commit c36c421),
# page mode, 30 keys, builds taking turns (this, main b0e16c3, this), load
# average 16-24. Median / p99 in ms, the one-page document after each size:
#   this: 300 pages 29 / 102 (27 / 38), 1,000 pages 41 / 192 (28 / 40);
#   main: 300 pages 28 / 156 (27 / 43), 1,000 pages 42 / 247 (30 / 41);
#   this: 300 pages 31 / 101 (33 / 56), 1,000 pages 44 / 194 (28 / 71).
# The slow key at 1,000 pages then: ~97 ms of layout reads and ~60 ms of
# dispatch (profiled run: 201 ms to the second frame).
# 2026-12-17, after: an edited paragraph whose new lines run into its old
# spacers is laid out in a copy beside the editor (no spacer hidden), the
# lagging spacers catch up ten pages a task, line starts are searched from
# the last line's length (commits 92f8cdb, ff72bef), 30 keys, 300 and 1,000
# pages in both modes, builds taking turns (this, main d42b08b, this, main),
# taskset -c 4-7, load average 11-14 in the first two runs and 4-6 in the
# last two (other builds on the machine). Median / p99 in ms, the one-page
# document after each size in brackets:
#   this: page mode 300 pages 110 / 357 (102 / 311), 1,000 pages 118 / 464
#   (44 / 90); large-document mode 300 pages 37 / 86 (35 / 57), 1,000 pages
#   62 / 84 (77 / 287).
#   main: page mode 204 / 465 (73 / 371), 133 / 639 (66 / 282); large
#   52 / 185 (61 / 325), 118 / 260 (49 / 162).
#   this: page mode 42 / 114 (45 / 105), 87 / 242 (35 / 102); large
#   36 / 193 (35 / 69), 61 / 82 (29 / 167).
#   main: page mode 44 / 115 (34 / 71), 82 / 633 (37 / 71); large
#   36 / 61 (36 / 78), 101 / 156 (39 / 86).
# Profiled (1,000 pages, page mode, load 4-5): the key whose word wraps no
# longer stands out (no key above three times the median; p99 210, one page
# 67 and 106); main's two wrap keys there took 246 and 289 ms with 2,800 and
# 3,700 layout reads. Before the catching up went by steps, a pause in typing
# under load swapped the ~500 lagging pages in one 2 s dispatch, which the
# next key waited for. What is left is the median at 1,000 pages, in both
# builds: the first frame comes ~35 ms after the key, the second ~55 ms
# later with no script of ours between them; it grows with the edited
# paragraph (three pages there; at 300 pages, one page, the median is the
# one-page one). One run with spell checking off changed nothing.
# NUVRA_BENCH_FRESH=1 compares the spacers after the keys with a layout from
# the top: at 1,000 pages the breaks are the same, but 4 spacers (main: 2)
# are a pixel shorter than fresh ones (242 against 243 px).
# 2026-12-17, the merged tree (4e740f4), a quiet machine (load 0.9-1.6),
# taskset -c 2-7, 30 keys, this build alone, one page before each size and
# after the last. Median / p99 in ms: one page 29 / 56; page mode 300 pages
# 32 / 72 (one page 32 / 57), 1,000 pages 55 / 263 (34 / 69); large-document
# mode 300 pages 28 / 46 (30 / 70), 1,000 pages 62 / 200 (34 / 83).
# 2026-12-17, after: in a long document only the top-level blocks near the
# view, the selection's and the first and last text blocks are drawn; the
# others stay laid out but invisible (commit ede5684), 30 keys, 300 and
# 1,000 pages in both modes, builds taking turns (main 168d5c4, this, main,
# this), taskset -c 4-7, load average 2.2-3.3 (another build at times).
# Median / p99 in ms, the one-page document after each size in brackets:
#   main: page mode 300 pages 30 / 71 (34 / 55), 1,000 pages 46 / 295
#   (31 / 56); large-document mode 300 pages 28 / 36 (36 / 58), 1,000 pages
#   60 / 74 (31 / 56).
#   this: page mode 31 / 83 (38 / 72), 32 / 279 (34 / 59); large 24 / 219
#   (39 / 85), 26 / 128 (35 / 65).
#   main: page mode 37 / 114 (38 / 71), 77 / 496 (41 / 82); large 36 / 67
#   (36 / 68), 67 / 105 (37 / 59).
#   this: page mode 36 / 89 (40 / 74), 40 / 324 (42 / 78); large 28 / 51
#   (36 / 82), 33 / 126 (34 / 62).
# The one page before the first size: main 32 / 59 and 34 / 64, this 35 / 63
# and 33 / 64. NUVRA_BENCH_FRESH=1 (this, 1,000 pages, page mode): the same
# breaks, 4 spacers a pixel shorter than fresh ones, as before.
# Where the median had gone: between the first and the second frame the
# page's thread was free (its longest task ~7 ms, which the profile now
# prints as "thread held") while the window's process worked: after every
# change WebKit puts the text of the whole editable root (2.3 M characters at
# 1,000 pages) into the editor state it sends there for the input method,
# reads it out, sends it, converts and compares it, and the next frame waits.
# Invisible text is left out of it. Tried by hand first (NUVRA_BENCH_EVAL,
# large mode, 1,000 pages): content-visibility: auto on every block 200 ms a
# key, hidden on the distant ones 107-154 ms, contain: layout paint style
# 271 ms (WebKit's editing walks the skipped blocks); display: none on the
# distant blocks 1.4 s a key, but 25 ms with the first and last ones shown
# (the root's first and last caret positions are looked for on every
# change); visibility: hidden with the ends shown 29 / 45 (one page 31 / 69).
# What is left: p99 in page mode at 1,000 pages, in both builds. Profiled
# (40 keys): the keys whose word wraps take 200-380 ms, 80-130 ms of it in
# the one transaction that swaps the window's spacers in the three-page
# paragraph (the editor's own view update: putting the selection back takes
# 5-9 ms of it) and 60-100 ms more to the second frame.
# 2026-12-17: most of that transaction was the editor view keeping the top
# of the view still around its redraw (this WebKit has no scroll anchoring):
# it hit-tests every 5 px down the window until an element starts there,
# and over the three-page paragraph each of its ~190 tests walks the lines
# (55-85 ms; its first test, which lays out, 1-2 ms). After: the flow's
# swaps do that keeping themselves, only when they change the spacers, from
# the top of the editor's clip, and go on from the bottom of an element with
# only spacers inside (commits 3db815a, 341b781); the wrap key's swap then
# takes 14-48 ms. 40 keys, page mode, 1,000 pages, builds taking turns
# (before: the lead's build of ecb5462; after: 341b781), taskset -c 4-7,
# load average 1.5-6.6 (other builds at times). Median / p99 in ms, the
# one-page document before and after each in brackets:
#   before 39 / 285 (36 / 56, 36 / 83); after 45 / 222 (36 / 66, 40 / 80);
#   before 46 / 343 (39 / 110, 51 / 148); after 35 / 219 (75 / 161, 38 / 113);
#   before 37 / 424 (45 / 102, 44 / 91); after 50 / 294 (54 / 140, 45 / 213).
# An earlier try that kept the view's top on every swap, changed or not,
# put 36 hit tests on the window's bars into each key (median 73-79).
# NUVRA_BENCH_FRESH=1 (after, profiled, load 8): the same breaks, 4 spacers
# a pixel shorter than fresh ones, as before.
# What is left: the wrap key's p99 is still 3.5-4x the one page's. Its swap
# changes every text node of the paragraph (each spacer moves a line), and
# WebKit lays the three pages out again, paid by whichever read comes first
# (the swap's own, or one in the next frame: 44 ms in a profiled key), plus
# the paragraph's reading (45-90 ms of layout reads in 650-1,550 calls).
# NUVRA_BENCH_PROFILE=1 prints the split of a key's time; =stacks also the
# slow calls of three keys with their stacks (build the page with
# `npx vite build --minify false` for names). NUVRA_BENCH_EVAL runs a script
# in the page before the keys, NUVRA_BENCH_AFTER one after them and prints
# what it gives back.
# 2026-12-17, the merged tree (da7ff0d: blocks near the view drawn, the
# spacer swap keeping the view's top itself) beside main at 168d5c4, 30 keys,
# cores 4-7 while a CI run took cores 0-3 (load average 3.3-10). Median /
# p99 in ms, the one-page runs of the same pass in brackets:
#   merged: page mode 300 pages 48 / 144, 1,000 pages 79 / 503; large mode
#   300 pages 27 / 60, 1,000 pages 33 / 74 (one page 42-58 / 77-124).
#   main: page mode 53 / 104, 74 / 375; large mode 30 / 53, 71 / 121 (one
#   page 38-49 / 65-141).
#   Then 1,000 pages in page mode only, merged / main / merged / main:
#   49 / 287 (44 / 83, 85 / 281), 156 / 2,854 (62 / 127, 89 / 208), 64 / 434
#   (39 / 74, 56 / 86), 108 / 456 (40 / 90, 54 / 99).
# Under this load the page-mode p99 (the wrap key) swings 290-500 ms in
# both builds; the large-mode median halves.
# 2026-12-17: the key whose word wraps reads its three-page paragraph's
# lines to the end. Its paragraphs repeat one 64-character sentence and a line
# holds ~85: once a word wraps, the new line starts fall one sentence off the
# old ones and never meet them again, so the reading on screen reached the
# next spacer unmet and the copy beside the editor laid out everything again
# from two lines before the edit (profiled: 167-182 probes on screen in
# 7-12 ms, then 282-310 probes and ~800 + 4,200 characters in the copy,
# 39-61 ms), and taking the copy away laid out the editor's parent again
# (10-11 ms, paid by the next block's read). After: the lines read on screen
# up to the spacer are kept and the copy starts at the last of them, each of
# its stretches at the last line of the one before; line starts on screen are
# searched from the last line's length; copies come and go in a box that
# stays beside the editor (commits d4bc917, 8de7b9f). That key's line reading
# then: 72-83 probes on screen in 2-7 ms, 143-148 probes and ~620 + 2,300
# characters in the copy, 9-14 ms; its flow pass ends at 31-68 ms (66-125
# before). 40 keys, page mode, 1,000 pages, builds taking turns (before: the
# lead's build of 64be4fb), taskset -c 4-7. Median / p99 in ms, the one-page
# document before and after each in brackets (the first set printed only the
# one after):
#   load average 3.0-6.4: before 43 / 222 (43 / 110), after 31 / 154
#   (31 / 59), before 37 / 176 (28 / 68), after 31 / 177 (34 / 68), before
#   36 / 244 (34 / 64), after 36 / 210 (37 / 79).
#   load average 1.6-2.4: before 33 / 274 (33 / 73, 34 / 65), after 33 / 202
#   (30 / 52, 32 / 61), before 42 / 251 (33 / 59, 40 / 162), after 37 / 166
#   (39 / 99, 36 / 66), before 33 / 191 (27 / 52, 30 / 64), after 36 / 215
#   (30 / 65, 38 / 69), before 31 / 293 (29 / 51, 30 / 60), after 32 / 230
#   (31 / 51, 31 / 60).
# NUVRA_BENCH_FRESH=1 (after, load 6-10): the same breaks, 4 spacers a pixel
# shorter than fresh ones, as before.
# What is left: the wrap key (p99 here, the worst of 40) at 150-230 ms, still
# 2.5-4x the one page's: WebKit lays the paragraph out after the key (paid by
# the first read), its swap takes 10-20 ms, WebKit lays the paragraph out again
# for the moved spacers (26-63 ms, paid by the first read after it, the
# distant blocks' check) and the second frame comes ~40 ms after the first.
# Leaving the spacers more than one page below the view for the pause instead
# of three (tried, not kept): 147, 141 and 182 ms, within the noise.
# 2026-12-17: the wrap key's two layouts of its paragraph. Getting its new
# line starts from the copy beside the editor alone, before any read on
# screen, cannot make them one in this WebKit: any read lays out every
# pending change in the document, the copy's box included (a read in that
# box with the three-page paragraph on screen restyled: 15-20 ms; with it
# clean, 0-1 ms). Nor were they the cost: the reads after the key pay 2-5 ms
# (only the stretch between two spacers around the edit is laid out again),
# moving the paragraph's three spacers a line down by hand costs 7-9 ms of
# layout, and at the end of the wrap key's flow pass a forced layout costs
# 0-1 ms (the swap's own scroll keeping has paid it). What was left came
# after our script: the page's thread held from the flow pass's end to after
# the first frame (50-170 ms). On the slowest key of a run (the wrap that
# also adds a page) ~45 ms of it was the page count's change: the surface's
# height and the text's least height are custom properties that follow it,
# inherited, so every block of the text was styled again. After: neither is
# inherited, the text's least height is set on the text element itself
# (commit 76e9083; a paragraph in the window computes both as 0px, the text
# box still fills the pages). 40 keys, page mode, 1,000 pages, builds taking
# turns (before: 8db9043), taskset -c 4-7. Median / p99 in ms, the one-page
# document before and after each in brackets:
#   load average 2.8-4.4: before 39 / 207 (36 / 68, 36 / 59), after 37 / 123
#   (37 / 61, 39 / 70), before 39 / 202 (37 / 97, 38 / 74), after 36 / 218
#   (32 / 89, 46 / 94), before 40 / 230 (40 / 94, 40 / 103), after 30 / 146
#   (38 / 78, 33 / 65).
#   load average 1.1-1.6: before 27 / 135 (30 / 56, 31 / 52), after 30 / 116
#   (29 / 61, 31 / 55), before 34 / 163 (30 / 53, 35 / 73), after 33 / 116
#   (34 / 67, 31 / 63), before 31 / 138 (30 / 56, 36 / 84), after 33 / 112
#   (36 / 76, 32 / 59).
# The key that adds a page: from the flow pass's end to the editor's
# surroundings drawn again ~50 ms before, 20 after; to the second frame
# 151-295 before, 109 after (114 with the same change tried by hand). NUVRA_BENCH_FRESH=1 (after): the same
# breaks, 4 spacers a pixel shorter than fresh ones, as before.
# What is left: the other wrap keys (no new page), 100-220 ms. Our script
# ends 35-75 ms after the key with no layout pending, and the page's thread
# is then held 50-120 ms more with none of our microtasks, timers or editor
# events running (the toolbar's redraw 3-7 ms), about half before the first
# frame and half after it; spell checking off changes nothing. (Found with
# NUVRA_BENCH_EVAL: message pings, a mutation observer and timed microtasks
# from the flow's end on.)
# 2026-12-17, main d5c247c (both rounds above merged) beside 64be4fb, 40
# keys, taskset -c 4-7, builds taking turns; median / p99 in ms, the one
# page after each in brackets.
#   load 0.1-1.9: page mode 300 pages 26 / 66 (29 / 52) and 30 / 74 (35 / 55)
#   beside 31 / 97 (31 / 57) and 36 / 82 (40 / 75); 1,000 pages 33 / 167
#   (31 / 57) and 39 / 153 (30 / 65) beside 29 / 168 (30 / 55) and 36 / 295
#   (37 / 78); large mode 300 pages 23 / 53, 23 / 56 beside 23 / 50, 22 / 53;
#   1,000 pages 33 / 80 (35 / 53), 25 / 79 (33 / 59) beside 28 / 66, 25 / 65.
#   load 0.5-6 (a CI run on cores 0-1 for the second pair): page mode 1,000
#   pages 35 / 130 (37 / 80) and 47 / 220 (51 / 132) beside 38 / 289 (35 /
#   116) and 37 / 219 (32 / 82); large mode 300 pages 24 / 71 and 30 / 419
#   (57 / 133, under that load) beside 23 / 63 and 26 / 80.
# 2026-12-17, after long documents open a slice at a time (keys start once
# the page count is known), 30 keys, taskset -c 4-7, load average 4.8-16.3.
# Median / p99 in ms, the one page before and after in brackets: page mode
# 300 pages 38 / 69 (41 / 62, 45 / 66), 1,000 pages 39 / 169 (45 / 66,
# 47 / 81); large mode 300 pages 25 / 69 (47 / 81, 41 / 93), 1,000 pages
# 37 / 47 (41 / 93, 40 / 86).
# 2026-12-17, long documents entering the editor a slice at a time,
# 30 keys each, taskset -c 4-7, load average 12.9-17.4. Median / p99 in ms:
#   one page 42 / 70, 42 / 61, 33 / 103, 37 / 84, 46 / 76 (beside each case);
#   page mode: 300 pages 33 / 59, 1,000 pages 36 / 230;
#   large-document mode: 300 pages 30 / 59, 1,000 pages 40 / 60.
# 2026-12-17, main 30b1a55 (the editor made once, the first page flow in
# parts), RelWithDebInfo, 40 keys, taskset -c 8-11, load average 0.9-2.7
# (a two-core test run on other cores). Median / p99 in ms:
#   one page, five runs: 33 / 71, 32 / 58, 29 / 54, 26 / 37, 27 / 44;
#   page mode: 300 pages 26 / 75, 1,000 pages 30 / 118 and 25 / 110;
#   large-document mode: 300 pages 20 / 34, 1,000 pages 26 / 82.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/window_programs.sh
build_window_programs
cd frontend
NUVRA_BUILD_DIR="$build" NUVRA_BENCH_KEYS="${1:-60}" \
  "${in_display[@]}" npx vitest run --config vitest.window-bench.config.ts bench/keystroke.e2e-bench.ts "${@:2}"
