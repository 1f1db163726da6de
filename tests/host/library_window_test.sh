#!/usr/bin/env bash
# The library in the real window over WebDriver (`vaelo --automation` under Xvfb): a vaelo's
# sheet and set playlist from its menus land in the download folder with the exact bytes the
# page produced; the row menu's delete asks through a confirm that WebDriver dismisses (the
# track stays) and accepts (it goes); "Save as smart vaelo" takes its name from a prompt;
# "Download cover" saves the service's picture and leaves the window on the program. The
# window talks to the service origin compiled into it, so this test holds that port (under
# a lock) for its run.
set -euo pipefail
BUILD=${VAELO_BUILD_DIR:-$(cd "$(dirname "$0")/../.." && pwd)/build}
SRC=${VAELO_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
SETTINGS=${VAELO_SETTINGS:-$BUILD/generated/settings.json}
WORK=$(mktemp -d /tmp/vaelo-library-window.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
free_port() { node -e "const s=require('net').createServer();s.listen(0,'127.0.0.1',()=>{console.log(s.address().port);s.close()})"; }

SERVICE=$(node -e "console.log(require(process.argv[1]).serviceOrigin)" "$SETTINGS")
SERVICE_PORT=$(node -e "console.log(new URL(process.argv[1]).port || 80)" "$SERVICE")
exec 9>/tmp/vaelo-service-origin.lock
flock -w 300 9 || fail "the service origin's port stayed taken"

exec 3<>"$WORK/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$WORK/display")"
export WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1
export XDG_CONFIG_HOME=$WORK/config XDG_DATA_HOME=$WORK/data XDG_CACHE_HOME=$WORK/cache
DOWNLOADS=$WORK/saved/Downloads
mkdir -p "$XDG_CONFIG_HOME"
echo "XDG_DOWNLOAD_DIR=\"$DOWNLOADS\"" >"$XDG_CONFIG_HOME/user-dirs.dirs"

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
# The demo member's library; the member works as a DJ so the set's menu shows too.
"$BUILD/server/vaelo-server" demo --data "$WORK/service" >"$WORK/demo.log" 2>&1 || fail "demo: $(cat "$WORK/demo.log")"
KEY=$(sed -n 's/^Connection key: //p' "$WORK/demo.log")
[ -n "$KEY" ] || fail "demo printed no key: $(cat "$WORK/demo.log")"
"$BUILD/server/vaelo-server" serve --port "$SERVICE_PORT" --data "$WORK/service" --cors-origin "http://localhost:$PORT" \
  --cors-origin "$PAGES" >"$WORK/service.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do curl -fs -o /dev/null "$SERVICE/legal/terms" && break; sleep 0.1; done
curl -fs -o /dev/null -X PATCH "$SERVICE/api/me" -H "Authorization: Bearer $KEY" -H 'Content-Type: application/json' \
  -d '{"settings":{"workflow":"dj","workspacePrompted":true}}' || fail "could not make the demo member a DJ"

WebKitWebDriver --port="$DRIVER_PORT" >"$WORK/driver.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do curl -fs "http://127.0.0.1:$DRIVER_PORT/status" >/dev/null && break; sleep 0.1; done

export LIBRARY_WINDOW_DRIVER="http://127.0.0.1:$DRIVER_PORT" LIBRARY_WINDOW_VAELO="$BUILD/host/vaelo"
export LIBRARY_WINDOW_PORT="$PORT" LIBRARY_WINDOW_SERVICE="$SERVICE" LIBRARY_WINDOW_KEY="$KEY"
export LIBRARY_WINDOW_PAGES="$PAGES" LIBRARY_WINDOW_DOWNLOADS="$DOWNLOADS"
node "$SRC/tests/host/library_window.mjs" || fail "$(tail -5 "$WORK/driver.log")"
echo ok
