#!/usr/bin/env bash
# Drives the real window over WebDriver (`vaelo --automation` with WebKitWebDriver): the
# page bridge answers the program's pages, rejects with the channel's error texts, and
# refuses a page of another origin; a file address never replaces the page.
set -euo pipefail
BUILD=${VAELO_BUILD_DIR:-$(cd "$(dirname "$0")/../.." && pwd)/build}
WORK=$(mktemp -d /tmp/vaelo-automation.XXXXXX)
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

exec 3<>"$WORK/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$WORK/display")"
export WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1
export XDG_CONFIG_HOME=$WORK/config XDG_DATA_HOME=$WORK/data XDG_CACHE_HOME=$WORK/cache

DRIVER_PORT=$(free_port)
PORT=$(free_port)
WebKitWebDriver --port="$DRIVER_PORT" >"$WORK/driver.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do curl -fs "http://127.0.0.1:$DRIVER_PORT/status" >/dev/null && break; sleep 0.1; done

json() { node -e "let s='';process.stdin.on('data',d=>s+=d).on('end',()=>{const v=JSON.parse(s).value; console.log(typeof v==='string'?v:JSON.stringify(v))})"; }
caps='{"capabilities":{"alwaysMatch":{"timeouts":{"pageLoad":10000,"script":20000},"webkitgtk:browserOptions":{"binary":"'$BUILD/host/vaelo'","args":["--automation","--port","'$PORT'"]}}}}'
sid=$(curl -s -X POST "http://127.0.0.1:$DRIVER_PORT/session" -H 'Content-Type: application/json' -d "$caps" |
  node -e "let s='';process.stdin.on('data',d=>s+=d).on('end',()=>console.log(JSON.parse(s).value.sessionId||''))")
[ -n "$sid" ] || fail "no WebDriver session: $(tail -5 "$WORK/driver.log")"
SESSION="http://127.0.0.1:$DRIVER_PORT/session/$sid"

# Runs an asynchronous script in the page; its result is printed.
run() {
  local body
  body=$(node -e 'console.log(JSON.stringify({script: process.argv[1], args: []}))' "$1")
  curl -s -X POST "$SESSION/execute/async" -H 'Content-Type: application/json' -d "$body" | json
}
call() { run "const done = arguments[0]; window.vaeloHost.invoke($1).then((v) => done('answer ' + JSON.stringify(v)), (e) => done('rejected ' + e))"; }
expect() { [ "$2" = "$3" ] || fail "$1: got \"$2\", expected \"$3\""; }

for _ in $(seq 100); do [ "$(curl -s "$SESSION/url" | json)" = "http://localhost:$PORT/" ] && break; sleep 0.1; done
expect "title" "$(curl -s "$SESSION/title" | json)" "vaelo"
expect "version" "$(call "'host.version'")" 'answer "0.8.0"'
expect "unknown command" "$(call "'host.nothing'")" 'rejected command `host.nothing` not found'
expect "argument type" "$(call "'host.open_url', { url: 7 }")" \
  'rejected invalid argument `url` for command `host.open_url`: expected string'
expect "scheme" "$(call "'host.open_url', { url: 'file:///etc/passwd' }")" \
  'rejected not allowed to open the address file:///etc/passwd'

# Posting past the bridge (no token) counts as a foreign page.
raw="const done = arguments[0]; window.webkit.messageHandlers.vaeloHost.postMessage(JSON.stringify({ name: 'host.version', args: {} })).then((v) => done('answer ' + v), (e) => done('rejected ' + (e.message || e)))"
expect "call without the bridge" "$(run "$raw")" 'rejected command `host.version` not allowed from this page'

curl -s -X POST "$SESSION/url" -H 'Content-Type: application/json' -d '{"url":"data:text/html,<p>elsewhere</p>"}' >/dev/null
expect "foreign page has no bridge" "$(run "arguments[0](typeof window.vaeloHost)")" "undefined"
expect "foreign page is refused" "$(run "$raw")" 'rejected command `host.version` not allowed from this page'

curl -s -X POST "$SESSION/url" -H 'Content-Type: application/json' -d '{"url":"file:///etc/hostname"}' >/dev/null || true
expect "file address ignored" "$(curl -s "$SESSION/url" | json)" "data:text/html,<p>elsewhere</p>"
echo ok
