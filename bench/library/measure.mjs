// What the library bench measures inside the page, the same in Chromium (Playwright) and in
// the real window (WebDriver): the in-app navigation back to "/library" until the first rows
// show, and keystrokes in the search field: the page's work until the list holds the query's
// answer, and the wait until the frame that shows it.

export const KEYSTROKES = 40
const QUERIES = ['n', 'ni', 'nig', 'nigh', 'night', 'night ', 'night d', 'night dr', 'night dri', 'night dr', 'night d', 'night', 'nig', 'n', '', 'c', 'ca', 'caf', 'café', 'caf', 'ca', 'c', '']

/** Each query with the number of tracks the list shows for it. */
export function expectedAnswers(tracks) {
  return QUERIES.map((query) => {
    const q = query.trim().toLowerCase()
    return { query, count: tracks.filter((t) => t.title.toLowerCase().includes(q) || t.artistName.toLowerCase().includes(q)).length }
  })
}

// The functions below run in the page: nothing outside them is in scope there.

/** From leaving for "/library" (the tracks already cached) to the first frame with rows. */
export function firstRowsIn() {
  return new Promise((done) => {
    const start = performance.now()
    const check = () => (document.querySelector('[data-testid="track-row"]') ? done(performance.now() - start) : requestAnimationFrame(check))
    window.location.hash = '/library'
    requestAnimationFrame(check)
  })
}

/**
 * `count` keystrokes through `expected`. Each is timed three ways: `work`, from setting the
 * field until the list holds that query's answer with style and layout done (filter + sort +
 * render: the part of a frame this page spends), of which `script` is the part until the list
 * holds it, before the style and layout still pending (scripts, and any style or layout they
 * force); `list`, until the frame after that (adds the
 * wait for the display's next frame, up to 16.7 ms at 60 Hz whatever the page does, and paint);
 * and `field`, until the frame after the field alone changed (that wait with nothing to do).
 */
export async function keystrokesIn({ count, expected }) {
  const input = document.querySelector('input[aria-label="Search"]')
  const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set
  const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)))
  // A task of its own, without waiting for a frame.
  const task = () => new Promise((r) => { const c = new MessageChannel(); c.port1.onmessage = () => r(); c.port2.postMessage(0) })
  const shows = ({ query, count }) => {
    const grid = document.querySelector('[role="grid"][aria-label="Tracks"]')
    // The page may keep the list's rows out of sight while nothing matches.
    if (count === 0) return !grid?.checkVisibility() && document.body.textContent.includes('No tracks match those filters.')
    if (grid?.getAttribute('aria-rowcount') !== String(count)) return false
    const q = query.trim().toLowerCase()
    const rows = [...grid.querySelectorAll('[data-testid="track-row"]')]
    return rows.length > 0 && rows.every((row) => row.querySelector('a').parentElement.textContent.toLowerCase().includes(q))
  }
  const type = (query) => {
    set.call(input, query)
    input.dispatchEvent(new Event('input', { bubbles: true }))
  }
  const work = []
  const script = []
  const queries = []
  const list = []
  const field = []
  for (let i = 0; i < count; i++) {
    const want = expected[i % expected.length]
    await frame()
    const start = performance.now()
    type(want.query)
    // The page answers an input in the same task or in a microtask after it.
    await Promise.resolve()
    while (!shows(want)) {
      if (performance.now() - start > 10_000) throw new Error(`the list never showed "${want.query}"`)
      await task()
    }
    script.push(performance.now() - start)
    document.documentElement.getBoundingClientRect()
    work.push(performance.now() - start)
    queries.push(want.query)
    await frame()
    list.push(performance.now() - start)
  }
  // The same wait with nothing for the list to do: the field's own value typed again.
  for (let i = 0; i < count; i++) {
    await frame()
    const start = performance.now()
    type(input.value)
    await frame()
    field.push(performance.now() - start)
  }
  return { work, script, queries, list, field }
}

/**
 * Whether the page's cache snapshot holds the library loaded since `since`. The snapshot is
 * written about a second after the library arrives; at 50,000 tracks that write alone holds
 * the page for tens of milliseconds and raises the web process's memory by tens of megabytes
 * for a while, so the measurements start after it rather than wherever it happens to fall.
 */
export function snapshotWrittenIn(since) {
  return new Promise((done) => {
    const read = () => {
      const open = indexedDB.open('vaelo-desktop-cache')
      open.onerror = () => done(false)
      open.onsuccess = () => {
        const db = open.result
        if (!db.objectStoreNames.contains('entries')) return db.close(), done(false)
        const get = db.transaction('entries', 'readonly').objectStore('entries').get('["tracks"]')
        get.onsuccess = () => (db.close(), done(Boolean(get.result && get.result.updatedAt >= since)))
        get.onerror = () => (db.close(), done(false))
      }
    }
    // Opening a database that does not exist would create it empty, under the page's version.
    indexedDB.databases().then((list) => (list.some((d) => d.name === 'vaelo-desktop-cache') ? read() : done(false)), () => done(false))
  })
}

/** A WebDriver asynchronous script calling `fn` (one of the above) with `args[0]`. */
export const webDriverScript = (fn) =>
  `const done = arguments[arguments.length - 1]
   Promise.resolve((${fn})(arguments[0])).then((value) => done({ value }), (e) => done({ error: String(e) }))`

const sorted = (list) => [...list].sort((a, b) => a - b)
const median = (list) => sorted(list)[Math.floor(list.length / 2)]
const p95 = (list) => sorted(list)[Math.min(list.length - 1, Math.floor(list.length * 0.95))]
const ms = (v) => `${v.toFixed(1)} ms`
const slowest = ({ work, script, queries }) =>
  work.map((t, i) => [t, i]).sort((a, b) => b[0] - a[0]).slice(0, 3)
    .map(([t, i]) => `"${queries[i - 1] ?? ''}" → "${queries[i]}" ${ms(t)} (script ${ms(script[i])})`).join(', ')
const FIRST_ROWS_GOAL = { 10_000: 200, 50_000: 500 }

/**
 * One line of figures against their goals for `n` tracks measured `where`; `memory` names the
 * memory figure (`{ label, bytes }`).
 */
export function printFigures(where, n, { firstRows, rows, keystrokes, memory }) {
  const goal = FIRST_ROWS_GOAL[n]
  const workP95 = p95(keystrokes.work)
  console.log(
    `library ${n.toLocaleString('en-US')} tracks, ${where}: first rows ${ms(firstRows)} (goal ≤ ${goal} ms, ratio ${(firstRows / goal).toFixed(2)}); ` +
      `keystroke filter + sort + render p95 ${ms(workP95)}, median ${ms(median(keystrokes.work))} (goal ≤ 16 ms at 50,000, ratio ${(workP95 / 16).toFixed(2)}), ` +
      `of which script p95 ${ms(p95(keystrokes.script))}, style and layout after it p95 ${ms(p95(keystrokes.work.map((t, i) => t - keystrokes.script[i])))}; ` +
      `to the next frame p95 ${ms(p95(keystrokes.list))}, median ${ms(median(keystrokes.list))}, against a frame with nothing to do p95 ${ms(p95(keystrokes.field))}, median ${ms(median(keystrokes.field))}; rendered rows ${rows} (goal ≤ 80); ` +
      `${memory.label} ${(memory.bytes / 1048576).toFixed(1)} MB (goal ≤ 40 MB at 50,000); ` +
      `slowest keystrokes ${slowest(keystrokes)}`,
  )
}
