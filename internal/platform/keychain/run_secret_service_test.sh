#!/usr/bin/env bash
# Runs the Secret Service test against a private session bus with a fresh,
# unlocked gnome-keyring in a temporary home.
set -euo pipefail
binary="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
dbus-run-session -- bash -c '
  set -euo pipefail
  eval "$(printf "test-password" | gnome-keyring-daemon --unlock --components=secrets)"
  eval "$(gnome-keyring-daemon --start --components=secrets)"
  export NUVRA_SECRET_SERVICE_TEST=1
  status=0
  out="$("$0" --gtest_filter="SecretServiceTest.*" 2>&1)" || status=$?
  printf "%s\n" "$out"
  # A skip is a failure here: the keyring was meant to be there.
  grep -q "^\[       OK \] SecretServiceTest.StoresReadsAndDeletes" <<<"$out" || status=1
  exit "$status"
' "$binary"
