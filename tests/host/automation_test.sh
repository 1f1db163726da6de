#!/usr/bin/env bash
# Drives the real window over WebDriver (`vaelo --automation` with WebKitWebDriver): the
# page bridge answers the program's pages, rejects with the channel's error texts, and
# refuses a page of another origin; a file address never replaces the page.
set -euo pipefail
source "$(dirname "$0")/window_harness.sh"
window_harness_init automation
start_display
start_driver
PORT=$(free_port)
open_session 20000

run() { run_async "$1"; }
call() { run "const done = arguments[0]; window.vaeloHost.invoke($1).then((v) => done('answer ' + JSON.stringify(v)), (e) => done('rejected ' + e))"; }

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
