#!/usr/bin/env bash
# The JSON codec and the bridge's long texts written plainly, beside a build
# that still had their tuning, alternated in one run on the user's path
# (`nuvra --bridge-stdio` as the window program starts it): open and save of
# a 29 MB document of photographs and of a 10 MB one of text, Word export
# and import, and one long request line of 1 to 16 MB. Figures, printed,
# never asserted (bench/bridge_stdio_compare.py says how each is taken).
#   bench/codec_plain.sh [REV] [case ...]
# REV (default 5afe44b, the last commit with the tuning) is built into a
# temporary worktree beside this one; BEFORE_BUILD=DIR uses a build of it
# made already (a folder with its nuvra and nuvra-stdio). ALSO=dir/nuvra
# (several apart by ':') adds builds of this tree with one trick taken out
# or put back (the figures below: the scanners' loops, the stdio
# transport's ParseRequestOver call, Reader::DropBehind made to do nothing)
# to the same turns. RUNS rounds (11).
# Run it on cores of its own where the machine is shared (taskset -c 2-7).
# Figures, 2026-12-17, RelWithDebInfo, 11 rounds on cores 2-7, load 6-18,
# `nuvra --bridge-stdio`, median (range), each trick taken out of or put
# back into the build on its own, in the same alternation:
#   open+save, 29.1 MB of photographs / 10.6 MB of text:
#   before (5afe44b, every trick)  0.459 s 59 MiB / 0.442 s 57 MiB
#   after (the tricks kept below)  0.446 s 61 MiB / 0.507 s 57 MiB
#   (an earlier run: 0.486 s 60 MiB / 0.562 s 56 MiB beside 0.493 s 59 MiB /
#   0.523 s 58 MiB before)
#   without the sixteen-byte scanners  0.948 s 60 MiB / 0.740 s 56 MiB:
#     they save 49% / 24% of the time, so they stay
#   without reading a save's long string over its line as well  0.896 s
#     90 MiB / 0.729 s 66 MiB: it saves 33% / 15% of the peak, so it stays
#   without handing back the pages of a text already read  0.428 s 86 MiB /
#     0.521 s 67 MiB: it saves 29% / 15% of the peak, so it stays
#   the string-in-string writer (escaping twice in one pass), the run that
#     measured a string before escaping it, and the two-byte-letter path:
#     what is left between before and after, -3..+15% of the time, 0..+3%
#     of the peak: under a fifth, so they are gone
#   Word export of 500 pages with 40 pictures, 9 rounds: 0.176 s 52 MiB
#   beside 0.186 s 51 MiB before; its import (no longer encoded a first
#   time into nothing, only checked), 21 rounds: 0.221 s 38 MiB beside
#   0.218 s 38 MiB; the two office fixtures level (47 / 28 ms both sides).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rev=${1:-5afe44b}
[ $# -gt 0 ] && shift
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(open+save open+save-text docx lines)
before=${BEFORE_BUILD:-}
if [ -z "$before" ]; then
  tmp=$(mktemp -d)
  trap 'git -C "$root" worktree remove --force "$tmp/src" >/dev/null 2>&1 || true; rm -rf "$tmp"' EXIT
  git -C "$root" worktree add --detach "$tmp/src" "$rev" >/dev/null
  launcher=()
  [ -f "$root/scripts/ccache.sh" ] && . "$root/scripts/ccache.sh"
  cmake -S "$tmp/src" -B "$tmp/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
  cmake --build "$tmp/build" -j 4 --target nuvra nuvra-stdio >/dev/null
  before=$tmp/build
fi
BEFORE="$before/nuvra${ALSO:+:$ALSO}" RUNS=${RUNS:-11} /usr/bin/python3 "$root/bench/bridge_stdio_compare.py" "$root/build" "${cases[@]}"
