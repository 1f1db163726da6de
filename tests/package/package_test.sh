#!/usr/bin/env bash
# `make package` end to end: builds both Debian packages in a build folder of their own
# (tests/package/package_test.sh [FOLDER], default build-package), then judges them as a
# Debian user would meet them:
#   dpkg-deb --info / --contents   version, dependencies, maintainer scripts, files and modes
#   lintian                        no errors (warnings are printed)
#   desktop-file-validate, systemd-analyze verify   the desktop entries and the unit
#   dpkg -x                        the service answers /api/features from a fresh data folder; the
#                                  program starts under Xvfb on the connect screen and, signed in,
#                                  its About card leaves updates to the package manager (WebDriver)
set -euo pipefail
SRC=$(cd "$(dirname "$0")/../.." && pwd)
FOLDER=${1:-build-package}
cd "$SRC"
case $FOLDER in /*) ;; *) FOLDER=$SRC/$FOLDER ;; esac
source tests/host/window_harness.sh
window_harness_init package
section() { echo "-- $*"; }

section "building the packages in $FOLDER"
start=$SECONDS
bash scripts/make-package "$FOLDER" 2 >"$WORK/make-package.log" 2>&1 || { tail -30 "$WORK/make-package.log"; fail "make-package failed"; }
echo "   built in $((SECONDS - start)) s"
VERSION=$(node -e "console.log(require('./build-settings.json').version)")
APP_ID=$(node -e "console.log(require('./build-settings.json').appIdentifier)")
CAL_ID=$(node -e "console.log(require('./build-settings.json').calendarIdentifier)")
ARCH=$(dpkg --print-architecture)
APP_DEB="$FOLDER/vaelo_${VERSION}-1_${ARCH}.deb"
SERVER_DEB="$FOLDER/vaelo-server_${VERSION}-1_${ARCH}.deb"
[ -f "$APP_DEB" ] || fail "no $APP_DEB: $(tail -3 "$WORK/make-package.log")"
[ -f "$SERVER_DEB" ] || fail "no $SERVER_DEB"

section "control fields"
field() { dpkg-deb --field "$1" "$2"; }
expect "vaelo's version" "$(field "$APP_DEB" Version)" "${VERSION}-1"
expect "vaelo-server's version" "$(field "$SERVER_DEB" Version)" "${VERSION}-1"
dpkg-deb --info "$APP_DEB" >/dev/null
depends_on() { # PACKAGE.deb NAME…: each NAME is a dependency of the package
  local deb=$1; shift
  local depends
  depends=$(field "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ *(.*//; s/ *|.*//')
  for name in "$@"; do grep -qx "$name" <<<"$depends" || fail "$(basename "$deb") does not depend on $name: $(field "$deb" Depends)"; done
}
# From dpkg-shlibdeps, then the GStreamer plugins the player and the web view load at run time.
depends_on "$APP_DEB" libc6 libgtk-3-0 libwebkit2gtk-4.1-0 libgstreamer1.0-0 libcurl4 libarchive13 libsodium23 \
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav
depends_on "$SERVER_DEB" libc6 libsqlite3-0 libssl3 adduser
field "$SERVER_DEB" Depends | grep -q webkit && fail "vaelo-server depends on the web view"
# Maintainer scripts: executable, and only the service has any.
scripts=$(dpkg-deb --ctrl-tarfile "$SERVER_DEB" | tar -tv | awk '{print $1, $NF}' | grep -E 'post|pre' | sort)
expect "vaelo-server's maintainer scripts" "$scripts" $'-rwxr-xr-x ./postinst\n-rwxr-xr-x ./postrm\n-rwxr-xr-x ./prerm'
[ -z "$(dpkg-deb --ctrl-tarfile "$APP_DEB" | tar -t | grep -E 'post|pre')" ] || fail "vaelo has maintainer scripts"

section "contents"
# "mode owner path" for every entry, as dpkg-deb --contents lists them.
listing() { dpkg-deb --contents "$1" | awk '{print $1, $2, $6}' | sed 's| \./| /|'; }
listing "$APP_DEB" >"$WORK/app.contents"
listing "$SERVER_DEB" >"$WORK/server.contents"
has() { grep -qxF -e "$2" "$1" || fail "$(basename "$1" .contents) lacks \"$2\""; }
for program in vaelo vaelo-calendar; do has "$WORK/app.contents" "-rwxr-xr-x root/root /usr/bin/$program"; done
for id in "$APP_ID" "$CAL_ID"; do
  has "$WORK/app.contents" "-rw-r--r-- root/root /usr/share/applications/$id.desktop"
  for size in 16 22 24 32 48 64 128 256 512; do
    has "$WORK/app.contents" "-rw-r--r-- root/root /usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
  done
  has "$WORK/app.contents" "-rw-r--r-- root/root /usr/share/icons/hicolor/scalable/apps/$id.svg"
done
for file in doc/vaelo/copyright doc/vaelo/changelog.Debian.gz man/man1/vaelo.1.gz man/man1/vaelo-calendar.1.gz; do
  has "$WORK/app.contents" "-rw-r--r-- root/root /usr/share/$file"
done
has "$WORK/server.contents" "-rwxr-xr-x root/root /usr/bin/vaelo-server"
has "$WORK/server.contents" "-rw-r--r-- root/root /lib/systemd/system/vaelo-server.service"
for file in doc/vaelo-server/copyright doc/vaelo-server/changelog.Debian.gz doc/vaelo-server/README.Debian man/man1/vaelo-server.1.gz; do
  has "$WORK/server.contents" "-rw-r--r-- root/root /usr/share/$file"
done
# Nothing else: every file is listed above, every folder is 0755 root's, nothing of the other package.
for list in app server; do
  awk '$1 !~ /^d/' "$WORK/$list.contents" | grep -v -E -e '^(-rwxr-xr-x|-rw-r--r--) root/root ' && fail "$list: a file with an unexpected mode or owner"
  awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root")' "$WORK/$list.contents" | grep . && fail "$list: a folder with an unexpected mode or owner"
done
expect "files in vaelo" "$(grep -vc '^d' "$WORK/app.contents")" "$((2 + 2 * 11 + 4))"
expect "files in vaelo-server" "$(grep -vc '^d' "$WORK/server.contents")" "6"
# The data folder is made by postinst, never shipped.
grep -q '/var/' "$WORK/server.contents" && fail "vaelo-server ships files under /var"

section "lintian"
lintian --tag-display-limit 0 --display-level ">=warning" "$APP_DEB" "$SERVER_DEB" 2>&1 | grep -v "root privileges" >"$WORK/lintian.txt" || true
sed 's/^/   /' "$WORK/lintian.txt"
if grep -q '^E: ' "$WORK/lintian.txt"; then fail "lintian reports errors"; fi

section "extracted: desktop entries and the unit"
X=$WORK/root
dpkg -x "$APP_DEB" "$X"
dpkg -x "$SERVER_DEB" "$X"
for id in "$APP_ID" "$CAL_ID"; do
  desktop-file-validate "$X/usr/share/applications/$id.desktop" || fail "$id.desktop is not a valid desktop entry"
done
grep -qx "Exec=/usr/bin/vaelo" "$X/usr/share/applications/$APP_ID.desktop" || fail "the entry does not start /usr/bin/vaelo"
grep -qx "ExecStart=/usr/bin/vaelo-server serve --listen 127.0.0.1 --port 8787 --data /var/lib/vaelo-server" \
  "$X/lib/systemd/system/vaelo-server.service" || fail "the unit does not run the service on loopback with its data folder"
grep -qx "User=vaelo-server" "$X/lib/systemd/system/vaelo-server.service" || fail "the unit does not run as vaelo-server"
if command -v systemd-analyze >/dev/null; then
  # The program is not installed here: a copy of the unit starts the extracted one instead.
  mkdir -p "$WORK/unit"
  sed "s|^ExecStart=/usr/bin/vaelo-server |ExecStart=$X/usr/bin/vaelo-server |" "$X/lib/systemd/system/vaelo-server.service" \
    >"$WORK/unit/vaelo-server.service"
  systemd-analyze verify --man=no "$WORK/unit/vaelo-server.service" >"$WORK/verify.txt" 2>&1 ||
    fail "systemd-analyze verify: $(cat "$WORK/verify.txt")"
  [ -s "$WORK/verify.txt" ] && fail "systemd-analyze verify complained: $(cat "$WORK/verify.txt")"
else
  echo "   (systemd-analyze is not installed: the unit is not verified)"
fi
"$X/usr/bin/vaelo" --licences | grep -q "essentia.js · AGPL-3.0" || fail "the program lists no licences"
grep -q "GNU AFFERO GENERAL PUBLIC LICENSE" "$X/usr/share/doc/vaelo/copyright" || fail "the AGPL text is not in the copyright file"

section "extracted: the service"
# The window below talks to the service origin built into its pages, so the service takes that port.
SETTINGS="$FOLDER/generated/settings.json"
hold_service_origin
start_display
unset VAELO_E2E_DIST # the packaged program serves the documents built into it
start_pages         # PORT: the window's document server
mkdir -p "$WORK/downloads"
"$X/usr/bin/vaelo-server" serve --port "$SERVICE_PORT" --data "$WORK/service" --downloads "$WORK/downloads" \
  --cors-origin "http://localhost:$PORT" >"$WORK/service.log" 2>&1 &
pids+=($!)
for _ in $(seq 300); do curl -fs -o /dev/null "$SERVICE/legal/terms" && break; sleep 0.1; done
KEY=$("$X/usr/bin/vaelo-server" add-member packaged --data "$WORK/service" | tail -n1 | awk '{print $NF}')
[ -n "$KEY" ] || fail "add-member printed no key: $(tail -3 "$WORK/service.log")"
features=$(curl -fs "$SERVICE/api/features" -H "Authorization: Bearer $KEY") || fail "no /api/features: $(tail -3 "$WORK/service.log")"
node -e 'const f = JSON.parse(process.argv[1]).features; if (!f || typeof f !== "object" || !Object.keys(f).length) process.exit(1)' "$features" ||
  fail "/api/features answered $features"
[ -n "$(ls -A "$WORK/service")" ] || fail "the service wrote nothing into its data folder"
curl -fs -o /dev/null -X POST "$SERVICE/api/auth/onboarding" -H "Authorization: Bearer $KEY" -H 'Content-Type: application/json' \
  -d '{"username":"packaged","displayName":"Packaged","avatarColor":"#46553f","tosAccepted":true}' || fail "could not onboard"
curl -fs -o /dev/null -X PATCH "$SERVICE/api/me" -H "Authorization: Bearer $KEY" -H 'Content-Type: application/json' \
  -d '{"settings":{"workspacePrompted":true}}' || fail "could not settle the member"
# A newer release on offer: a program that updated itself would show its banner.
printf '{"version":"9.9.9","notes":"feature: Never","url":"%s/downloads/none.tar.gz","signature":"x"}' "$SERVICE" >"$WORK/downloads/latest.json"

section "extracted: the program in the real window"
start_driver
FAIL_SCREENSHOT=$FOLDER/package-window-failure.png
PACKAGE_WINDOW_DRIVER="$DRIVER" PACKAGE_WINDOW_VAELO="$X/usr/bin/vaelo" PACKAGE_WINDOW_PORT="$PORT" \
  PACKAGE_WINDOW_KEY="$KEY" PACKAGE_WINDOW_VERSION="$VERSION" \
  node "$SRC/tests/package/package_window.mjs" || fail "the packaged program: $(tail -5 "$WORK/driver.log")"
# A packaged program leaves its desktop entry and icons to the package.
[ -e "$XDG_DATA_HOME/applications/$APP_ID.desktop" ] && fail "the packaged program wrote a desktop entry of its own"
echo ok
