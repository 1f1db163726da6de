#!/usr/bin/env bash
# Uploads through the real window over WebDriver: WAV, FLAC, MP3 and M4A files dropped
# on the window decode in WebKitGTK (GStreamer) for their waveforms and durations, reach the
# local service through presigned storage, and are analysed by the worker with its embedded
# WebAssembly engine. The window talks to the service origin compiled into it, so this test
# holds that port (under a lock) for its run.
set -euo pipefail
BUILD=${VAELO_BUILD_DIR:-$(cd "$(dirname "$0")/../.." && pwd)/build}
SRC=${VAELO_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
SETTINGS=${VAELO_SETTINGS:-$BUILD/generated/settings.json}
WORK=$(mktemp -d /tmp/vaelo-ingest-window.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
free_port() { node -e "const s=require('net').createServer();s.listen(0,'127.0.0.1',()=>{console.log(s.address().port);s.close()})"; }

ORIGIN=$(node -e "console.log(require(process.argv[1]).serviceOrigin)" "$SETTINGS")
SERVICE_PORT=$(node -e "console.log(new URL(process.argv[1]).port || 80)" "$ORIGIN")
exec 9>/tmp/vaelo-service-origin.lock
flock -w 300 9 || fail "the service origin's port stayed taken"

exec 3<>"$WORK/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$WORK/display")"
export WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1
export XDG_CONFIG_HOME=$WORK/config XDG_DATA_HOME=$WORK/data XDG_CACHE_HOME=$WORK/cache

PORT=$(free_port)
DRIVER_PORT=$(free_port)
# Quick runs against a fresh `vite build`: the window loads that folder's pages from a
# server of their own instead of the documents compiled into the program.
PAGES="http://localhost:$PORT"
if [ -n "${VAELO_E2E_DIST:-}" ]; then
  DIST_PORT=$(free_port)
  (cd "$SRC/$VAELO_E2E_DIST" && exec python3 -m http.server "$DIST_PORT" --bind 127.0.0.1) >"$WORK/dist.log" 2>&1 &
  pids+=($!)
  PAGES="http://localhost:$DIST_PORT"
fi
"$BUILD/server/vaelo-server" serve --port "$SERVICE_PORT" --data "$WORK/service" --cors-origin "http://localhost:$PORT" \
  --cors-origin "$PAGES" >"$WORK/service.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do curl -fs -o /dev/null "$ORIGIN/api/features" && break; sleep 0.1; done
KEY=$("$BUILD/server/vaelo-server" add-member ines --data "$WORK/service" | tail -n1 | awk '{print $NF}')
curl -fs -o /dev/null -X POST "$ORIGIN/api/auth/onboarding" -H "Authorization: Bearer $KEY" -H 'Content-Type: application/json' \
  -d '{"username":"ines","displayName":"Ines","avatarColor":"#46553f","tosAccepted":true}' || fail "could not set up the member"
# Past the welcome wizard, as a member who has used the app before.
curl -fs -o /dev/null -X PATCH "$ORIGIN/api/me" -H "Authorization: Bearer $KEY" -H 'Content-Type: application/json' \
  -d '{"settings":{"workspacePrompted":true}}' || fail "could not set up the member"
WebKitWebDriver --port="$DRIVER_PORT" >"$WORK/driver.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do curl -fs "http://127.0.0.1:$DRIVER_PORT/status" >/dev/null && break; sleep 0.1; done

export INGEST_WINDOW_DRIVER="http://127.0.0.1:$DRIVER_PORT" INGEST_WINDOW_VAELO="$BUILD/host/vaelo"
export INGEST_WINDOW_PORT="$PORT" INGEST_WINDOW_PAGES="$PAGES" INGEST_WINDOW_SERVICE="$ORIGIN" INGEST_WINDOW_KEY="$KEY" INGEST_WINDOW_WORK="$WORK"
node "$SRC/tests/host/ingest_window.mjs" || fail "$(tail -5 "$WORK/driver.log")"
echo ok
