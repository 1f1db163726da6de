#!/usr/bin/env bash
# Offline in the real window over WebDriver (`vaelo --automation` under Xvfb), offline by
# stopping the service: the window's first load, repeated (half of them with no saved
# snapshot), reaches the library every time; stored copies play offline many times in a row
# (WebKitGTK now and then refuses a copy's object address); an edit saved offline closes its
# dialog, marks the row and reaches the service once it answers again; the sync bar has its
# own row above the header. Holds the service origin's port (under a lock) for its run.
set -euo pipefail
source "$(dirname "$0")/window_harness.sh"
window_harness_init offline-window
hold_service_origin
if curl -s -o /dev/null "http://127.0.0.1:$SERVICE_PORT/"; then
  echo "SKIP: the service port $SERVICE_PORT is taken (is \`make run\` running?)"
  exit 77
fi
start_display
start_pages
SERVER=$BUILD/server/vaelo-server
start_service "$SERVICE_PORT" --cors-origin "http://localhost:$PORT" --cors-origin "$PAGES"
SERVICE_PID=${pids[-1]}
KEY=$("$SERVER" add-member ola --data "$WORK/service" | tail -n1 | awk '{print $NF}')
api() { curl -fs -H "Authorization: Bearer $KEY" "$@"; }
api -H 'Content-Type: application/json' -X POST "$SERVICE/api/auth/onboarding" \
  -d '{"username":"ola","displayName":"Ola","avatarColor":"#46553f","tosAccepted":true}' >/dev/null
api -H 'Content-Type: application/json' -X PATCH "$SERVICE/api/me" -d '{"settings":{"workspacePrompted":true}}' >/dev/null
for name in Ember Tide; do
  sox -n -r 22050 -c 2 "$WORK/$name.wav" synth 4 sine 330 vol 0.1
  id=$(api -F "file=@$WORK/$name.wav;type=audio/wav" "$SERVICE/api/tracks/upload" | node -e "let s='';process.stdin.on('data',d=>s+=d).on('end',()=>console.log(JSON.parse(s).track.id))")
  api -H 'Content-Type: application/json' -X PATCH "$SERVICE/api/tracks/$id" -d "{\"title\":\"$name\"}" >/dev/null
done

export VAELO_AUDIO_SINK=fakesink
start_driver
export OFFLINE_WINDOW_DRIVER="$DRIVER" OFFLINE_WINDOW_VAELO="$BUILD/host/vaelo" OFFLINE_WINDOW_PORT="$PORT"
export OFFLINE_WINDOW_SERVICE="$SERVICE" OFFLINE_WINDOW_KEY="$KEY" OFFLINE_WINDOW_SERVICE_PID="$SERVICE_PID"
export OFFLINE_WINDOW_SERVER="$SERVER" OFFLINE_WINDOW_DATA="$WORK/service" OFFLINE_WINDOW_PAGES="$PAGES"
export OFFLINE_WINDOW_SHOTS="${OFFLINE_WINDOW_SHOTS:-$WORK}"
node "$SRC/tests/host/offline_window.mjs" || fail "$(tail -5 "$WORK/driver.log")"
echo ok
