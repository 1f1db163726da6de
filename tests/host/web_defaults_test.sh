#!/usr/bin/env bash
# Drives the real window over WebDriver (`vaelo --automation` under Xvfb, on a D-Bus session
# of its own) through the web view defaults a music program needs: a play() after an await
# makes sound; a blob address from Cache Storage plays and seeks, also after the next
# track's blob exists and the earlier one is revoked; the system media controls (MPRIS, seen
# through playerctl) show the program's name and the page's metadata and reach the page;
# the microphone records a second of mock audio; a blob download
# and an attachment from the service land twice with distinct names and the exact bytes
# while the window keeps the program; the storage quota is sized for an offline library.
# Prints what navigator.onLine reads and which container MediaRecorder writes.
set -euo pipefail
# The media session is published on the session bus: give the run a private one.
if [ -z "${VAELO_OWN_BUS:-}" ]; then
  VAELO_OWN_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
source "$(dirname "$0")/window_harness.sh"
window_harness_init webdefaults
start_display
# The download folder is set explicitly, and does not exist yet.
DOWNLOADS=$WORK/saved/Incoming
use_download_folder "$DOWNLOADS"

# The service, with the demo member's library (for an attachment address).
SERVICE_PORT=$(free_port)
"$BUILD/server/vaelo-server" demo --data "$WORK/service" >"$WORK/demo.log" 2>&1 || fail "demo: $(cat "$WORK/demo.log")"
KEY=$(sed -n 's/^Connection key: //p' "$WORK/demo.log")
start_service "$SERVICE_PORT"
SERVICE=http://localhost:$SERVICE_PORT
ATTACHMENT=$(curl -fs -H "Authorization: Bearer $KEY" "$SERVICE/api/tracks" |
  node -e "let s='';process.stdin.on('data',d=>s+=d).on('end',()=>{const t=JSON.parse(s).tracks.find(t=>t.downloadUrl); console.log(t ? t.downloadUrl : '')})")
[ -n "$ATTACHMENT" ] || fail "the demo library has no downloadable track"
case $ATTACHMENT in /*) ATTACHMENT=$SERVICE$ATTACHMENT ;; esac
curl -fs -D "$WORK/attachment.headers" -o "$WORK/attachment.expected" "$ATTACHMENT" || fail "cannot fetch $ATTACHMENT"
ATTACHMENT_NAME=$(node -e "const h=require('fs').readFileSync('$WORK/attachment.headers','utf8'); const m=/filename=\"([^\"]+)\"/i.exec(h); console.log(m?m[1]:'')")
[ -n "$ATTACHMENT_NAME" ] || fail "the attachment address sends no file name"

start_driver
PORT=$(free_port)
open_session 30000
ORIGIN=http://localhost:$PORT

# Shared by every script run in the page: a WAV tone, a blob address for a track kept in
# Cache Storage (as the offline store keeps them), waiting for a media event.
read -r -d '' HELPERS <<'JS' || true
const wav = (seconds, freq) => {
  const rate = 44100, n = Math.round(seconds * rate), buf = new ArrayBuffer(44 + n * 2), v = new DataView(buf)
  const put = (o, s) => { for (let i = 0; i < s.length; i++) v.setUint8(o + i, s.charCodeAt(i)) }
  put(0, 'RIFF'); v.setUint32(4, 36 + n * 2, true); put(8, 'WAVEfmt '); v.setUint32(16, 16, true)
  v.setUint16(20, 1, true); v.setUint16(22, 1, true); v.setUint32(24, rate, true); v.setUint32(28, rate * 2, true)
  v.setUint16(32, 2, true); v.setUint16(34, 16, true); put(36, 'data'); v.setUint32(40, n * 2, true)
  for (let i = 0; i < n; i++) v.setInt16(44 + i * 2, Math.round(Math.sin(2 * Math.PI * freq * i / rate) * 8000), true)
  return buf
}
const storedTrackUrl = async (name, seconds, freq) => {
  const cache = await caches.open('vaelo-audio-test')
  const key = '/offline/' + name + '.wav'
  if (!(await cache.match(key))) await cache.put(key, new Response(wav(seconds, freq), { headers: { 'Content-Type': 'audio/wav' } }))
  return URL.createObjectURL(await (await cache.match(key)).blob())
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms))
const when = (el, ev, ms = 8000) => new Promise((res, rej) => {
  const t = setTimeout(() => rej(new Error('no "' + ev + '" event')), ms)
  el.addEventListener(ev, () => { clearTimeout(t); res() }, { once: true })
})
const report = (done, work) => work().then((v) => done(String(v)), (e) => done('error ' + (e && (e.name + ': ' + e.message))))
JS

# Runs an asynchronous script in the page (the helpers above in scope); prints its result.
run() {
  local body
  body=$(node -e 'console.log(JSON.stringify({script: process.argv[1] + "\nconst done = arguments[0];\n" + process.argv[2], args: []}))' "$HELPERS" "$1")
  curl -s -X POST "$SESSION/execute/async" -H 'Content-Type: application/json' -d "$body" | json
}
expect_match() { [[ $2 =~ $3 ]] || fail "$1: got \"$2\", expected to match $3"; }

expect "start page" "$(curl -s "$SESSION/url" | json)" "$ORIGIN/"

echo "-- a play() after an await makes sound"
# The await stands for the offline store's fetch before the first play; no click at all.
expect "autoplay after an await" "$(run "report(done, async () => {
  const a = new Audio(); window.player = a
  a.src = await storedTrackUrl('first', 8, 440)
  await sleep(200)
  await a.play()
  const t0 = a.currentTime; await sleep(600)
  return a.paused || a.muted ? 'paused' : a.currentTime > t0 ? 'playing' : 'stalled at ' + a.currentTime
})")" "playing"

echo "-- a blob from Cache Storage seeks, also after the next one exists and the first is revoked"
expect "seek in the first blob" "$(run "report(done, async () => {
  const a = window.player
  window.firstUrl = a.src
  window.nextUrl = await storedTrackUrl('second', 6, 660)
  const seeked = when(a, 'seeked'); a.currentTime = 2.5; await seeked
  await sleep(300)
  return (a.currentTime >= 2.5 && a.currentTime < 3.5 && !a.paused) ? 'ok' : 'at ' + a.currentTime + (a.paused ? ' paused' : '')
})")" "ok"
expect "the next blob after revoking the first" "$(run "report(done, async () => {
  const a = window.player
  URL.revokeObjectURL(window.firstUrl)
  a.src = window.nextUrl
  await a.play()
  if (Math.round(a.duration) !== 6) return 'duration ' + a.duration
  const seeked = when(a, 'seeked'); a.currentTime = 4; await seeked
  await sleep(300)
  return (a.currentTime >= 4 && !a.paused) ? 'ok' : 'at ' + a.currentTime
})")" "ok"

echo "-- the system media controls name the program and reach the page"
expect "media session" "$(run "report(done, async () => {
  window.actions = []
  const canvas = document.createElement('canvas'); canvas.width = canvas.height = 8
  const cover = canvas.toDataURL('image/png'); window.cover = cover
  navigator.mediaSession.metadata = new MediaMetadata({ title: 'Night Drive', artist: 'Ana Ferro', album: 'Test Pressing',
    artwork: [{ src: cover, sizes: '8x8', type: 'image/png' }] })
  for (const action of ['play', 'pause', 'nexttrack', 'previoustrack', 'seekto'])
    navigator.mediaSession.setActionHandler(action, (d) => {
      window.actions.push(action + (d.seekTime !== undefined ? ' ' + Math.round(d.seekTime) : ''))
      if (action === 'pause') window.player.pause()
    })
  window.player.src = await storedTrackUrl('long', 60, 330)
  await window.player.play()
  await sleep(300)
  return 'set'
})")" "set"
# WebKit names the service "org.mpris.MediaPlayer2.<application id>.Sandboxed.instance-<n>";
# playerctl finds it by the application identifier.
listed=""
for _ in $(seq 50); do
  listed=$(playerctl -l 2>/dev/null | grep -m1 '^com\.example\.vaelo\.' || true)
  [ -n "$listed" ] && break
  sleep 0.2
done
[ -n "$listed" ] || fail "no media player of the program on the bus (playerctl -l: $(playerctl -l 2>&1 | tr '\n' ' '))"
echo "   playerctl -l: $listed"
player=com.example.vaelo
identity=$(gdbus call --session --dest "org.mpris.MediaPlayer2.$listed" --object-path /org/mpris/MediaPlayer2 \
  --method org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2 Identity)
expect "MPRIS identity" "$identity" "(<'vaelo'>,)"
expect "metadata" "$(playerctl -p "$player" metadata --format '{{title}} · {{artist}} · {{mpris:artUrl}}')" \
  "Night Drive · Ana Ferro · $(run "done(window.cover)")"
expect "status" "$(playerctl -p "$player" status)" "Playing"
playerctl -p "$player" next
playerctl -p "$player" previous
# WebKit answers only MPRIS Seek (not SetPosition) and takes its offset as the position.
playerctl -p "$player" position 3+
playerctl -p "$player" pause
for _ in $(seq 30); do [ "$(playerctl -p "$player" status)" = "Paused" ] && break; sleep 0.1; done
expect "actions from the system" "$(run "report(done, async () => window.actions.join(', '))")" \
  "nexttrack, previoustrack, seekto 3, pause"
expect "paused from the system" "$(playerctl -p "$player" status)" "Paused"

echo "-- the microphone records on the program's page"
# Under WebDriver WebKit grants getUserMedia itself (the automation session's rule) and never
# asks the window, so the window's own rule (program's page, audio only) is covered by the
# unit tests of the permission rule, not here.
# WebKit's recorder (GStreamer, AAC in MP4) often drops up to its first second or more: a
# take of one second can come back as a bare header. The voice-note recorder has to allow
# for that; here takes of two seconds run, the best must hold at least a second, all are shown.
recording=$(run "report(done, async () => {
  const stream = await navigator.mediaDevices.getUserMedia({ audio: true })
  const takes = []
  for (let take = 0; take < 2; take++) {
    const recorder = new MediaRecorder(stream)
    const chunks = []
    recorder.ondataavailable = (e) => chunks.push(e.data)
    const stopped = when(recorder, 'stop')
    recorder.start(); await sleep(2000); recorder.stop(); await stopped
    const blob = new Blob(chunks, { type: recorder.mimeType })
    const head = new Uint8Array(await blob.slice(0, 12).arrayBuffer())
    const container = head[0] === 0x1a && head[1] === 0x45 ? 'webm' : String.fromCharCode(...head.slice(4, 8)) === 'ftyp' ? 'mp4' : 'unknown'
    let seconds = 0
    // decodeAudioData can hang on a header-only file in WebKit: bounded.
    const decoding = new OfflineAudioContext(1, 44100, 44100).decodeAudioData(await blob.arrayBuffer()).then((b) => b.duration, () => 0)
    seconds = await Promise.race([decoding, sleep(3000).then(() => 0)])
    takes.push({ container, seconds, bytes: blob.size, type: recorder.mimeType })
  }
  stream.getTracks().forEach((t) => t.stop())
  const best = takes.reduce((a, b) => (b.seconds > a.seconds ? b : a))
  return best.container + ' of ' + (best.seconds >= 0.9 ? 'a second or more' : best.seconds.toFixed(2) + ' s') +
    ' (' + best.type + '; takes of ' + takes.map((t) => t.seconds.toFixed(2) + ' s in ' + t.bytes + ' bytes').join(', ') + ')'
})")
expect_match "recording" "$recording" "^(webm|mp4) of a second or more"
echo "   MediaRecorder writes: $recording"
expect "microphone permission" \
  "$(run "report(done, async () => (await navigator.permissions.query({ name: 'microphone' })).state)")" "granted"

echo "-- downloads land in the download folder, twice, with distinct names and exact bytes"
blob_text=$'Title,Artist,ISRC\n"Night Drive – Ana’s edit","Ana Ferro",QZ-ABC-26-00001\n'
for _ in 1 2; do
  expect "blob download" "$(run "report(done, async () => {
    const a = document.createElement('a')
    a.href = URL.createObjectURL(new Blob([$(node -e 'console.log(JSON.stringify(process.argv[1]))' "$blob_text")], { type: 'text/csv' }))
    a.download = 'catalog-distributor.csv'
    document.body.append(a); a.click(); a.remove()
    await sleep(300)
    return 'clicked'
  })")" "clicked"
  expect "attachment download" "$(run "report(done, async () => {
    const a = document.createElement('a')
    a.href = $(node -e 'console.log(JSON.stringify(process.argv[1]))' "$ATTACHMENT")
    document.body.append(a); a.click(); a.remove()
    await sleep(300)
    return 'clicked'
  })")" "clicked"
done
stem=${ATTACHMENT_NAME%.*}
ext=${ATTACHMENT_NAME##*.}
wanted=("catalog-distributor.csv" "catalog-distributor (1).csv" "$ATTACHMENT_NAME" "$stem (1).$ext")
for _ in $(seq 100); do
  n=0
  for f in "${wanted[@]}"; do [ -s "$DOWNLOADS/$f" ] && n=$((n + 1)); done
  [ "$n" = 4 ] && break
  sleep 0.1
done
sleep 0.5
printf '%s' "$blob_text" >"$WORK/blob.expected"
for f in "${wanted[@]:0:2}"; do cmp -s "$DOWNLOADS/$f" "$WORK/blob.expected" || fail "\"$f\" differs from the blob ($(ls "$DOWNLOADS" | tr '\n' '|'))"; done
for f in "${wanted[@]:2:2}"; do cmp -s "$DOWNLOADS/$f" "$WORK/attachment.expected" || fail "\"$f\" differs from the attachment ($(ls "$DOWNLOADS" | tr '\n' '|'))"; done
expect "nothing else saved" "$(ls "$DOWNLOADS" | wc -l)" "4"
expect "the window keeps the program" "$(curl -s "$SESSION/url" | json)" "$ORIGIN/"
expect "the page is alive" "$(run "report(done, async () => typeof window.vaeloHost)")" "object"

echo "-- storage has room for an offline library"
expect "quota" "$(run "report(done, async () => {
  const { quota } = await navigator.storage.estimate()
  return quota >= 4.8e9 ? 'room' : 'quota ' + quota
})")" "room"
expect "a sample written and read back" "$(run "report(done, async () => {
  const chunk = new Uint8Array(16 * 1024 * 1024), block = new Uint8Array(4096).map((_, i) => i % 251)
  for (let at = 0; at < chunk.length; at += block.length) chunk.set(block, at)
  const cache = await caches.open('vaelo-audio-sample')
  for (let i = 0; i < 4; i++) await cache.put('/offline/sample-' + i, new Response(chunk))
  for (let i = 0; i < 4; i++) {
    const back = new Uint8Array(await (await cache.match('/offline/sample-' + i)).arrayBuffer())
    if (back.length !== chunk.length || back[123457] !== chunk[123457] || back[back.length - 1] !== chunk[chunk.length - 1])
      return 'sample ' + i + ' came back different'
  }
  await caches.delete('vaelo-audio-sample')
  return 'same'
})")" "same"
echo "-- navigator.onLine"
echo "   navigator.onLine reads $(run "done(String(navigator.onLine))") ($(ip -o link 2>/dev/null | awk -F': ' '{print $2}' | tr '\n' ' '))"

echo ok
