#!/usr/bin/env bash
# The real window under Xvfb with openbox, driven over WebDriver (`vaelo --automation`) and
# real X input (xdotool): Alt+Left/Right, the mouse's back and forward buttons and the View
# menu's "Back" and "Forward" move through the history; the menu bar follows the theme
# cookie; the window and the About box carry the program's icon.
set -euo pipefail
source "$(dirname "$0")/window_harness.sh"
window_harness_init habits
FAIL_SCREENSHOT=/tmp/vaelo-habits-failure.png
start_display --wm
start_driver
PORT=$(free_port)
open_session 20000

run() {
  local body
  body=$(node -e 'console.log(JSON.stringify({script: process.argv[1], args: []}))' "$1")
  curl -s -X POST "$SESSION/execute/sync" -H 'Content-Type: application/json' -d "$body" | json
}
url() { curl -s "$SESSION/url" | json; }
# Waits until the address ends with $2; fails with $1 otherwise.
wait_hash() {
  for _ in $(seq 100); do [[ "$(url)" == *"$2" ]] && return 0; sleep 0.1; done
  fail "$1: the address is $(url), not …$2"
}

WIN=""
for _ in $(seq 100); do
  WIN=$(xdotool search --onlyvisible --name '^vaelo$' 2>/dev/null | head -n1 || true)
  [ -n "$WIN" ] && break
  sleep 0.1
done
[ -n "$WIN" ] || fail "the window did not show"
focus() { xdotool windowactivate --sync "$WIN" >/dev/null 2>&1 || xdotool windowfocus --sync "$WIN"; }
# X, Y, WIDTH, HEIGHT of a window's client area on the screen (xdotool's own geometry
# counts the frame twice under a reparenting window manager).
geometry() {
  eval "$(xwininfo -id "$1" | awk '/Absolute upper-left X/ {print "X=" $4} /Absolute upper-left Y/ {print "Y=" $4}
    /Width:/ {print "WIDTH=" $2} /Height:/ {print "HEIGHT=" $2}')"
}

# --- The window's icon: every size a window manager reads, drawn from the mark.
icons=$(xprop -id "$WIN" _NET_WM_ICON | grep -o "Icon ([0-9]* x [0-9]*)" | tr "\n" " ")
[[ "$icons" == *"Icon (16 x 16)"*"Icon (128 x 128)"* ]] || fail "the window has no icon (${icons:-none})"

# --- History: three routes, then back and forward by every way there is.
run "location.hash = '#/one'" >/dev/null
wait_hash "first route" "#/one"
run "location.hash = '#/two'" >/dev/null
wait_hash "second route" "#/two"
run "location.hash = '#/three'" >/dev/null
wait_hash "third route" "#/three"
focus
xdotool key alt+Left
wait_hash "Alt+Left" "#/two"
xdotool key alt+Left
wait_hash "Alt+Left twice" "#/one"
xdotool key alt+Right
wait_hash "Alt+Right" "#/two"

geometry "$WIN"
xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
xdotool click 8
wait_hash "the mouse's back button" "#/one"
xdotool click 9
wait_hash "the mouse's forward button" "#/two"

# The menus by mouse, as a user picks them (keyboard focus inside a menu popped up by
# synthetic keys is unreliable under Xvfb). Offsets within the window: menu titles on the
# bar's row, items one row (25 px) apart below it.
pick() {  # $1 title's x offset, $2 item's row (1 = first)
  focus
  geometry "$WIN"
  xdotool mousemove --sync $((X + $1)) $((Y + 12)) click 1
  sleep 0.6
  xdotool mousemove --sync $((X + $1 + 20)) $((Y + 12 + 25 * $2)) click 1
}
VIEW=116
pick $VIEW 1
wait_hash "View › Back" "#/one"
pick $VIEW 2
wait_hash "View › Forward" "#/two"

# --- The menu bar's theme follows the cookie: dark without one, light, then dark again.
# Brightness of the menu bar strip, 0 (black) to 1 (white).
menubar() {
  geometry "$WIN"
  import -window root -crop "300x8+$((X + 300))+$((Y + 6))" "$WORK/bar.png"
  convert "$WORK/bar.png" -colorspace Gray -format '%[fx:mean]' info:
}
wait_bar() {  # $1 what, $2 "dark" or "light"
  local b
  for _ in $(seq 50); do
    b=$(menubar)
    if [ "$2" = dark ]; then awk -v b="$b" 'BEGIN { exit !(b < 0.4) }' && return 0; fi
    if [ "$2" = light ]; then awk -v b="$b" 'BEGIN { exit !(b > 0.6) }' && return 0; fi
    sleep 0.2
  done
  fail "$1: the menu bar is not $2 (brightness $b)"
}
wait_bar "no theme cookie" dark
run "document.cookie = 'vaelo-theme=light; path=/; max-age=60'" >/dev/null
wait_bar "theme light" light
run "document.cookie = 'vaelo-theme=dark; path=/; max-age=60'" >/dev/null
wait_bar "theme dark" dark

# --- About: the mark at the top of the dialog (its violet fills a good part of the box).
pick 26 1
ABOUT=""
for _ in $(seq 50); do
  ABOUT=$(xdotool search --onlyvisible --name '^About vaelo$' 2>/dev/null | head -n1 || true)
  [ -n "$ABOUT" ] && break
  sleep 0.1
done
[ -n "$ABOUT" ] || fail "the About box did not open"
sleep 0.5
geometry "$ABOUT"
import -window root -crop "${WIDTH}x$((HEIGHT / 2))+$X+$Y" "$WORK/about.png"
violet=$(convert "$WORK/about.png" -fx '(b > 0.8 && r > 0.35 && r < 0.8 && g > 0.3 && g < 0.75) ? 1 : 0' -format '%[fx:mean]' info:)
awk -v v="$violet" 'BEGIN { exit !(v > 0.03) }' || fail "the About box shows no icon (violet share $violet)"
xdotool key --window "$ABOUT" Escape
echo ok
