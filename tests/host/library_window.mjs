// The WebDriver half of library_window_test.sh: drives the library's menus and dialogs in
// the real window and checks what landed in the download folder and in the service.
import { spawnSync } from 'node:child_process'
import { deflateSync } from 'node:zlib'
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath, pathToFileURL } from 'node:url'
import { ELEMENT, expect, fail, openWindow, sleep, wav } from './window_driver.mjs'

const env = (name) => process.env[`LIBRARY_WINDOW_${name}`]
const [driver, vaelo, port, service, key, downloads, pages] = ['DRIVER', 'VAELO', 'PORT', 'SERVICE', 'KEY', 'DOWNLOADS', 'PAGES'].map(env)
const origin = `http://localhost:${port}`
const at_ = (route) => `${pages}/#${route}`

async function api(method, path, body) {
  const init = { method, headers: { Authorization: `Bearer ${key}` } }
  if (body instanceof FormData) init.body = body
  else if (body !== undefined) {
    init.body = JSON.stringify(body)
    init.headers['Content-Type'] = 'application/json'
  }
  const response = await fetch(`${service}${path}`, init)
  return { status: response.status, body: response.headers.get('content-type')?.includes('json') ? await response.json() : null }
}

// A small PNG of the service's liking for the vaelo's cover.
function png(size) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1
    return c >>> 0
  })
  const crc = (buf) => {
    let c = 0xffffffff
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8)
    return (c ^ 0xffffffff) >>> 0
  }
  const chunk = (type, data) => {
    const out = Buffer.alloc(12 + data.length)
    out.writeUInt32BE(data.length, 0)
    out.write(type, 4, 'latin1')
    data.copy(out, 8)
    out.writeUInt32BE(crc(out.subarray(4, 8 + data.length)), 8 + data.length)
    return out
  }
  const header = Buffer.alloc(13)
  header.writeUInt32BE(size, 0)
  header.writeUInt32BE(size, 4)
  header.set([8, 2, 0, 0, 0], 8)
  const rows = Buffer.alloc(size * (1 + size * 3))
  for (let y = 0; y < size; y++) for (let x = 0; x < size; x++) rows.set([x * 8, y * 8, 160], y * (1 + size * 3) + 1 + x * 3)
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header), chunk('IDAT', deflateSync(rows)), chunk('IEND', Buffer.alloc(0))])
}

// The service's side: the demo's "Night Drive EP" with a cover of its own.
const { body: vaeloList } = await api('GET', '/api/vaelos')
const ep = vaeloList.vaelos.find((v) => v.name === 'Night Drive EP')
if (!ep) fail('the demo library has no "Night Drive EP"')
const cover = png(32)
const form = new FormData()
form.append('file', new Blob([cover], { type: 'image/png' }), 'cover.png')
expect('cover upload', (await api('POST', `/api/vaelos/${ep.id}/cover`, form)).status, 200)
const { body: trackList } = await api('GET', '/api/tracks')
const titleOf = new Map(trackList.tracks.map((t) => [t.id, t.title]))
const epTitles = ep.trackIds.map((id) => titleOf.get(id))

// A fresh upload for the track page: a title the base-name rule trims, and a sheet whose
// names and labels are all outside ASCII.
const upload = new FormData()
upload.append('file', new Blob([wav(1)], { type: 'audio/wav' }), 'nuit.wav')
const uploaded = await api('POST', '/api/tracks/upload', upload)
expect('track upload', uploaded.status, 200)
const sheetTrack = uploaded.body.track.id
const patched = await api('PATCH', `/api/tracks/${sheetTrack}`, {
  title: 'Nuit #2 (live)',
  artistName: 'Beyoncé',
  credits: [
    { name: 'Beyoncé', role: 'Lead Vocals' },
    { name: '한 夜 🎧', role: 'Producer' },
  ],
  releaseInfo: { copyright: '© 2026 Séoul', phonographic: '℗ 2026 Nova' },
})
expect('track details', patched.status, 200)
const sheetFormat = (patched.body.track.fileFormat || 'audio').toLowerCase()
const sheetAudio = new URL(patched.body.track.downloadUrl || patched.body.track.audioUrl, service).href
const sheetAudioBytes = Buffer.from(await (await fetch(sheetAudio)).arrayBuffer())

const { at, wd, until, find, element, script, click, url } = await openWindow({ driver, vaelo, port, trace: 'LIBRARY_WINDOW_TRACE', waitMs: 10000, capabilities: { unhandledPromptBehavior: 'ignore' } })
const alertText = () => wd('GET', `${at}/alert/text`, undefined, { allowError: true }).then((v) => (typeof v === 'string' ? v : null))
const button = (label) => `//button[normalize-space()=${JSON.stringify(label)} or @aria-label=${JSON.stringify(label)}]`
const menuItem = (label) => `//*[@role="menuitem"][normalize-space()=${JSON.stringify(label)}]`
const row = (title) => `//*[@data-testid="track-row"][contains(normalize-space(.), ${JSON.stringify(title)})]`
const saved = () => (existsSync(downloads) ? readdirSync(downloads).sort() : [])

// Records each blob the page offers as a download, with the name it asks for, as bytes.
const RECORD = `
  if (!window.offered) {
    window.offered = []
    const create = URL.createObjectURL.bind(URL)
    URL.createObjectURL = (blob) => { const u = create(blob); window.offered.push({ url: u, blob }); return u }
    const click = HTMLAnchorElement.prototype.click
    HTMLAnchorElement.prototype.click = function () {
      const o = window.offered.find((o) => o.url === this.href)
      if (o) o.name = this.download
      return click.call(this)
    }
  }
  arguments[0]('recording')`
const lastOffered = async () => {
  const v = await script(`const done = arguments[0]; const o = window.offered.at(-1)
    if (!o) done(null)
    else o.blob.arrayBuffer().then((b) => { let s = ''; for (const c of new Uint8Array(b)) s += String.fromCharCode(c); done({ name: o.name, base64: btoa(s) }) })`)
  return v && { name: v.name, bytes: Buffer.from(v.base64, 'base64') }
}
// Storing and packing a set's audio take longer than a click's answer.
async function slowly(what, xpath, ms = 90000) {
  const end = Date.now() + ms
  while (Date.now() < end) {
    const found = await find(xpath)
    if (found) return found
    await sleep(250)
  }
  fail(`no ${what} within ${ms / 1000} s (${xpath})`)
}
async function landed(what, name) {
  const file = join(downloads, name)
  await until(`${what}: "${name}" never landed (saved: ${saved().join(' | ')})`, () => existsSync(file) && readFileSync(file).length > 0)
  await sleep(300)
  return readFileSync(file)
}

try {
  await until('the window never showed the program', async () => (await url()) === `${origin}/`)
  if (pages !== origin) await wd('POST', `${at}/url`, { url: `${pages}/` })
  await script('localStorage.setItem("vaelo-desktop-key", arguments[0]); localStorage.setItem("vaelo-whatsnew", "0.8.0"); location.hash = arguments[1]; setTimeout(() => location.reload(), 100); arguments[2]()', [key, `#/vaelo/${ep.id}`])
  await sleep(1500)
  await element('track rows', row(epTitles[0]))
  expect('recorder', await script(RECORD), 'recording')

  console.log('-- the vaelo\'s distributor sheet lands with the bytes the page made')
  await click('Export button', button('Export'))
  await click('distributor item', menuItem('Distributor CSV'))
  const sheet = await until('the page offered no sheet', lastOffered)
  expect('sheet name', sheet.name, 'night-drive-ep-distributor.csv')
  const sheetFile = await landed('sheet', sheet.name)
  if (!sheetFile.equals(sheet.bytes)) fail(`the saved sheet differs from the page's (${sheetFile.length} vs ${sheet.bytes.length} bytes)`)
  // Read back by a real reader: one row per track of the vaelo, in its order.
  const read = spawnSync('python3', ['-c', 'import csv,json,sys; print(json.dumps(list(csv.reader(open(sys.argv[1], newline="", encoding="utf-8")))))', join(downloads, sheet.name)], { encoding: 'utf8' })
  const rows = JSON.parse(read.stdout)
  expect('sheet rows', rows.length, epTitles.length + 1)
  epTitles.forEach((title, i) => rows[i + 1].includes(title) || fail(`row ${i + 1} lacks "${title}": ${rows[i + 1]}`))

  console.log('-- the set\'s M3U8 lands too, under the note on its links')
  await click('Sync to decks', button('Sync to decks'))
  await element('the links note', '//*[@role="menu"]//p[normalize-space()="Playlist links work until the end of tomorrow."]')
  await click('M3U8 item', menuItem('M3U8 playlist'))
  const playlist = await until('the page offered no playlist', async () => {
    const o = await lastOffered()
    return o?.name?.endsWith('.m3u8') ? o : null
  })
  expect('playlist name', playlist.name, 'night-drive-ep.m3u8')
  const playlistFile = await landed('playlist', playlist.name)
  if (!playlistFile.equals(playlist.bytes)) fail("the saved playlist differs from the page's")
  const addresses = playlistFile.toString('utf8').split(/\r?\n/).filter((l) => /^https?:/.test(l))
  expect('playlist addresses', addresses.length, epTitles.length)
  expect('a playlist address answers', (await fetch(addresses[0], { method: 'GET', headers: { Range: 'bytes=0-15' } })).status, 206)
  expect('still on the vaelo', await url(), at_(`/vaelo/${ep.id}`))

  console.log('-- "Download cover" saves the picture and leaves the window on the program')
  const coverButton = await element('Download cover', button('Download cover'))
  await wd('POST', `${at}/actions`, { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [{ type: 'pointerMove', origin: { [ELEMENT]: coverButton }, x: 0, y: 0 }] }] })
  await wd('POST', `${at}/element/${coverButton}/click`, {})
  const coverFile = await landed('cover', 'Night Drive EP - cover.jpg')
  if (!coverFile.equals(cover)) fail(`the saved cover differs from the uploaded picture (${coverFile.length} vs ${cover.length} bytes)`)
  await sleep(500)
  expect('the window keeps the vaelo page', await url(), at_(`/vaelo/${ep.id}`))
  if (pages === origin) expect('the page is alive', await script('arguments[0](typeof window.vaeloHost)'), 'object')
  expect('nothing else saved', saved(), ['Night Drive EP - cover.jpg', 'night-drive-ep-distributor.csv', 'night-drive-ep.m3u8'])

  console.log('-- the row menu\'s delete asks: dismissed keeps the track, accepted deletes it')
  const victim = ep.trackIds[1]
  const victimTitle = titleOf.get(victim)
  for (const answer of ['dismiss', 'accept']) {
    await click(`${victimTitle}'s menu`, `${row(victimTitle)}//button[@aria-label="More"]`)
    await click('Delete item', menuItem('Delete'))
    expect(`confirm text (${answer})`, await until('no confirm opened', alertText), `Delete “${victimTitle}”? This can't be undone.`)
    await wd('POST', `${at}/alert/${answer}`, {})
    if (answer === 'dismiss') {
      await sleep(800)
      expect('track kept', (await api('GET', `/api/tracks/${victim}`)).status, 200)
      if (!(await find(row(victimTitle)))) fail('the dismissed track left the page')
    } else {
      await until('the accepted delete never reached the service', async () => (await api('GET', `/api/tracks/${victim}`)).status === 404)
      await until('the deleted track stays on the page', async () => !(await find(row(victimTitle))))
    }
  }

  console.log('-- "Save as smart vaelo" takes its name in the program\'s own dialog')
  await wd('POST', `${at}/url`, { url: at_('/library') })
  const search = await element('search field', '//input[@aria-label="Search"]')
  await wd('POST', `${at}/element/${search}/value`, { text: 'night' })
  await click('Save as smart vaelo', button('Save as smart vaelo'))
  const smartName = await element('the name field', '//*[@role="dialog"]//input[@aria-label="Smart vaelo name"]')
  expect('no prompt', await alertText(), null)
  await wd('POST', `${at}/element/${smartName}/clear`, {})
  await wd('POST', `${at}/element/${smartName}/value`, { text: 'Late hours' })
  await click('Create', '//*[@role="dialog"]//button[normalize-space()="Create"]')
  const smart = await until('the smart vaelo was never made', async () => (await api('GET', '/api/vaelos')).body.vaelos.find((v) => v.name === 'Late hours'))
  expect('smart', smart.isSmart, true)
  await until('the window did not open the new vaelo', async () => (await url()) === at_(`/vaelo/${smart.id}`))

  console.log('-- the track page\'s credit sheet and audio land as files, the window stays on the program')
  await wd('POST', `${at}/url`, { url: at_(`/track/${sheetTrack}`) })
  expect('recorder', await script(RECORD), 'recording')
  await click('Distribution tab', '//button[@role="tab"][normalize-space()="Distribution"]')
  await click('Credit sheet', button('Credit sheet'))
  const creditSheet = await until('the page offered no credit sheet', async () => {
    const o = await lastOffered()
    return o?.name?.endsWith('.rtf') ? o : null
  })
  expect('credit sheet name', creditSheet.name, 'Nuit 2 live - credits.rtf')
  const sheetRtf = await landed('credit sheet', creditSheet.name)
  if (!sheetRtf.equals(creditSheet.bytes)) fail("the saved credit sheet differs from the page's")
  // Escapes only: the file is plain ASCII, and its \uN? escapes (signed 16-bit UTF-16 units)
  // read back as the names, the labels' "©" and "℗", Hangul, CJK and the emoji's surrogates.
  const rtf = sheetRtf.toString('latin1')
  if (!/^[\x00-\x7f]*$/.test(rtf)) fail('the credit sheet holds bytes outside ASCII')
  const units = []
  const plain = rtf.replace(/\\u(-?\d+)\?/g, (_, n) => {
    units.push((Number(n) + 0x10000) % 0x10000)
    return `\u0000${units.length - 1}\u0000`
  })
  const readBack = plain.replace(/\u0000(\d+)\u0000/g, (_, i) => String.fromCharCode(units[Number(i)]))
  for (const text of ['{\\b Nuit #2 (live)}', 'Beyoncé\\par', '{\\b © Copyright: }© 2026 Séoul', '{\\b ℗ Phonographic: }℗ 2026 Nova', 'Beyoncé - Lead Vocals', '한 夜 🎧 - Producer'])
    if (!readBack.includes(text)) fail(`the credit sheet lacks ${JSON.stringify(text)}: ${readBack}`)
  if (!rtf.includes('\\u-10916?')) fail('"한" is not written as \\u-10916?')

  // The download dialog: the audio (fetched from the service, saved under the track's
  // name) and the sheet again, which the window names as a second copy.
  await click('Download button', '//button[normalize-space()="Download"][not(ancestor::*[@role="dialog"])]')
  await element('the download dialog', '//*[@role="dialog"][.//*[normalize-space()="Choose assets"]]')
  await click('Download in the dialog', '//*[@role="dialog"]//button[normalize-space()="Download"]')
  const audioName = `Nuit 2 live.${sheetFormat}`
  const audioFile = await landed('audio', audioName)
  if (!audioFile.equals(sheetAudioBytes)) fail(`the saved audio differs from the service's file (${audioFile.length} vs ${sheetAudioBytes.length} bytes)`)
  const secondSheet = await landed('second credit sheet', 'Nuit 2 live - credits (1).rtf')
  if (!secondSheet.equals(sheetRtf)) fail('the dialog\'s credit sheet differs from the tab\'s')
  await sleep(500)
  expect('the window keeps the track page', await url(), at_(`/track/${sheetTrack}`))
  await element('the track page', '//*[@role="tablist"][@aria-label="Track sections"]')
  expect('saved files', saved(), [
    'Night Drive EP - cover.jpg',
    'Nuit 2 live - credits (1).rtf',
    'Nuit 2 live - credits.rtf',
    audioName,
    'night-drive-ep-distributor.csv',
    'night-drive-ep.m3u8',
  ].sort())

  console.log('-- the set with its audio: stored for offline, packed with the service stopped, read back from the stick')
  await wd('POST', `${at}/url`, { url: at_(`/vaelo/${ep.id}`) })
  const setTitles = (await api('GET', `/api/vaelos/${ep.id}`)).body.vaelo.trackIds.map((id) => titleOf.get(id))
  await click('Download for offline', button('Download for offline'))
  await slowly('every track stored', button('Downloaded'))
  process.kill(Number(env('SERVICE_PID')), 'SIGTERM')
  await until('the service still answers', async () => !(await fetch(`${service}/legal/terms`).then(() => true, () => false)))
  await click('Sync to decks', button('Sync to decks'))
  await click('Export with audio files', '//*[@role="menuitem"][contains(normalize-space(), "Export with audio files")]')
  await slowly('saved note', '//*[@data-testid="set-archive-status"][normalize-space()="Saved “night-drive-ep.zip” with the audio files."]')
  await landed('set archive', 'night-drive-ep.zip')
  await until('the archive is still being written', async () => spawnSync('unzip', ['-tq', join(downloads, 'night-drive-ep.zip')]).status === 0)
  const stick = mkdtempSync(join(tmpdir(), 'vaelo-stick-'))
  const unzip = spawnSync('unzip', ['-q', join(downloads, 'night-drive-ep.zip'), '-d', stick], { encoding: 'utf8' })
  if (unzip.status !== 0) fail(`unzip: ${unzip.stderr}`)
  const folder = join(stick, 'Night Drive EP')
  const xmlPath = join(folder, 'Night Drive EP.xml')
  const lint = spawnSync('xmllint', ['--noout', xmlPath], { encoding: 'utf8' })
  if (lint.status !== 0) fail(`xmllint: ${lint.stderr}`)
  const readXml = spawnSync('python3', ['-c', "import json,sys,xml.etree.ElementTree as E; r=E.parse(sys.argv[1]).getroot(); print(json.dumps([[t.get('Name'), t.get('Location')] for t in r.find('COLLECTION')]))", xmlPath], { encoding: 'utf8' })
  const entries = JSON.parse(readXml.stdout)
  expect('playlist names', entries.map(([name]) => name), setTitles)
  const m3u8 = readFileSync(join(folder, 'Night Drive EP.m3u8'), 'utf8').split('\n').filter((l) => l && !l.startsWith('#'))
  expect('M3U8 entries', m3u8.length, setTitles.length)
  const probe = (path) => spawnSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', path], { encoding: 'utf8' })
  entries.forEach(([name, location], i) => {
    const file = fileURLToPath(new URL(location, pathToFileURL(xmlPath)))
    if (file !== join(folder, m3u8[i])) fail(`"${name}": the XML names ${file}, the M3U8 ${m3u8[i]}`)
    const p = probe(file)
    if (p.status !== 0 || !(Number(p.stdout) > 0)) fail(`ffprobe cannot open "${file}": ${p.stderr}`)
  })
  rmSync(stick, { recursive: true, force: true })
} finally {
  await wd('DELETE', at, undefined, { allowError: true })
}
console.log('done')
