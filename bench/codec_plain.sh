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
# made already (a folder with its nuvra and nuvra-stdio). RUNS rounds (11).
# Run it on cores of its own where the machine is shared (taskset -c 2-7).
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
BEFORE="$before/nuvra" RUNS=${RUNS:-11} /usr/bin/python3 "$root/bench/bridge_stdio_compare.py" "$root/build" "${cases[@]}"
