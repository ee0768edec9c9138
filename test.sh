#!/usr/bin/env bash
# Sets up what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
# The application embeds frontend/dist, so the interface is built first.
if [ -f frontend/package.json ]; then (cd frontend && npm run --silent build); fi
build="${NUVRA_BUILD_DIR:-build}"
jobs="$(nproc)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNUVRA_WERROR=ON ${NUVRA_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 300
# CI also runs the C++ tests once more under AddressSanitizer and UBSan.
if [ "${NUVRA_SANITIZE_TOO:-0}" = 1 ]; then
  san="${build}-sanitize"
  cmake -S . -B "$san" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DNUVRA_SANITIZE=ON \
    ${NUVRA_CMAKE_ARGS:-} >/dev/null  # no -Werror: the sanitizers make the compiler warn inside the standard library
  cmake --build "$san" -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$san" -j "$jobs" --output-on-failure --timeout 600
fi
if [ -f frontend/package.json ]; then
  (cd frontend && npm run --silent test)
  if grep -q '"test:browser"' frontend/package.json; then (cd frontend && npm run --silent test:browser); fi
fi
# End-to-end (the real window, driven by WebKitWebDriver): needs the nuvra
# and nuvra-cloud binaries of "$build"; a display and a session bus of its own.
if [ -f frontend/package.json ] && grep -q '"test:e2e"' frontend/package.json; then
  e2e_build="$(realpath "$build")"
  (cd frontend && NUVRA_BUILD_DIR="$e2e_build" \
    xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" dbus-run-session -- npm run --silent test:e2e)
fi
