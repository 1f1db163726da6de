#!/usr/bin/env bash
# The player in the real window over WebDriver, against the local service on the build's
# own service port: the first click on a track plays (the window allows sound without an
# earlier gesture), the waveform seeks, and the player moves on through the list by itself
# (each start after an ended track is a play without a gesture); the system's media controls
# (MPRIS, through playerctl) reach the player; the host's native player plays an Atmos master
# from the service to its end and a page reload stops it. Skipped (77) while another program
# holds the service port.
set -euo pipefail
# The media session is published on the session bus: give the run a private one.
if [ -z "${VAELO_OWN_BUS:-}" ]; then
  VAELO_OWN_BUS=1 exec dbus-run-session --config-file="$(dirname "$0")/session-bus.conf" -- bash "$0" "$@"
fi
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
# Past the welcome wizard, as a member who has used the app before.
api -H 'Content-Type: application/json' -X PATCH "http://127.0.0.1:$SERVICE_PORT/api/me" -d '{"settings":{"workspacePrompted":true}}' >/dev/null
# Tones, three seconds long but One (long enough for a pause and a seek while WebDriver
# clicks slowly on a desktop bus); the library lists the newest first: Four, One, Two, Three.
# Four has an Atmos master.
upload() {
  sox -n -r 8000 -c 1 "$WORK/$1.wav" synth "${2:-3}" sine 330 vol 0.1
  local id
  id=$(api -F "file=@$WORK/$1.wav;type=audio/wav" "http://127.0.0.1:$SERVICE_PORT/api/tracks/upload" | node -e "let s='';process.stdin.on('data',d=>s+=d).on('end',()=>console.log(JSON.parse(s).track.id))")
  api -H 'Content-Type: application/json' -X PATCH "http://127.0.0.1:$SERVICE_PORT/api/tracks/$id" -d "{\"title\":\"$1\"}" >/dev/null
  LAST_ID=$id
}
upload Three
upload Two
upload One 20
sox -n -r 8000 -c 1 "$WORK/master.wav" synth 12 sine 220 vol 0.1
upload Four 20
FOUR=$LAST_ID
api -F "file=@$WORK/master.wav;type=audio/wav" -F kind=atmos "http://127.0.0.1:$SERVICE_PORT/api/tracks/$FOUR/alternates" >/dev/null ||
  fail "could not add the Atmos master"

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
    node -e "let s='';process.stdin.on('data',d=>s+=d).on('end',()=>{const v=JSON.parse(s).value;console.log(v&&!v.error&&Object.values(v)[0]||'')})")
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

run "localStorage.setItem('vaelo-desktop-key', '$KEY'); localStorage.setItem('vaelo-whatsnew', '0.8.0'); location.hash = '#/library'; location.reload(); arguments[0]('')" >/dev/null
until_true "library" "document.evaluate(\"$(row One)\", document, null, 9, null).singleNodeValue"

# The first click plays at once: the window allows sound without an earlier gesture.
double_click "$(row One)"
until_true "first click plays" "$AUDIO && !$AUDIO.paused && $AUDIO.currentTime > 0.2"
click "$(button Pause)"
until_true "paused" "$AUDIO.paused"
click "//*[@data-testid='player-bar']//*[@role='slider' and @aria-label='Seek']"
until_true "seek to the middle" "Math.abs($AUDIO.currentTime - 10) < 0.5"
click "$(button Play)"
until_true "moves on to Two" "$TITLE === 'Two'"
until_true "moves on to Three and plays it" "$TITLE === 'Three' && !$AUDIO.paused && $AUDIO.currentTime > 0.2"

until_true "ends on the last track, paused at 0" "document.querySelector('[data-testid=player-bar] button[aria-label=Play]') && $TITLE === 'Three' && $AUDIO.currentTime === 0"

echo "-- the system's media controls"
# WebKit names the service after the application identifier; playerctl finds it by that.
player=com.example.vaelo
for _ in $(seq 50); do playerctl -l 2>/dev/null | grep -q "^$player\." && break; sleep 0.2; done
playerctl -l 2>/dev/null | grep -q "^$player\." || fail "no media player of the program on the bus"
# WebKit hands the system's commands to the page while one of its media elements is active.
double_click "$(row One)"
until_true "One plays" "$TITLE === 'One' && !$AUDIO.paused"
playerctl -p "$player" pause
until_true "pause from the system" "$AUDIO.paused"
playerctl -p "$player" play
until_true "play from the system" "!$AUDIO.paused && $TITLE === 'One'"
playerctl -p "$player" next
until_true "next from the system" "$TITLE === 'Two'"

HOST="window.vaeloHost.invoke"
native() { run "$HOST('$1').then((v) => arguments[0](String(v)), (e) => arguments[0]('error ' + e))"; }
# Whether the native player's position passes $1 seconds within $2 tenths of a second.
native_passes() {
  local p
  for _ in $(seq "$2"); do
    p=$(native atmos_position)
    [[ $p =~ ^[0-9.]+$ ]] && awk "BEGIN{exit !($p > $1)}" && return 0
    sleep 0.1
  done
  return 1
}

echo "-- Dolby Atmos turned on while a track plays: the native player takes over, plays and ends once"
double_click "$(row Four)"
until_true "Four plays in the page" "$TITLE === 'Four' && !$AUDIO.paused && $AUDIO.currentTime > 0.3"
click "$(button 'Dolby Atmos')"
until_true "the page's element lets go" "!$AUDIO.getAttribute('src')"
native_passes 1 150 || fail "the native player did not move (atmos_position: $(native atmos_position), atmos_duration: $(native atmos_duration), title: $(run "arguments[0]($TITLE)"))"
expect "still on Four" "$(run "arguments[0]($TITLE)")" "Four"
# The bar measures Four (20 s), the master is 12 s: three steps of 5 s from the keyboard
# send the master past its end. Its end moves the player on to One (in the page: One has no
# master) exactly once, and One plays rather than being skipped by a second end.
slider=$(curl -s -X POST "$SESSION/element" -H 'Content-Type: application/json' \
  -d '{"using":"xpath","value":"//*[@data-testid=\"player-bar\"]//*[@role=\"slider\" and @aria-label=\"Seek\"]"}' |
  node -e "let s='';process.stdin.on('data',d=>s+=d).on('end',()=>console.log(Object.values(JSON.parse(s).value)[0]))")
curl -s -X POST "$SESSION/element/$slider/value" -H 'Content-Type: application/json' -d '{"text":"\ue014\ue014\ue014"}' >/dev/null
until_true "the master's end moves on to One" "$TITLE === 'One'"
until_true "One plays in the page" "$TITLE === 'One' && !$AUDIO.paused && $AUDIO.currentTime > 0.5"
expect "the native player stopped" "$(native atmos_position)" "0"
click "$(button Pause)"
until_true "paused" "$AUDIO.paused"

echo "-- the host's native player plays an Atmos master from the service and ends at its length"
# Driven through the bridge as the page's engine drives it (stop, then load at a position).
MASTER=$(api "http://127.0.0.1:$SERVICE_PORT/api/tracks/$FOUR" |
  node -e "let s='';process.stdin.on('data',d=>s+=d).on('end',()=>{const t=JSON.parse(s).track; const a=(t.alternates||[]).find((x)=>x.kind==='atmos'); console.log(a?a.audioUrl:'')})")
[ -n "$MASTER" ] || fail "Four has no Atmos master"
case $MASTER in /*) MASTER=$SERVICE$MASTER ;; esac
expect "load" "$(run "$HOST('atmos_stop').then(() => $HOST('atmos_load', { url: '$MASTER', position: 4, volume: 0.5, autoplay: true })).then(() => arguments[0]('loaded'), (e) => arguments[0]('error ' + e))")" "loaded"
native_passes 4.5 100 || fail "the native player did not move past its start (atmos_position: $(native atmos_position))"
expect "the master's length" "$(native atmos_duration)" "12"
for _ in $(seq 150); do [ "$(native atmos_position)" = "12" ] && break; sleep 0.1; done
expect "at its end" "$(native atmos_position)" "12"
run "location.reload(); arguments[0]('')" >/dev/null
until_true "the library after a reload" "document.evaluate(\"$(row Four)\", document, null, 9, null).singleNodeValue"
expect "a reload stops the native player" "$(native atmos_position)" "0"
echo ok
