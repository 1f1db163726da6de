#!/usr/bin/env bash
# Opens the real window under Xvfb with openbox: the page paints through the document
# server and reports back over the command channel; size, minimum size, full screen and
# maximize survive a restart through ".window-state.json"; the calendar build opens its
# own page; a screenshot of the window is not blank.
set -euo pipefail
source "$(dirname "$0")/window_harness.sh"
window_harness_init smoke
VAELO=$BUILD/host/vaelo
CALENDAR=$BUILD/host/vaelo-calendar
OUT=${VAELO_SMOKE_OUT:-$WORK}
mkdir -p "$OUT"
# An X display of our own, at least 1600 x 1000, and a window manager that maximizes.
start_display --wm
sleep 1
PORT=$(free_port)
STATE=$XDG_CONFIG_HOME/com.example.vaelo/.window-state.json

# Starts a program in the background and waits for its window; sets WIN and APP.
start() {
  local title=$1; shift
  "$@" --port "$PORT" >>"$WORK/host.log" 2>&1 &
  APP=$!
  pids+=($APP)
  WIN=""
  for _ in $(seq 150); do
    WIN=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n1 || true)
    [ -n "$WIN" ] && break
    sleep 0.1
  done
  [ -n "$WIN" ] || fail "no window titled \"$title\" appeared"
}
# Inner size "WxH" of the window (xwininfo reports the client window, not the frame).
size() { xwininfo -id "$WIN" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}'; }
# Keys go through XTEST to the focused window (GTK ignores synthetic key events).
press() {
  xdotool windowactivate --sync "$WIN" >/dev/null 2>&1 || true
  xdotool key "$1"
}
quit() {
  press ctrl+q
  for _ in $(seq 100); do kill -0 "$APP" 2>/dev/null || return 0; sleep 0.1; done
  fail "Ctrl+Q did not end the program"
}
field() { node -e "const s=require('$STATE').main; console.log(s['$1'])"; }
settle() { sleep "${1:-1.5}"; }

echo "-- the page paints and reports over the command channel"
line=$(timeout 60 "$VAELO" --port "$PORT" --report-first-paint 2>>"$WORK/host.log" | grep -m1 first-paint-ms || true)
[ -n "$line" ] || fail "the page never reported its first paint"
echo "   $line"

echo "-- first start: 1320 x 860, not smaller than 940 x 620"
rm -rf "$XDG_CONFIG_HOME"
start vaelo "$VAELO"
settle 3
[ "$(size)" = "1320x860" ] || fail "first window is $(size), not 1320x860"
# The page area (below the menu bar) must show more than one colour: the interface drew.
colours=0
for _ in $(seq 60); do
  import -window root "$OUT/screenshot.png"
  eval "$(xdotool getwindowgeometry --shell "$WIN")"
  colours=$(/usr/bin/convert "$OUT/screenshot.png" -crop "1200x700+$((X + 60))+$((Y + 80))" +repage -format '%k' info:)
  [ "$colours" -gt 8 ] && break
  sleep 0.5
done
[ "$colours" -gt 8 ] || fail "the page area of the screenshot is blank ($colours colours)"
echo "   screenshot, page area with $colours colours: $OUT/screenshot.png"
xdotool windowsize --sync "$WIN" 500 400 || true
settle
w=$(size | cut -dx -f1); h=$(size | cut -dx -f2)
[ "$w" -ge 940 ] && [ "$h" -ge 620 ] || fail "the window shrank to ${w}x${h}"
xdotool windowsize --sync "$WIN" 1100 700 || true
settle
quit
[ -f "$STATE" ] || fail "no .window-state.json written"
[ "$(field width)x$(field height)" = "1100x700" ] || fail "remembered size $(field width)x$(field height)"
node -e "const k=Object.keys(require('$STATE').main).join(); if (k!=='width,height,x,y,prev_x,prev_y,maximized,visible,decorated,fullscreen') process.exit(1)" \
  || fail "fields out of order"

echo "-- the size comes back; full screen (F11) is remembered and left to the size from before"
start vaelo "$VAELO"
settle
[ "$(size)" = "1100x700" ] || fail "restored window is $(size), not 1100x700"
press F11
settle
[ "$(size)" = "1600x1000" ] || fail "full screen window is $(size)"
quit
[ "$(field fullscreen)" = "true" ] || fail "full screen not remembered"
[ "$(field width)x$(field height)" = "1100x700" ] || fail "full screen replaced the remembered size"
start vaelo "$VAELO"
settle 2
[ "$(size)" = "1600x1000" ] || fail "full screen not restored: $(size)"
press F11
settle
[ "$(size)" = "1100x700" ] || fail "leaving full screen gave $(size), not 1100x700"

echo "-- maximized is remembered and restored, and leaves the size from before"
# Ask the window manager to maximize, as a title-bar double click would.
wmctrl -i -r "$WIN" -b add,maximized_vert,maximized_horz
settle
[ "$(size | cut -dx -f1)" -gt 1500 ] || fail "the window manager did not maximize: $(size)"
quit
[ "$(field maximized)" = "true" ] || fail "maximized not remembered"
[ "$(field width)x$(field height)" = "1100x700" ] || fail "maximizing replaced the remembered size"
start vaelo "$VAELO"
settle 2
[ "$(size | cut -dx -f1)" -gt 1500 ] || fail "maximized not restored: $(size)"
wmctrl -i -r "$WIN" -b remove,maximized_vert,maximized_horz
settle
[ "$(size)" = "1100x700" ] || fail "leaving maximized gave $(size), not 1100x700"
quit

echo "-- a position on a monitor that is gone is not applied"
node -e "const fs=require('fs'); const s=JSON.parse(fs.readFileSync('$STATE')); Object.assign(s.main,{x:5000,y:4000,maximized:false,fullscreen:false,visible:false}); fs.writeFileSync('$STATE', JSON.stringify(s))"
start vaelo "$VAELO"
settle
eval "$(xdotool getwindowgeometry --shell "$WIN")"
[ "$X" -lt 1600 ] && [ "$Y" -lt 1000 ] || fail "window placed off screen at $X,$Y"
quit

echo "-- the calendar build opens the calendar page in its own window"
start "vaelo calendar" "$CALENDAR"
settle 2
[ "$(size)" = "1320x860" ] || fail "calendar window is $(size)"
quit
[ -f "$XDG_CONFIG_HOME/com.example.vaelo.calendar/.window-state.json" ] || fail "calendar state not kept apart"
[ -d "$XDG_DATA_HOME/com.example.vaelo.calendar" ] || fail "calendar web data not kept apart"
echo "ok"
