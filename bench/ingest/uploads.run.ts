// Ten 60 MB WAVs through the upload dialog in Chromium against the real service, from the
// choice of files to the last row done, next to `curl -T` of the same files to presigned
// addresses in parallel in the same run, plus the time to decode the ten one after another
// (the window decodes each for its waveform) and the renderer processes' peak memory.
import { execFileSync, spawn } from 'node:child_process'
import { copyFileSync, mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { it } from 'vitest'
import { sox } from '../../tests/fixtures/audio'
import { seedKey, startStack } from '../../tests/e2e/harness'

const COUNT = 10
const MB = 1024 * 1024

/** Resident memory of Chromium's renderer processes, summed, in bytes. */
function rendererRss(): number {
  const out = execFileSync('ps', ['-eo', 'rss=,args='], { encoding: 'utf8' })
  return out
    .split('\n')
    .filter((line) => line.includes('chromium') && line.includes('--type=renderer'))
    .reduce((sum, line) => sum + Number(line.trim().split(/\s+/)[0]) * 1024, 0)
}

it('uploads of ten 60 MB WAVs', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'vaelo-bench-uploads-'))
  const stack = await startStack()
  try {
    // 357 s of 16-bit stereo at 44.1 kHz is 60 MB.
    const first = join(dir, 'take-0.wav')
    sox('-n', '-r', 44_100, '-c', 2, '-b', 16, first, 'synth', 357, 'sine', 220, 'sine', 330, 'gain', -6)
    const files = [first]
    for (let i = 1; i < COUNT; i++) {
      files.push(join(dir, `take-${i}.wav`))
      copyFileSync(first, files[i])
    }
    const key = await stack.service.addOnboardedMember('bench', { displayName: 'Bench' })

    // Reference: the same files straight to presigned addresses, in parallel.
    const urls = await Promise.all(
      files.map((_, i) =>
        stack.service.call<{ url: string }>(key, 'POST', '/api/tracks/r2-presign', { key: `audio/curl-${i}.wav` }).then((a) => a.url),
      ),
    )
    const curlStart = performance.now()
    await Promise.all(
      files.map(
        (f, i) =>
          new Promise<void>((ok, fail) => {
            const c = spawn('curl', ['-sf', '-o', '/dev/null', '-T', f, urls[i]])
            c.on('exit', (code) => (code === 0 ? ok() : fail(new Error(`curl exited ${code}`))))
          }),
      ),
    )
    const curlSeconds = (performance.now() - curlStart) / 1000

    const { page, context } = await stack.open()
    await seedKey(page, key)
    await page.getByRole('button', { name: 'Upload audio' }).click()
    const dialog = page.getByRole('dialog', { name: 'Upload to library' })
    await dialog.waitFor()

    // The decode the window runs per file, ten times one after another.
    const decodeSeconds = await page.evaluate(async (count) => {
      const bytes = new Uint8Array(60 * 1024 * 1024)
      const view = new DataView(bytes.buffer)
      const text = (at: number, s: string) => [...s].forEach((c, i) => view.setUint8(at + i, c.charCodeAt(0)))
      const data = bytes.length - 44
      text(0, 'RIFF'); view.setUint32(4, 36 + data, true); text(8, 'WAVE'); text(12, 'fmt ')
      view.setUint32(16, 16, true); view.setUint16(20, 1, true); view.setUint16(22, 2, true)
      view.setUint32(24, 44_100, true); view.setUint32(28, 44_100 * 4, true); view.setUint16(32, 4, true)
      view.setUint16(34, 16, true); text(36, 'data'); view.setUint32(40, data, true)
      const start = performance.now()
      for (let i = 0; i < count; i++) {
        const context = new OfflineAudioContext({ numberOfChannels: 1, length: 1, sampleRate: 44_100 })
        await context.decodeAudioData(bytes.slice().buffer)
      }
      return (performance.now() - start) / 1000
    }, COUNT)

    let peak = 0
    const sampler = setInterval(() => (peak = Math.max(peak, rendererRss())), 200)
    const start = performance.now()
    await dialog.getByTestId('upload-picker').setInputFiles(files)
    await page.waitForFunction(
      (count) => document.querySelectorAll('[data-testid="upload-row"][data-status="done"]').length === count,
      COUNT,
      { timeout: 1_200_000, polling: 100 },
    )
    const seconds = (performance.now() - start) / 1000
    clearInterval(sampler)
    await context.close()

    const goal = 1.5 * curlSeconds + decodeSeconds
    console.log(`ingest: ten 60 MB WAVs, drop to done in Chromium: ${seconds.toFixed(1)} s`)
    console.log(`ingest: curl -T of the same files in parallel: ${curlSeconds.toFixed(1)} s; ten decodes in a row: ${decodeSeconds.toFixed(1)} s`)
    console.log(`ingest: ratio ${(seconds / (curlSeconds + decodeSeconds)).toFixed(2)} of curl + serial decode (goal ${goal.toFixed(1)} s: ${seconds <= goal ? 'met' : 'missed'})`)
    console.log(`ingest: renderer peak memory ${(peak / MB).toFixed(0)} MB (goal ≤ 1229 MB)`)
  } finally {
    await stack.stop()
    rmSync(dir, { recursive: true, force: true })
  }
})
