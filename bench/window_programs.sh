# Sourced by the benchmarks that drive the real window (from the project
# root): $build is the build folder; build_window_programs builds the window
# programs there, plus any targets given, unless NUVRA_BENCH_NO_BUILD is set;
# $in_display runs a command on a display and session bus of its own.
build="$(realpath "${NUVRA_BUILD_DIR:-build}")"
build_window_programs() {
  if [ -n "${NUVRA_BENCH_NO_BUILD:-}" ]; then return; fi
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j3 --target nuvra nuvra-cloud "$@" | tail -1
}
in_display=(xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" dbus-run-session --)
