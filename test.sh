#!/usr/bin/env bash
# Sets up what is missing, builds everything and runs every test, then prints
# how long each stage took.
set -euo pipefail
cd "$(dirname "$0")"

stage_names=()
stage_secs=()
stage_name=""
stage_start=$SECONDS
# Ends the running stage (if any) and starts the named one.
stage() {
  if [ -n "$stage_name" ]; then
    stage_names+=("$stage_name")
    stage_secs+=($((SECONDS - stage_start)))
  fi
  stage_name="${1:-}"
  stage_start=$SECONDS
}
report() {
  local rc=$? failed="$stage_name" total=0
  stage ""
  echo "test: time per stage" >&2
  for i in "${!stage_names[@]}"; do
    printf '  %-30s %3dm%02ds\n' "${stage_names[$i]}" $((stage_secs[i] / 60)) $((stage_secs[i] % 60)) >&2
    total=$((total + stage_secs[i]))
  done
  printf '  %-30s %3dm%02ds\n' "total" $((total / 60)) $((total % 60)) >&2
  if [ "$rc" -ne 0 ]; then echo "test: failed in stage: $failed" >&2; fi
  exit "$rc"
}
trap report EXIT

stage "set-up"
./scripts/setup.sh

. scripts/ccache.sh

# The application embeds frontend/dist, so the interface is built first (or
# copied from the build of the same inputs, see the script).
stage "web interface build"
if [ -f frontend/package.json ]; then ./scripts/web_build.sh; fi

build="${NUVRA_BUILD_DIR:-build}"
jobs="$(nproc)"
# The C++ tests wait on loopback servers and child processes much of the time.
test_jobs=$((jobs * 2))
main_flags=()
# Line tables are enough for backtraces where nobody runs a debugger (CI).
if [ "${NUVRA_LINE_TABLES_ONLY:-0}" = 1 ]; then main_flags+=("-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"); fi

# ctest starts the tests that took longest first, so that no long one runs
# on alone at the end. A fresh clone has those times from the last run (kept
# in NUVRA_CACHE_DIR), or else from the ones given.
#   run_ctest BUILD_DIR NAME FALLBACK_COSTS CTEST_ARGS...
run_ctest() {
  local dir="$1" kept="$NUVRA_CACHE_DIR/ctest/$2.txt" fallback="$3" rc=0
  shift 3
  local costs="$dir/Testing/Temporary/CTestCostData.txt"
  if [ ! -f "$costs" ]; then
    mkdir -p "$(dirname "$costs")"
    if [ -f "$kept" ]; then cp "$kept" "$costs"; elif [ -f "$fallback" ]; then cp "$fallback" "$costs"; fi
  fi
  ctest --test-dir "$dir" "$@" || rc=$?
  if [ -f "$costs" ]; then mkdir -p "$(dirname "$kept")" && cp "$costs" "$kept.$$" && mv "$kept.$$" "$kept"; fi
  return "$rc"
}

stage "C++ build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNUVRA_WERROR=ON "${launcher[@]}" \
  "${main_flags[@]}" ${NUVRA_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j "$jobs"
stage "C++ tests"
run_ctest "$build" main "" -j "$test_jobs" --output-on-failure --timeout 300

# The Debian package, unpacked into a temporary root, answers one call.
stage "package"
packaging/linux/deb_smoke.sh "$build"

fuzz="${NUVRA_FUZZ_TOO:-1}"
# With both on, the sanitizer build is clang's, with the fuzzers' coverage
# instrumentation too, so that the fuzz targets link against its libraries
# instead of a third build of them. NUVRA_SANITIZE_CLANG=0 keeps them apart
# (the sanitizer build is then GCC's).
shared_fuzz=0
if [ "${NUVRA_SANITIZE_TOO:-0}" = 1 ] && [ "$fuzz" = 1 ] && [ "${NUVRA_SANITIZE_CLANG:-1}" = 1 ]; then shared_fuzz=1; fi

# The parsers of outside input under libFuzzer (clang), a bounded number of
# runs each from the committed seeds.
run_fuzz() {
  stage "fuzzing"
  NUVRA_FUZZ_JOBS="$jobs" NUVRA_FUZZ_BUILD="$1" NUVRA_FUZZ_CONFIGURED="$2" ./scripts/fuzz.sh
}
if [ "$fuzz" = 1 ] && [ "$shared_fuzz" = 0 ]; then run_fuzz build-fuzz 0; fi

# CI also runs the C++ tests once more under AddressSanitizer and UBSan. That
# build makes only the libraries and the test programs, with line tables for
# the sanitizers' stack traces. Unoptimised: it compiles in half the time of
# -O1 and its tests take only about a quarter longer.
if [ "${NUVRA_SANITIZE_TOO:-0}" = 1 ]; then
  san="${build}-sanitize"
  san_flags=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O0 -g1" -DNUVRA_SANITIZE=ON)
  if [ "$shared_fuzz" = 1 ]; then
    # libstdc++ 12 declares std::expected only for compilers that announce
    # C++20 concepts in full (as in scripts/fuzz.sh).
    clang="${NUVRA_FUZZ_CLANG:-clang-16}"
    san_flags+=(-DNUVRA_FUZZ=ON "-DCMAKE_C_COMPILER=$clang" "-DCMAKE_CXX_COMPILER=${clang%%-*}++-${clang##*-}"
                "-DCMAKE_CXX_FLAGS=-D__cpp_concepts=202002L -Wno-macro-redefined")
  fi
  stage "C++ sanitizer build"
  cmake -S . -B "$san" -G Ninja "${san_flags[@]}" -DNUVRA_TESTS_ONLY=ON "${launcher[@]}" \
    ${NUVRA_CMAKE_ARGS:-} >/dev/null  # no -Werror: the sanitizers make the compiler warn inside the standard library
  cmake --build "$san" -j "$jobs"
  # The cases that have LibreOffice read our files spend their minutes in
  # LibreOffice, not in our code; the first pass runs them.
  stage "C++ sanitizer tests"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run_ctest "$san" sanitize "$build/Testing/Temporary/CTestCostData.txt" -j "$test_jobs" --output-on-failure \
      --timeout 600 -E LibreOffice
  if [ "$shared_fuzz" = 1 ]; then run_fuzz "$san" 1; fi
fi

if [ -f frontend/package.json ]; then
  stage "web interface tests"
  (cd frontend && npm run --silent check:floors)
  (cd frontend && npm run --silent test)
  if grep -q '"test:browser"' frontend/package.json; then
    stage "browser tests"
    (cd frontend && NUVRA_BROWSER_APP_DIST="$PWD/dist" npm run --silent test:browser)
  fi
  # ---- End-to-end tests in the real window, after the browser tests, as a
  # stage of their own (driven by WebKitWebDriver): they need the nuvra and
  # nuvra-cloud binaries of "$build". Each case starts its own display and
  # session bus (see vitest.e2e.config.ts).
  if grep -q '"test:e2e"' frontend/package.json; then
    stage "end-to-end tests"
    e2e_build="$(realpath "$build")"
    (cd frontend && NUVRA_BUILD_DIR="$e2e_build" npm run --silent test:e2e)
  fi
  # ---- end of the end-to-end tests.
fi
