// Credits and lyrics benchmark in Chromium: the credit name suggestions of a 50,000-track
// library (built once per library change, then read from the kept list), and typing in a
// 300-line lyric, plain and timed views (keydown to the next frame; median and p95).
import { join } from 'node:path'
import { rmSync } from 'node:fs'
import { buildBenchPage, launchChromium, serveFiles, workDir } from '../lib/browser.mjs'

const work = workDir('credits')
const KEYSTROKES = 40

const pct = (list, p) => {
  const s = [...list].sort((a, b) => a - b)
  return s[Math.min(s.length - 1, Math.floor((s.length * p) / 100))]
}
const ms = (v) => `${v.toFixed(2)} ms`

async function typing(page, field) {
  await page.evaluate(() => (window.keystrokes.length = 0))
  await field.click()
  for (let i = 0; i < KEYSTROKES; i++) {
    await page.keyboard.press(i % 5 === 4 ? 'Backspace' : 'x')
    await page.waitForFunction((n) => window.keystrokes.length >= n, i + 1)
  }
  const times = await page.evaluate(() => window.keystrokes.slice())
  return { median: pct(times, 50), p95: pct(times, 95) }
}

const out = join(work, 'page')
buildBenchPage('credits', out)
const server = await serveFiles(out, { fallback: true, noCache: false })
const browser = await launchChromium()
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } })
  await page.goto(`http://127.0.0.1:${server.address().port}/`)
  await page.getByRole('button', { name: 'Plain' }).waitFor()

  const names = await page.evaluate(() => window.nameCandidates(50_000, 9))
  console.log(`credit names at 50,000 tracks: build ${ms(names.build)} (target ≤ 50 ms, ${(names.build / 50).toFixed(2)}× of it), kept list ${ms(names.cachedRead)}, ${names.names} names`)

  await page.getByRole('button', { name: 'Plain' }).click()
  const area = page.getByLabel('Lyrics text')
  await area.evaluate((el) => el.setSelectionRange(el.value.length / 2, el.value.length / 2))
  const plain = await typing(page, area)
  console.log(`300-line lyric, plain view: keystroke median ${ms(plain.median)}, p95 ${ms(plain.p95)} (target ≤ 16 ms, ${(plain.p95 / 16).toFixed(2)}×)`)

  await page.getByRole('button', { name: 'Timed' }).click()
  const timed = await typing(page, page.getByLabel('Lyric line 150'))
  console.log(`300-line lyric, timed view: keystroke median ${ms(timed.median)}, p95 ${ms(timed.p95)} (target ≤ 16 ms, ${(timed.p95 / 16).toFixed(2)}×)`)

  // What 300 bare text fields cost the browser per keystroke, without any script of ours.
  const bare = await browser.newPage({ viewport: { width: 1280, height: 900 } })
  await bare.setContent(
    `<ol>${Array.from({ length: 300 }, (_, i) => `<li><input aria-label="Line ${i}" value="night drive glass river neon dust"></li>`).join('')}</ol>` +
      `<script>window.keystrokes = []; let d = 0; document.addEventListener('keydown', () => (d = performance.now()), true);` +
      `document.addEventListener('input', () => { const f = d; requestAnimationFrame(() => setTimeout(() => keystrokes.push(performance.now() - f), 0)) }, true)</script>`,
  )
  const baseline = await typing(bare, bare.getByLabel('Line 150'))
  console.log(`300 bare text fields (the browser alone): keystroke median ${ms(baseline.median)}, p95 ${ms(baseline.p95)}; timed view ${(timed.median / baseline.median).toFixed(2)}× of it`)
} finally {
  await browser.close()
  server.close()
  rmSync(work, { recursive: true, force: true })
}
