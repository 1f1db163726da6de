#!/usr/bin/env bash
# Sharing in the real window over WebDriver (`vaelo --automation` under Xvfb): a message's file
# attachment is a new-window link to the service's attachment address, and clicking it hands
# that address to the system browser (a stand-in that notes what it is handed) while the window
# keeps the program; a voice note recorded in a track's Comments tab from the
# host's mock microphone reaches the service as a real audio file (read back by ffprobe) under
# the extension of the type WebKit recorded. The window talks to the service origin compiled
# into it, so this test holds that port (under a lock) for its run.
set -euo pipefail
source "$(dirname "$0")/window_harness.sh"
window_harness_init sharing-window
hold_service_origin
start_display
use_download_folder "$WORK/saved/Downloads"

# The system browser is a script that notes each address it is handed.
OPENED=$WORK/opened.txt
mkdir -p "$XDG_DATA_HOME/applications"
cat >"$WORK/browser.sh" <<SCRIPT
#!/bin/sh
printf '%s\n' "\$1" >>"$OPENED"
SCRIPT
chmod +x "$WORK/browser.sh"
cat >"$XDG_DATA_HOME/applications/noting-browser.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Noting browser
Exec=$WORK/browser.sh %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;
DESKTOP
printf '[Default Applications]\nx-scheme-handler/http=noting-browser.desktop\nx-scheme-handler/https=noting-browser.desktop\n' \
  >"$XDG_CONFIG_HOME/mimeapps.list"

start_pages
start_service "$SERVICE_PORT" --cors-origin "http://localhost:$PORT" --cors-origin "$PAGES"
member() {
  local key
  key=$("$BUILD/server/vaelo-server" add-member "$1" --data "$WORK/service" | tail -n1 | awk '{print $NF}')
  [ -n "$key" ] || fail "add-member $1 printed no key"
  curl -fs -o /dev/null -X POST "$SERVICE/api/auth/onboarding" -H "Authorization: Bearer $key" -H 'Content-Type: application/json' \
    -d "{\"username\":\"$1\",\"displayName\":\"$2\",\"avatarColor\":\"#46553f\",\"tosAccepted\":true}" || fail "could not onboard $1"
  curl -fs -o /dev/null -X PATCH "$SERVICE/api/me" -H "Authorization: Bearer $key" -H 'Content-Type: application/json' \
    -d '{"settings":{"workspacePrompted":true}}' || fail "could not settle $1"
  echo "$key"
}
ALICE=$(member alice Alice)
BOB=$(member bob Bob)

start_driver

export SHARING_WINDOW_DRIVER="$DRIVER" SHARING_WINDOW_VAELO="$BUILD/host/vaelo"
export SHARING_WINDOW_PORT="$PORT" SHARING_WINDOW_SERVICE="$SERVICE" SHARING_WINDOW_PAGES="$PAGES"
export SHARING_WINDOW_ALICE="$ALICE" SHARING_WINDOW_BOB="$BOB" SHARING_WINDOW_OPENED="$OPENED" SHARING_WINDOW_WORK="$WORK"
node "$SRC/tests/host/sharing_window.mjs" || fail "$(tail -5 "$WORK/driver.log")"
echo ok
