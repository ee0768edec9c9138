#!/usr/bin/env bash
# Opening a 300-page .docx in the real window to an editable first page,
# beside LibreOffice converting the same file to PDF headless, alternated
# in the same run (printed, not asserted; frontend/bench/docxOpen.e2e-bench.ts
# says exactly what is timed).
#   bench/docx_open_bench.sh [rounds [vitest arguments]]
# NUVRA_BENCH_PROFILE=1 prints, per round, the long gaps between frames and
# the slow parses and layouts from the click.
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
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/window_programs.sh
build_window_programs
cd frontend
NUVRA_BUILD_DIR="$build" NUVRA_BENCH_ROUNDS="${1:-5}" \
  "${in_display[@]}" npx vitest run --config vitest.window-bench.config.ts bench/docxOpen.e2e-bench.ts "${@:2}"
