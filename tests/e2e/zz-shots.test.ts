// Temporary: screenshots of the changed screens (not committed).
import { writeFileSync } from 'node:fs'
import { afterAll, beforeAll, it } from 'vitest'
import { poll, seedKey, silentWav, startStack } from './harness'

let stack: Awaited<ReturnType<typeof startStack>>
beforeAll(async () => {
  stack = await startStack()
})
afterAll(async () => {
  await stack?.stop()
})
const shot = '/tmp/newuser27-shots/'

it('shots', async () => {
  const key = await stack.service.addOnboardedMember('shotter')
  const bob = await stack.service.addOnboardedMember('bobby')
  const form = new FormData()
  form.append('file', new Blob([silentWav(20)], { type: 'audio/wav' }), 'Paper Boats.wav')
  const res = await fetch(`${stack.service.origin}/api/tracks/upload`, { method: 'POST', headers: { Authorization: `Bearer ${key}` }, body: form })
  const id = ((await res.json()) as { track: { id: string } }).track.id
  await stack.service.call(key, 'PATCH', `/api/tracks/${id}`, {
    title: 'Paper Boats', artistName: 'Ivy Day',
    credits: [{ name: 'Ann Lee', role: 'Producer' }, { name: 'Ivy Day', role: 'Lead Vocals' }],
    releaseInfo: { isrc: 'not-an-isrc', upc: '123', releaseDate: '2025-02-30', iswc: 'T-034.524.680-2', label: 'Moon Records' },
    splits: [{ name: 'Ann Lee', pct: 60, side: 'master' }, { name: 'Ivy Day', pct: 55, side: 'master' }],
    clearance: { status: 'cleared', masterControl: 'Moon Records' },
  })
  await stack.service.call(key, 'PUT', `/api/tracks/${id}/lyrics`, { segments: [{ start: 0, end: null, text: 'Fold the paper' }, { start: 12.5, end: null, text: 'Set it on the water' }], content: 'Fold the paper\nSet it on the water', isEdited: true })
  const { share } = await stack.service.call<{ share: { slug: string } }>(key, 'POST', '/api/shares', { targetType: 'track', targetId: id, toUsername: 'bobby', permission: 'stream', scope: { credits: true, releaseInfo: true, lyrics: true, splits: true, clearance: true } })
  await stack.service.call(bob, 'POST', `/api/tracks/${id}/comments`, { body: 'Kick is late here', timestampSeconds: 4 })

  const w = await stack.open({ viewport: { width: 1320, height: 900 } })
  await seedKey(w.page, key)
  await w.page.evaluate((p) => (location.hash = p), `/track/${id}`)
  await w.page.getByRole('tab', { name: 'Distribution' }).click()
  await w.page.getByTestId('release-problem').first().waitFor()
  await w.page.screenshot({ path: shot + 'distribution.png', fullPage: true })
  await w.page.getByRole('tab', { name: 'Overview' }).click()
  await w.page.waitForTimeout(500)
  await w.page.screenshot({ path: shot + 'overview.png' })
  const { vaelo } = await stack.service.call<{ vaelo: { id: string } }>(key, 'POST', '/api/vaelos', { name: 'Release batch', kind: 'vaelo' })
  await stack.service.call(key, 'PATCH', `/api/vaelos/${vaelo.id}`, { trackIds: [id] })
  await w.page.evaluate((p) => (location.hash = p), `/vaelo/${vaelo.id}`)
  await w.page.getByRole('button', { name: 'Export' }).click()
  await w.page.getByRole('menuitem', { name: 'Distributor CSV' }).click()
  await w.page.getByRole('dialog').waitFor()
  await w.page.screenshot({ path: shot + 'export.png' })
  await w.page.getByRole('button', { name: 'Cancel' }).click()
  await w.page.getByRole('button', { name: 'Notifications' }).click()
  await w.page.waitForTimeout(800)
  await w.page.screenshot({ path: shot + 'bell.png' })
  await w.page.keyboard.press('Escape')
  await w.page.evaluate(() => (location.hash = '/library'))
  await w.page.getByRole('button', { name: 'Upload audio' }).first().click().catch(() => {})
  const dialog = w.page.getByRole('dialog', { name: 'Upload to library' })
  await dialog.waitFor()
  const bytes = new Uint8Array(4096)
  for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 2654435761) >>> 24
  bytes.set([0x52, 0x49, 0x46, 0x46, 0xf8, 0x0f, 0, 0, 0x57, 0x41, 0x56, 0x45], 0)
  writeFileSync('/tmp/newuser27-shots/broken.wav', bytes)
  writeFileSync('/tmp/newuser27-shots/good.wav', Buffer.from(silentWav(2)))
  writeFileSync('/tmp/newuser27-shots/notes.txt', 'lyrics draft')
  await dialog.getByTestId('upload-picker').setInputFiles(['/tmp/newuser27-shots/good.wav', '/tmp/newuser27-shots/broken.wav', '/tmp/newuser27-shots/notes.txt'])
  await poll(() => dialog.getByTestId('upload-row').evaluateAll((els) => els.every((e) => e.getAttribute('data-status') !== 'uploading'))).toBe(true)
  await w.page.waitForTimeout(500)
  await w.page.screenshot({ path: shot + 'upload.png' })

  const b = await stack.open({ viewport: { width: 1320, height: 900 } })
  await seedKey(b.page, bob)
  await b.page.evaluate((p) => (location.hash = p), `/shared/${share.slug}`)
  await b.page.getByTestId('shared-details').waitFor()
  await b.page.waitForTimeout(500)
  await b.page.screenshot({ path: shot + 'shared.png', fullPage: true })
}, 180_000)
