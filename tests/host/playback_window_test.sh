#!/usr/bin/env bash
# The player in the real window over WebDriver, against the local service on the build's
# own service port: the first click on a track plays (the window allows sound without an
# earlier gesture), the waveform seeks, and the player moves on through the list by itself
# (each start after an ended track is a play without a gesture). Skipped (77) while
# another program holds the service port.
set -euo pipefail
source "$(dirname "$0")/window_harness.sh"
window_harness_init playback
hold_service_origin
if curl -s -o /dev/null "http://127.0.0.1:$SERVICE_PORT/"; then
  echo "SKIP: the service port $SERVICE_PORT is taken (is \`make run\` running?)"
  exit 77
fi
PORT=$(free_port)
SERVER=$BUILD/server/vaelo-server
start_service "$SERVICE_PORT" --cors-origin "http://localhost:$PORT"

KEY=$("$SERVER" add-member walt --data "$WORK/service" | tail -n1 | awk '{print $NF}')
api() { curl -fs -H "Authorization: Bearer $KEY" "$@"; }
api -H 'Content-Type: application/json' -X POST "http://127.0.0.1:$SERVICE_PORT/api/auth/onboarding" \
  -d '{"username":"walt","displayName":"Walt","avatarColor":"#46553f","tosAccepted":true}' >/dev/null
# Three-second tones; the library lists the newest first: One, Two, Three.
upload() {
  sox -n -r 8000 -c 1 "$WORK/$1.wav" synth 3 sine 330 vol 0.1
  local id
  id=$(api -F "file=@$WORK/$1.wav;type=audio/wav" "http://127.0.0.1:$SERVICE_PORT/api/tracks/upload" | node -e "let s='';process.stdin.on('data',d=>s+=d).on('end',()=>console.log(JSON.parse(s).track.id))")
  api -H 'Content-Type: application/json' -X PATCH "http://127.0.0.1:$SERVICE_PORT/api/tracks/$id" -d "{\"title\":\"$1\"}" >/dev/null
}
for t in Three Two One; do upload "$t"; done

export VAELO_AUDIO_SINK=fakesink
start_display
start_driver
open_session 60000

run() { run_async "$1"; }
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

run "localStorage.setItem('vaelo-desktop-key', '$KEY'); location.hash = '#/library'; location.reload(); arguments[0]('')" >/dev/null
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
