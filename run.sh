#!/usr/bin/env bash
# Sets up what is missing, builds the web interface and the application, and
# starts it (under Xvfb and a private session bus when there is no display).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
. scripts/ccache.sh
# The application embeds frontend/dist, so the interface is built first.
if [ -f frontend/package.json ]; then (cd frontend && npm run --silent build); fi
build="${NUVRA_BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNUVRA_WERROR=ON "${launcher[@]}" ${NUVRA_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j "$(nproc)" --target nuvra nuvra-cloud
# Without a cloud address, the stand-in cloud service runs on loopback for
# this session (data in ~/.local/share/Nuvra/cloud, mails in its outbox/).
if [ -z "${NUVRA_PLATFORM_API_URL:-}" ]; then
  cloud_port=48740
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$cloud_port") 2>/dev/null; then
    "$build/cloud/nuvra-cloud" --port "$cloud_port" &
    cloud_pid=$!
    trap 'kill "$cloud_pid" 2>/dev/null || true' EXIT
    for _ in $(seq 100); do
      (exec 3<>"/dev/tcp/127.0.0.1/$cloud_port") 2>/dev/null && break
      sleep 0.05
    done
  fi
  export NUVRA_PLATFORM_API_URL="http://127.0.0.1:$cloud_port"
  # The stand-in also publishes the release manifest the updater asks for.
  export NUVRA_UPDATE_URL="${NUVRA_UPDATE_URL:-$NUVRA_PLATFORM_API_URL/v1/desktop/updates/latest}"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display; starting under Xvfb" >&2
  export WEBKIT_DISABLE_DMABUF_RENDERER=1
  # No exec: the trap above stops the stand-in when the application quits.
  xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" dbus-run-session -- "$build/nuvra" "$@"
else
  "$build/nuvra" "$@"
fi
