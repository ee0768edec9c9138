#!/usr/bin/env bash
# Sets up what is missing, builds the web interface and the application, and
# starts it (under Xvfb and a private session bus when there is no display).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
# The application embeds frontend/dist, so the interface is built first.
if [ -f frontend/package.json ]; then (cd frontend && npm run --silent build); fi
build="${NUVRA_BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNUVRA_WERROR=ON ${NUVRA_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j "$(nproc)" --target nuvra
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display; starting under Xvfb" >&2
  export WEBKIT_DISABLE_DMABUF_RENDERER=1
  exec xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" dbus-run-session -- "$build/nuvra" "$@"
fi
exec "$build/nuvra" "$@"
