// The WebDriver half of sharing_window_test.sh: a message's file attachment and a voice note
// in the real window, checked in the window, in what the system browser was handed and in
// what the service stored.
import { spawnSync } from 'node:child_process'
import { existsSync, readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { expect, fail, openWindow, sleep, wav } from './window_driver.mjs'

const env = (name) => process.env[`SHARING_WINDOW_${name}`]
const [driver, vaelo, port, service, pages, alice, bob, opened, work] = ['DRIVER', 'VAELO', 'PORT', 'SERVICE', 'PAGES', 'ALICE', 'BOB', 'OPENED', 'WORK'].map(env)
const origin = `http://localhost:${port}`
const at_ = (route) => `${pages}/#${route}`

async function api(key, method, path, body) {
  const init = { method, headers: { Authorization: `Bearer ${key}` } }
  if (body instanceof FormData) init.body = body
  else if (body !== undefined) {
    init.body = JSON.stringify(body)
    init.headers['Content-Type'] = 'application/json'
  }
  const response = await fetch(`${service}${path}`, init)
  const text = await response.text()
  if (!response.ok) fail(`${method} ${path} → ${response.status} ${text.slice(0, 200)}`)
  return text ? JSON.parse(text) : null
}


// The service's side: bob sends alice a text file; alice has a track of her own.
const notes = 'Mix notes: vocals up 1 dB at the bridge.\n'
const message = new FormData()
message.append('payload', JSON.stringify({ toUsername: 'alice', body: 'Notes attached' }))
message.append('file', new Blob([notes], { type: 'text/plain' }), 'mix-notes.txt')
await api(bob, 'POST', '/api/messages', message)
const upload = new FormData()
upload.append('file', new Blob([wav(3, 8000, 0)], { type: 'audio/wav' }), 'take.wav')
const { track } = await api(alice, 'POST', '/api/tracks/upload', upload)
await api(alice, 'PATCH', `/api/tracks/${track.id}`, { title: 'Voice take', artistName: 'Alice' })

const { at, wd, until, find, element, script, click, url } = await openWindow({ driver, vaelo, port, trace: 'SHARING_WINDOW_TRACE', waitMs: 15000 })
const button = (label) => `//button[normalize-space()=${JSON.stringify(label)} or @aria-label=${JSON.stringify(label)}]`
const handedOut = () => (existsSync(opened) ? readFileSync(opened, 'utf8').split('\n').filter(Boolean) : [])

try {
  await until('the window never showed the program', async () => (await url()) === `${origin}/`)
  if (pages !== origin) await wd('POST', `${at}/url`, { url: `${pages}/` })
  await script('localStorage.setItem("vaelo-desktop-key", arguments[0]); localStorage.setItem("vaelo-whatsnew", "0.8.0"); location.hash = arguments[1]; setTimeout(() => location.reload(), 100); arguments[2]()', [alice, '#/messages'])
  await sleep(1500)

  console.log("-- a message's file attachment opens outside; the window keeps the program")
  await click("bob's conversation", '//*[@data-testid="conversation-row"][contains(normalize-space(.), "Bob")]')
  const link = '//a[normalize-space()="mix-notes.txt"]'
  await element('the file attachment', link)
  const href = await script('const a = document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue; arguments[1](a && a.href)', [link])
  if (!href) fail('the attachment has no link')
  const target = await script('const a = document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue; arguments[1](a.target)', [link])
  expect('the link opens outside the window', target, '_blank')
  const address = new URL(href)
  expect('an attachment address of the service', [address.origin, address.searchParams.get('download')], [new URL(service).origin, '1'])
  const fetched = await fetch(href)
  expect('the address answers with the file', [fetched.status, await fetched.text()], [200, notes])
  if (!/attachment/i.test(fetched.headers.get('content-disposition') ?? '')) fail(`the address is not an attachment: ${fetched.headers.get('content-disposition')}`)
  const before = await url()
  await click('the attachment link', link)
  if (pages === origin) {
    // The program's own pages: the host hands the new window to the system browser.
    await until(`the system browser was never handed the attachment (handed: ${handedOut().join(' | ')})`, async () => handedOut().length > 0)
    expect('the addresses handed to the system browser', handedOut(), [href])
  } else await sleep(1500) // pages from a plain server (a quick run): WebKit never asks the host for the window
  expect('the window keeps the conversation', await url(), before)
  await element('the conversation, still alive', link)
  expect('the page is the program', await script('arguments[0](!!document.querySelector(\'[data-testid="conversation-row"]\'))'), true)
  if (pages === origin) expect('handed out once', handedOut(), [href])
  else for (const handed of handedOut()) expect('the address handed to the system browser', handed, href)

  console.log('-- a voice note from the mock microphone is stored as real audio')
  await wd('POST', `${at}/url`, { url: at_(`/track/${track.id}`) })
  await click('Comments tab', '//button[@role="tab"][normalize-space()="Comments"]')
  // Keeps the voice part the page sends, to compare with what the service stored.
  await script(`const send = window.fetch.bind(window)
    window.fetch = (input, init) => {
      const voice = init && init.body instanceof FormData && init.body.get('voice')
      if (voice) window.sentVoice = voice
      return send(input, init)
    }
    arguments[0]()`)
  await click('Record voice note', button('Record voice note'))
  // WebKit's recorder tends to drop its first second: record until the clock shows 0:03.
  await until('the recording clock never reached 0:03', async () => {
    const shown = await find('//*[@data-testid="recording-elapsed"]')
    if (!shown) return null
    return (await wd('GET', `${at}/element/${shown}/text`)) >= '0:03'
  })
  await click('Stop recording', button('Stop recording'))
  const note = await until('the voice note never reached the service', async () => {
    const { comments } = await api(alice, 'GET', `/api/tracks/${track.id}/comments`)
    return comments.find((c) => c.voiceUrl)
  }, 30000)
  expect('voice note text', note.body ?? '', '')
  await element('the note in the list', '//*[@data-testid="comments-panel"]//audio')
  const stored = new URL(note.voiceUrl, service)
  const extension = stored.pathname.split('.').pop()
  const audio = Buffer.from(await (await fetch(stored)).arrayBuffer())
  const sent = await script(`const done = arguments[0]; const v = window.sentVoice
    v.arrayBuffer().then((b) => { let s = ''; for (const c of new Uint8Array(b)) s += String.fromCharCode(c); done({ name: v.name, type: v.type, base64: btoa(s) }) })`)
  expect('the part sent', sent.name, `voice.${extension}`)
  if (!Buffer.from(sent.base64, 'base64').equals(audio)) fail(`the stored note differs from the recording sent (${audio.length} bytes stored)`)
  const file = join(work, `voice.${extension}`)
  writeFileSync(file, audio)
  const probe = spawnSync('ffprobe', ['-v', 'error', '-show_entries', 'format=format_name,duration:stream=codec_type,codec_name', '-of', 'json', file], { encoding: 'utf8' })
  if (probe.status !== 0) fail(`ffprobe cannot read the stored note (${audio.length} bytes, .${extension}): ${probe.stderr}`)
  const { format, streams } = JSON.parse(probe.stdout)
  const audioStreams = (streams ?? []).filter((s) => s.codec_type === 'audio')
  if (audioStreams.length !== 1) fail(`the stored note has no single audio stream: ${probe.stdout}`)
  // The stored name follows the recorder's real container, not a blanket "webm".
  const container = format.format_name.includes('mp4') ? 'm4a' : format.format_name.includes('webm') || format.format_name.includes('matroska') ? 'webm' : format.format_name.includes('ogg') ? 'ogg' : format.format_name
  expect(`the stored extension for ${format.format_name}`, extension, container)
  // WebKit's recorder (GStreamer AAC) writes a few packets ffmpeg cannot decode; the note must
  // still hold more than a second of decodable sound (the clock showed three).
  const counted = spawnSync('ffprobe', ['-v', 'quiet', '-count_frames', '-count_packets', '-select_streams', 'a:0', '-show_entries', 'stream=nb_read_frames,nb_read_packets,sample_rate', '-of', 'json', file], { encoding: 'utf8' })
  const [{ nb_read_frames: frames, nb_read_packets: packets, sample_rate: rate }] = JSON.parse(counted.stdout).streams
  const seconds = (Number(frames) * 1024) / Number(rate)
  if (!(seconds >= 1)) fail(`the stored note holds ${seconds} s of decodable sound: ${counted.stdout}`)
  console.log(`   stored voice.${extension}: ${format.format_name}, ${audioStreams[0].codec_name}, ${Number(format.duration).toFixed(2)} s in ${audio.length} bytes; ${frames} of ${packets} packets decode`)
  expect('the window keeps the track page', await url(), at_(`/track/${track.id}`))
  expect('the microphone is released', await script('arguments[0](document.querySelector(\'[aria-label="Record voice note"]\') ? "ready" : "recording")'), 'ready')
} finally {
  await wd('DELETE', at, undefined, { allowError: true })
}
console.log('done')
