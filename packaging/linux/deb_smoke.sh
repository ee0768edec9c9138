#!/bin/sh
# Builds the Debian package from a configured build folder, unpacks it into
# a temporary root and answers one call over --bridge-stdio from there.
# Usage: deb_smoke.sh BUILD_DIR
set -eu
build=$(cd "$1" && pwd)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
(cd "$build" && cpack -G DEB -B "$root/out" >/dev/null)
deb=$(ls "$root"/out/nuvra_*.deb)
dpkg-deb -x "$deb" "$root/fs"
# libsecret is loaded on first use, so the package names it; libcurl is
# linked, so the library scan finds it.
depends=$(dpkg-deb -f "$deb" Depends)
for d in libcurl4 libsecret-1-0; do
  echo "$depends" | grep -q "$d" || { echo "Depends lacks $d: $depends" >&2; exit 1; }
done
# PDF export falls back to the system's headless shell.
recommends=$(dpkg-deb -f "$deb" Recommends)
echo "$recommends" | grep -qw chromium-headless-shell || { echo "Recommends lacks chromium-headless-shell: $recommends" >&2; exit 1; }
for f in usr/bin/nuvra usr/lib/nuvra/nuvra-window usr/lib/nuvra/nuvra-stdio usr/lib/nuvra/nuvra-install-folder usr/share/applications/com.brivenco.nuvra.desktop usr/share/mime/packages/com.brivenco.nuvra.xml \
         usr/share/metainfo/com.brivenco.nuvra.metainfo.xml usr/share/icons/hicolor/scalable/apps/com.brivenco.nuvra.svg; do
  test -e "$root/fs/$f" || { echo "missing $f" >&2; exit 1; }
done
# SystemService.GetUpdateStatus works without any set-up.
reply=$(echo '{"id":1,"method":4097465276,"args":[]}' | HOME="$root/home" XDG_CONFIG_HOME="$root/home/.config" \
  XDG_CACHE_HOME="$root/home/.cache" timeout 60 "$root/fs/usr/bin/nuvra" --bridge-stdio)
echo "$reply" | grep -q '"id":1,"result":{"configured"' || { echo "unexpected reply: $reply" >&2; exit 1; }
echo "package ok: $(basename "$deb")"
