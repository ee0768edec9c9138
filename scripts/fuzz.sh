#!/bin/sh
# Builds the libFuzzer targets with clang and runs each a bounded number of
# times from its committed seeds (fuzz/corpus/<target>/), so a regression in
# a parser of outside input shows as a crash, a leak or undefined behaviour.
#   NUVRA_FUZZ_RUNS (default 3000), NUVRA_FUZZ_JOBS (default 2: build jobs and
#   fuzzers run at once),
#   NUVRA_FUZZ_BUILD (default build-fuzz), NUVRA_FUZZ_CLANG (default clang-16).
# NUVRA_FUZZ_CONFIGURED=1: the build folder is already configured with
# NUVRA_FUZZ=ON (test.sh's sanitizer build) and is used as it is.
set -eu
cd "$(dirname "$0")/.."
runs=${NUVRA_FUZZ_RUNS:-3000}
jobs=${NUVRA_FUZZ_JOBS:-2}
build=${NUVRA_FUZZ_BUILD:-build-fuzz}
clang=${NUVRA_FUZZ_CLANG:-clang-16}
targets="json_codec envelope stream_readers model_list word_package html"

# libstdc++ 12 declares std::expected only for compilers that announce C++20
# concepts in full; this clang implements what <expected> needs.
# Line tables are enough for the fuzzers' stack traces; a compiler cache set
# up by the caller (scripts/ccache.sh) is used when there is one.
launch=""
if [ -n "${CCACHE_DIR:-}" ] && command -v ccache >/dev/null; then
  launch="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
fi
if [ "${NUVRA_FUZZ_CONFIGURED:-0}" != 1 ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
    -DNUVRA_TESTS_ONLY=ON $launch \
    -DCMAKE_C_COMPILER="$clang" -DCMAKE_CXX_COMPILER="${clang%%-*}++-${clang##*-}" \
    -DCMAKE_CXX_FLAGS="-D__cpp_concepts=202002L -Wno-macro-redefined" -DNUVRA_FUZZ=ON >/dev/null
fi
cmake --build "$build" -j "$jobs" --target $(for t in $targets; do printf '%s_fuzz ' "$t"; done)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# One target per job at a time: each fuzzer is a single process.
fuzz_one() {
  mkdir -p "$work/$1"
  # New inputs go to the scratch folder; the committed seeds are only read.
  TMPDIR="$work" "$build/fuzz/${1}_fuzz" -runs="$runs" -max_len=65536 -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=0 "$work/$1" "fuzz/corpus/$1" 2>"$work/$1.log" || : >"$work/$1.failed"
}
running=0
for t in $targets; do
  echo "fuzz $t: $runs runs"
  fuzz_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then wait; running=0; fi
done
wait
failed=0
for t in $targets; do
  if [ -e "$work/$t.failed" ]; then
    tail -n 60 "$work/$t.log"
    echo "fuzz $t failed" >&2
    failed=1
  fi
done
[ "$failed" = 0 ] || exit 1
echo "fuzz: all targets passed"
