#!/usr/bin/env bash
# Uploads through the real window over WebDriver: WAV, AIFF, FLAC, MP3 and M4A files dropped
# on the window decode in WebKitGTK (GStreamer) for their waveforms and durations, reach the
# local service through presigned storage, and are analysed by the worker with its embedded
# WebAssembly engine. The window talks to the service origin compiled into it, so this test
# holds that port (under a lock) for its run.
set -euo pipefail
source "$(dirname "$0")/window_harness.sh"
window_harness_init ingest-window
hold_service_origin
start_display
start_pages
start_service "$SERVICE_PORT" --cors-origin "http://localhost:$PORT" --cors-origin "$PAGES"
KEY=$("$BUILD/server/vaelo-server" add-member ines --data "$WORK/service" | tail -n1 | awk '{print $NF}')
curl -fs -o /dev/null -X POST "$SERVICE/api/auth/onboarding" -H "Authorization: Bearer $KEY" -H 'Content-Type: application/json' \
  -d '{"username":"ines","displayName":"Ines","avatarColor":"#46553f","tosAccepted":true}' || fail "could not set up the member"
# Past the welcome wizard, as a member who has used the app before.
curl -fs -o /dev/null -X PATCH "$SERVICE/api/me" -H "Authorization: Bearer $KEY" -H 'Content-Type: application/json' \
  -d '{"settings":{"workspacePrompted":true}}' || fail "could not set up the member"
start_driver

export INGEST_WINDOW_DRIVER="$DRIVER" INGEST_WINDOW_VAELO="$BUILD/host/vaelo"
export INGEST_WINDOW_PORT="$PORT" INGEST_WINDOW_PAGES="$PAGES" INGEST_WINDOW_SERVICE="$SERVICE" INGEST_WINDOW_KEY="$KEY" INGEST_WINDOW_WORK="$WORK"
node "$SRC/tests/host/ingest_window.mjs" || fail "$(tail -5 "$WORK/driver.log")"
echo ok
