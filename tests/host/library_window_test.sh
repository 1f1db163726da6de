#!/usr/bin/env bash
# The library in the real window over WebDriver (`vaelo --automation` under Xvfb): a vaelo's
# sheet and set playlist from its menus land in the download folder with the exact bytes the
# page produced; the row menu's delete asks through a confirm that WebDriver dismisses (the
# track stays) and accepts (it goes); "Save as smart vaelo" takes its name in the program's
# dialog, never a prompt;
# "Download cover" saves the service's picture and leaves the window on the program; on a
# track page the credit sheet (Distribution tab, and again from the download dialog) and the
# audio land with the page's bytes, the sheet's non-ASCII text as RTF escapes; last, the set
# stored for offline is exported with its audio files with the service stopped, and the ZIP
# that lands is unpacked and read back (xmllint, every entry opened by ffprobe). The
# window talks to the service origin compiled into it, so this test holds that port (under
# a lock) for its run.
set -euo pipefail
source "$(dirname "$0")/window_harness.sh"
window_harness_init library-window
hold_service_origin
start_display
DOWNLOADS=$WORK/saved/Downloads
use_download_folder "$DOWNLOADS"
start_pages
# The demo member's library; the member works as a DJ so the set's menu shows too.
"$BUILD/server/vaelo-server" demo --data "$WORK/service" >"$WORK/demo.log" 2>&1 || fail "demo: $(cat "$WORK/demo.log")"
KEY=$(sed -n 's/^Connection key: //p' "$WORK/demo.log")
[ -n "$KEY" ] || fail "demo printed no key: $(cat "$WORK/demo.log")"
start_service "$SERVICE_PORT" --cors-origin "http://localhost:$PORT" --cors-origin "$PAGES"
SERVICE_PID=${pids[-1]}
curl -fs -o /dev/null -X PATCH "$SERVICE/api/me" -H "Authorization: Bearer $KEY" -H 'Content-Type: application/json' \
  -d '{"settings":{"workflow":"dj","workspacePrompted":true}}' || fail "could not make the demo member a DJ"

start_driver

export LIBRARY_WINDOW_DRIVER="$DRIVER" LIBRARY_WINDOW_VAELO="$BUILD/host/vaelo"
export LIBRARY_WINDOW_PORT="$PORT" LIBRARY_WINDOW_SERVICE="$SERVICE" LIBRARY_WINDOW_KEY="$KEY"
export LIBRARY_WINDOW_PAGES="$PAGES" LIBRARY_WINDOW_DOWNLOADS="$DOWNLOADS" LIBRARY_WINDOW_SERVICE_PID="$SERVICE_PID"
node "$SRC/tests/host/library_window.mjs" || fail "$(tail -5 "$WORK/driver.log")"
echo ok
