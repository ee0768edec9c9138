#!/usr/bin/env bash
# Sets up what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
build="${NUVRA_BUILD_DIR:-build}"
jobs="$(nproc)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNUVRA_WERROR=ON ${NUVRA_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 300
if [ -f frontend/package.json ]; then
  (cd frontend && npm run --silent build && npm run --silent test)
  if grep -q '"test:browser"' frontend/package.json; then (cd frontend && npm run --silent test:browser); fi
fi
