#!/usr/bin/env bash
# The updater in the real window over WebDriver (`vaelo --automation` under Xvfb). A copy of
# the program runs from a folder of its own, since an install replaces the folder of the running
# executable. The service publishes a manifest and a release archive in its downloads folder,
# signed with the build's update key (or, for the refusal, with another key): a manifest that
# offers nothing newer leaves the About card "You’re up to date."; a release signed by another
# key is refused ("Couldn’t check right now.", the folder byte for byte as before, no banner);
# a signed "0.9.0" puts the archive's content in that folder and shows the banner with the
# release's feature text; the card, asked again before the restart, installs it once more and
# offers "Restart to update"; the banner's "Restart" starts the installed program (a stub that
# notes it ran). The window talks to the service origin compiled into it, so this test holds
# that port (under a lock) for its run.
set -euo pipefail
source "$(dirname "$0")/window_harness.sh"
window_harness_init update-window

# The build signs its own updates with the key pair it generated in update-key/; a release
# build given an outside public key has no secret half here, so there is nothing to sign with.
KEYS=${VAELO_UPDATE_KEY_DIR:-$BUILD/update-key}
BUILT_KEY=$(node -e "console.log(require(process.argv[1]).updatePublicKey)" "$SETTINGS")
if [ ! -f "$KEYS/vaelo.key" ] || [ "$(base64 -w0 "$KEYS/vaelo.pub" 2>/dev/null)" != "$BUILT_KEY" ]; then
  echo "skipped: no secret key in $KEYS matches the program's update key (VAELO_UPDATE_KEY_DIR names another folder)"
  exit 77
fi

hold_service_origin
start_display

# The program the window runs: a copy, in a folder that holds nothing else.
APP=$WORK/install/vaelo
mkdir -p "$APP"
cp "$BUILD/host/vaelo" "$APP/vaelo"

# The release: a folder holding a stand-in program that notes its arguments when started,
# and a file that says which release this is.
RAN=$WORK/ran.txt
RELEASE=$WORK/release/vaelo
mkdir -p "$RELEASE" "$WORK/downloads"
cat >"$RELEASE/vaelo" <<STUB
#!/bin/sh
printf '%s\n' "\$0" "\$@" >"$RAN"
STUB
chmod 755 "$RELEASE/vaelo"
printf '0.9.0\n' >"$RELEASE/release.txt"
ARCHIVE=vaelo-0.9.0-linux.tar.gz
tar -czf "$WORK/downloads/$ARCHIVE" -C "$WORK/release" vaelo
minisign -S -W -s "$KEYS/vaelo.key" -m "$WORK/downloads/$ARCHIVE" -x "$WORK/good.minisig" >/dev/null ||
  fail "minisign could not sign with $KEYS/vaelo.key"
minisign -G -W -f -p "$WORK/other.pub" -s "$WORK/other.key" >/dev/null
minisign -S -W -s "$WORK/other.key" -m "$WORK/downloads/$ARCHIVE" -x "$WORK/other.minisig" >/dev/null

PORT=$(free_port) # the host's update services answer only its own pages, so no VAELO_E2E_DIST here
start_service "$SERVICE_PORT" --downloads "$WORK/downloads" --cors-origin "http://localhost:$PORT"
KEY=$("$BUILD/server/vaelo-server" add-member updater --data "$WORK/service" | tail -n1 | awk '{print $NF}')
[ -n "$KEY" ] || fail "add-member printed no key"
curl -fs -o /dev/null -X POST "$SERVICE/api/auth/onboarding" -H "Authorization: Bearer $KEY" -H 'Content-Type: application/json' \
  -d '{"username":"updater","displayName":"Updater","avatarColor":"#46553f","tosAccepted":true}' || fail "could not onboard"
curl -fs -o /dev/null -X PATCH "$SERVICE/api/me" -H "Authorization: Bearer $KEY" -H 'Content-Type: application/json' \
  -d '{"settings":{"workspacePrompted":true}}' || fail "could not settle the member"

start_driver

export UPDATE_WINDOW_DRIVER="$DRIVER" UPDATE_WINDOW_VAELO="$APP/vaelo" UPDATE_WINDOW_PORT="$PORT"
export UPDATE_WINDOW_SERVICE="$SERVICE" UPDATE_WINDOW_KEY="$KEY" UPDATE_WINDOW_DOWNLOADS="$WORK/downloads"
export UPDATE_WINDOW_ARCHIVE="$ARCHIVE" UPDATE_WINDOW_RELEASE="$RELEASE" UPDATE_WINDOW_RAN="$RAN"
export UPDATE_WINDOW_GOOD_SIGNATURE="$(base64 -w0 "$WORK/good.minisig")"
export UPDATE_WINDOW_OTHER_SIGNATURE="$(base64 -w0 "$WORK/other.minisig")"
export UPDATE_WINDOW_SERVICE_LOG="$WORK/service.log"
node "$SRC/tests/host/update_window.mjs" || fail "$(tail -5 "$WORK/driver.log")"
echo ok
