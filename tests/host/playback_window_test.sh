#!/usr/bin/env bash
# The player in the real window over WebDriver, against the local service on the build's
# own service port: the first click on a track plays (the window allows sound without an
# earlier gesture), the waveform seeks, and the player moves on through the list by itself
# (each start after an ended track is a play without a gesture). Skipped (77) while
# another program holds the service port.
set -euo pipefail
BUILD=${VAELO_BUILD_DIR:-$(cd "$(dirname "$0")/../.." && pwd)/build}
WORK=$(mktemp -d /tmp/vaelo-playback.XXXXXX)
pids=()
SESSION=""
cleanup() {
  [ -n "$SESSION" ] && curl -s -X DELETE "$SESSION" >/dev/null 2>&1 || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
free_port() { node -e "const s=require('net').createServer();s.listen(0,'127.0.0.1',()=>{console.log(s.address().port);s.close()})"; }
json() { node -e "let s='';process.stdin.on('data',d=>s+=d).on('end',()=>{const v=JSON.parse(s).value; console.log(typeof v==='string'?v:JSON.stringify(v))})"; }

# The page calls the service at the origin built into it.
ORIGIN=$(node -e "console.log(require('$BUILD/generated/settings.json').serviceOrigin)")
SVC_PORT=$(node -e "console.log(new URL('$ORIGIN').port || 80)")
if curl -s -o /dev/null "http://127.0.0.1:$SVC_PORT/"; then
  echo "SKIP: the service port $SVC_PORT is taken (is \`make run\` running?)"
  exit 77
fi

PORT=$(free_port)
SERVER=${VAELO_SERVER:-$BUILD/server/vaelo-server}
"$SERVER" serve --port "$SVC_PORT" --data "$WORK/service" --cors-origin "http://localhost:$PORT" >"$WORK/service.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$SVC_PORT/" && break; sleep 0.1; done

KEY=$("$SERVER" add-member walt --data "$WORK/service" | tail -n1 | awk '{print $NF}')
api() { curl -fs -H "Authorization: Bearer $KEY" "$@"; }
api -H 'Content-Type: application/json' -X POST "http://127.0.0.1:$SVC_PORT/api/auth/onboarding" \
  -d '{"username":"walt","displayName":"Walt","avatarColor":"#46553f","tosAccepted":true}' >/dev/null
# Past the welcome wizard, as a member who has used the app before.
api -H 'Content-Type: application/json' -X PATCH "http://127.0.0.1:$SVC_PORT/api/me" -d '{"settings":{"workspacePrompted":true}}' >/dev/null
# Three-second tones; the library lists the newest first: One, Two, Three.
upload() {
  sox -n -r 8000 -c 1 "$WORK/$1.wav" synth 3 sine 330 vol 0.1
  local id
  id=$(api -F "file=@$WORK/$1.wav;type=audio/wav" "http://127.0.0.1:$SVC_PORT/api/tracks/upload" | node -e "let s='';process.stdin.on('data',d=>s+=d).on('end',()=>console.log(JSON.parse(s).track.id))")
  api -H 'Content-Type: application/json' -X PATCH "http://127.0.0.1:$SVC_PORT/api/tracks/$id" -d "{\"title\":\"$1\"}" >/dev/null
}
for t in Three Two One; do upload "$t"; done

exec 3<>"$WORK/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$WORK/display")"
export WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1 VAELO_AUDIO_SINK=fakesink
export XDG_CONFIG_HOME=$WORK/config XDG_DATA_HOME=$WORK/data XDG_CACHE_HOME=$WORK/cache

DRIVER_PORT=$(free_port)
WebKitWebDriver --port="$DRIVER_PORT" >"$WORK/driver.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do curl -fs "http://127.0.0.1:$DRIVER_PORT/status" >/dev/null && break; sleep 0.1; done
caps='{"capabilities":{"alwaysMatch":{"timeouts":{"pageLoad":20000,"script":60000},"webkitgtk:browserOptions":{"binary":"'$BUILD/host/vaelo'","args":["--automation","--port","'$PORT'"]}}}}'
sid=$(curl -s -X POST "http://127.0.0.1:$DRIVER_PORT/session" -H 'Content-Type: application/json' -d "$caps" |
  node -e "let s='';process.stdin.on('data',d=>s+=d).on('end',()=>console.log(JSON.parse(s).value.sessionId||''))")
[ -n "$sid" ] || fail "no WebDriver session: $(tail -5 "$WORK/driver.log")"
SESSION="http://127.0.0.1:$DRIVER_PORT/session/$sid"

run() {
  local body
  body=$(node -e 'console.log(JSON.stringify({script: process.argv[1], args: []}))' "$1")
  curl -s -X POST "$SESSION/execute/async" -H 'Content-Type: application/json' -d "$body" | json
}
# Waits until a page expression is true (about 40 s), asking the page itself to poll.
until_true() {
  local what=$1 expr=$2 answer
  answer=$(run "const done = arguments[0]; const end = Date.now() + 40000; const check = () => { let ok = false; try { ok = Boolean($expr) } catch {} if (ok) done('true'); else if (Date.now() > end) done('false'); else setTimeout(check, 50) }; check()")
  [ "$answer" = "true" ] && return 0
  fail "$what: still false: $expr (player: $(run "const a = document.querySelector('audio[data-vaelo-player]'); arguments[0](JSON.stringify({ title: document.querySelector('[data-testid=player-title]')?.textContent, time: a?.currentTime, paused: a?.paused, ended: a?.ended, error: a?.error?.code, src: a?.getAttribute('src') }))"))"
}
# A real pointer click on the first element an XPath finds.
click() {
  local body eid
  body=$(node -e 'console.log(JSON.stringify({using: "xpath", value: process.argv[1]}))' "$1")
  eid=$(curl -s -X POST "$SESSION/element" -H 'Content-Type: application/json' -d "$body" |
    node -e "let s='';process.stdin.on('data',d=>s+=d).on('end',()=>{const v=JSON.parse(s).value;console.log(v&&Object.values(v)[0]||'')})")
  [ -n "$eid" ] || fail "nothing found at $1"
  curl -s -X POST "$SESSION/element/$eid/click" -H 'Content-Type: application/json' -d '{}' >/dev/null
}
# A double click on a row, as the page receives it (no user gesture: the window must
# allow sound without one, as media keys and auto-advance need).
double_click() {
  run "const n = document.evaluate(\"$1\", document, null, 9, null).singleNodeValue; n?.dispatchEvent(new MouseEvent('dblclick', { bubbles: true })); arguments[0](n ? 'ok' : 'none')" | grep -q ok ||
    fail "nothing found at $1"
}
AUDIO="document.querySelector('audio[data-vaelo-player]')"
TITLE="document.querySelector('[data-testid=player-title]')?.textContent"
row() { echo "//*[@data-testid='page']//*[normalize-space(text())='$1']"; }
button() { echo "//*[@data-testid='player-bar']//button[@aria-label='$1']"; }

for _ in $(seq 100); do [ "$(curl -s "$SESSION/url" | json)" = "http://localhost:$PORT/" ] && break; sleep 0.1; done
run "localStorage.setItem('vaelo-desktop-key', '$KEY'); localStorage.setItem('vaelo-whatsnew', '0.8.0'); location.hash = '#/library'; location.reload(); arguments[0]('')" >/dev/null
until_true "library" "document.evaluate(\"$(row One)\", document, null, 9, null).singleNodeValue"

# The first click plays at once: the window allows sound without an earlier gesture.
double_click "$(row One)"
until_true "first click plays" "$AUDIO && !$AUDIO.paused && $AUDIO.currentTime > 0.2"
click "$(button Pause)"
until_true "paused" "$AUDIO.paused"
click "//*[@data-testid='player-bar']//*[@role='slider' and @aria-label='Seek']"
until_true "seek to the middle" "Math.abs($AUDIO.currentTime - 1.5) < 0.3"
click "$(button Play)"
until_true "moves on to Two" "$TITLE === 'Two'"
until_true "moves on to Three" "$TITLE === 'Three'"
until_true "and plays it" "!$AUDIO.paused && $AUDIO.currentTime > 0.2"

until_true "ends on the last track, paused at 0" "document.querySelector('[data-testid=player-bar] button[aria-label=Play]') && $TITLE === 'Three' && $AUDIO.currentTime === 0"
echo ok
