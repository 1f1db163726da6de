# Sourced by the real-window scripts: a private X display, the WebDriver server, one
# session on `vaelo --automation`, and the service on the port compiled into the pages.
# Everything started here is stopped on exit and the work folder removed.
#   window_harness_init NAME      work folder, cleanup, BUILD/SRC/SETTINGS
#   start_display [--wm]          Xvfb (and openbox for window-manager behaviour)
#   use_download_folder DIR       where the window saves downloads
#   hold_service_origin           SERVICE and SERVICE_PORT of the built pages, under a lock
#   start_service PORT [ARGS…]    vaelo-server on PORT with WORK/service as its data
#   start_pages                   PORT (the window's document server) and PAGES (its origin)
#   start_driver                  DRIVER (the WebDriver server's address)
#   open_session SCRIPT_MS        SESSION on the program, waited until its start page shows

BUILD=${VAELO_BUILD_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build}
SRC=${VAELO_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
SETTINGS=${VAELO_SETTINGS:-$BUILD/generated/settings.json}
pids=()
SESSION=""
# A script may set FAIL_SCREENSHOT to keep a picture of the screen when it fails.
FAIL_SCREENSHOT=""

window_harness_init() {
  WORK=$(mktemp -d "/tmp/vaelo-$1.XXXXXX")
  trap window_harness_cleanup EXIT
}

window_harness_cleanup() {
  [ -n "$SESSION" ] && curl -s -X DELETE "$SESSION" >/dev/null 2>&1 || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}

fail() {
  echo "FAIL: $*" >&2
  if [ -n "$FAIL_SCREENSHOT" ] && [ -n "${DISPLAY:-}" ] && import -window root "$FAIL_SCREENSHOT" 2>/dev/null; then
    echo "screenshot: $FAIL_SCREENSHOT" >&2
  fi
  exit 1
}

free_port() { node -e "const s=require('net').createServer();s.listen(0,'127.0.0.1',()=>{console.log(s.address().port);s.close()})"; }

# The `value` of a WebDriver answer on stdin, strings bare and anything else as JSON.
json() { node -e "let s='';process.stdin.on('data',d=>s+=d).on('end',()=>{const v=JSON.parse(s).value; console.log(typeof v==='string'?v:JSON.stringify(v))})"; }

expect() { [ "$2" = "$3" ] || fail "$1: got \"$2\", expected \"$3\""; }

start_display() {
  exec 3<>"$WORK/display"
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$WORK/display")"
  if [ "${1:-}" = "--wm" ]; then
    openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
    pids+=($!)
  fi
  export WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1
  export XDG_CONFIG_HOME=$WORK/config XDG_DATA_HOME=$WORK/data XDG_CACHE_HOME=$WORK/cache
  mkdir -p "$XDG_CONFIG_HOME"
}

use_download_folder() {
  echo "XDG_DOWNLOAD_DIR=\"$1\"" >"$XDG_CONFIG_HOME/user-dirs.dirs"
}

# The pages call the service at the origin built into them, so a test that needs the
# service there takes that port for its whole run; others wait for it.
hold_service_origin() {
  SERVICE=$(node -e "console.log(require(process.argv[1]).serviceOrigin)" "$SETTINGS")
  SERVICE_PORT=$(node -e "console.log(new URL(process.argv[1]).port || 80)" "$SERVICE")
  exec 9>/tmp/vaelo-service-origin.lock
  flock -w 300 9 || fail "the service origin's port stayed taken"
}

start_service() {
  local port=$1; shift
  "$BUILD/server/vaelo-server" serve --port "$port" --data "$WORK/service" "$@" >"$WORK/service.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 300); do curl -fs -o /dev/null "http://127.0.0.1:$port/legal/terms" && return 0; sleep 0.1; done
  fail "the service did not start: $(tail -5 "$WORK/service.log")"
}

# Quick runs against a fresh `vite build` (VAELO_E2E_DIST): the window loads that folder's
# pages from a server of their own instead of the documents compiled into the program.
start_pages() {
  PORT=$(free_port)
  PAGES="http://localhost:$PORT"
  if [ -n "${VAELO_E2E_DIST:-}" ]; then
    local dist_port
    dist_port=$(free_port)
    (cd "$SRC/$VAELO_E2E_DIST" && exec python3 -m http.server "$dist_port" --bind 127.0.0.1) >"$WORK/dist.log" 2>&1 &
    pids+=($!)
    PAGES="http://localhost:$dist_port"
  fi
}

start_driver() {
  local port
  port=$(free_port)
  WebKitWebDriver --port="$port" >"$WORK/driver.log" 2>&1 &
  pids+=($!)
  DRIVER="http://127.0.0.1:$port"
  for _ in $(seq 50); do curl -fs "$DRIVER/status" >/dev/null && return 0; sleep 0.1; done
  fail "WebDriver did not start: $(tail -5 "$WORK/driver.log")"
}

open_session() {
  local caps sid
  caps='{"capabilities":{"alwaysMatch":{"timeouts":{"pageLoad":20000,"script":'$1'},"webkitgtk:browserOptions":{"binary":"'$BUILD/host/vaelo'","args":["--automation","--port","'$PORT'"]}}}}'
  sid=$(curl -s -X POST "$DRIVER/session" -H 'Content-Type: application/json' -d "$caps" |
    node -e "let s='';process.stdin.on('data',d=>s+=d).on('end',()=>console.log(JSON.parse(s).value.sessionId||''))")
  [ -n "$sid" ] || fail "no WebDriver session: $(tail -5 "$WORK/driver.log")"
  SESSION="$DRIVER/session/$sid"
  for _ in $(seq 200); do [ "$(curl -s "$SESSION/url" | json)" = "http://localhost:$PORT/" ] && return 0; sleep 0.1; done
  fail "the start page did not show: $(curl -s "$SESSION/url")"
}

# Runs an asynchronous script in the page (it calls arguments[0] with its result); prints it.
run_async() {
  local body
  body=$(node -e 'console.log(JSON.stringify({script: process.argv[1], args: []}))' "$1")
  curl -s -X POST "$SESSION/execute/async" -H 'Content-Type: application/json' -d "$body" | json
}
