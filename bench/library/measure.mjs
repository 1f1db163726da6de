// What the library bench measures inside the page, the same in Chromium (Playwright) and in
// the real window (WebDriver): the in-app navigation back to "/library" until the first rows
// show, and keystrokes in the search field until the field's next frame and until the frame
// in which the list shows that query's answer.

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

/** `count` keystrokes through `expected`, each timed until the field's and the list's frame. */
export async function keystrokesIn({ count, expected }) {
  const input = document.querySelector('input[aria-label="Search"]')
  const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set
  const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)))
  const shows = ({ query, count }) => {
    const grid = document.querySelector('[role="grid"][aria-label="Tracks"]')
    if (count === 0) return !grid && document.body.textContent.includes('No tracks match those filters.')
    if (grid?.getAttribute('aria-rowcount') !== String(count)) return false
    const q = query.trim().toLowerCase()
    const rows = [...grid.querySelectorAll('[data-testid="track-row"]')]
    return rows.length > 0 && rows.every((row) => row.querySelector('a').parentElement.textContent.toLowerCase().includes(q))
  }
  const field = []
  const list = []
  for (let i = 0; i < count; i++) {
    const want = expected[i % expected.length]
    const start = performance.now()
    set.call(input, want.query)
    input.dispatchEvent(new Event('input', { bubbles: true }))
    await frame()
    field.push(performance.now() - start)
    while (!shows(want)) {
      if (performance.now() - start > 10_000) throw new Error(`the list never showed "${want.query}"`)
      await frame()
    }
    list.push(performance.now() - start)
  }
  return { field, list }
}

/** A WebDriver asynchronous script calling `fn` (one of the above) with `args[0]`. */
export const webDriverScript = (fn) =>
  `const done = arguments[arguments.length - 1]
   Promise.resolve((${fn})(arguments[0])).then((value) => done({ value }), (e) => done({ error: String(e) }))`

const sorted = (list) => [...list].sort((a, b) => a - b)
const median = (list) => sorted(list)[Math.floor(list.length / 2)]
const p95 = (list) => sorted(list)[Math.min(list.length - 1, Math.floor(list.length * 0.95))]
const ms = (v) => `${v.toFixed(1)} ms`
const FIRST_ROWS_GOAL = { 10_000: 200, 50_000: 500 }

/**
 * One line of figures against their goals for `n` tracks measured `where`; `memory` names the
 * memory figure (`{ label, bytes }`).
 */
export function printFigures(where, n, { firstRows, rows, keystrokes, memory }) {
  const goal = FIRST_ROWS_GOAL[n]
  const listP95 = p95(keystrokes.list)
  console.log(
    `library ${n.toLocaleString('en-US')} tracks, ${where}: first rows ${ms(firstRows)} (goal ≤ ${goal} ms, ratio ${(firstRows / goal).toFixed(2)}); ` +
      `keystroke to list shown p95 ${ms(listP95)}, median ${ms(median(keystrokes.list))} (goal ≤ 16 ms at 50,000, ratio ${(listP95 / 16).toFixed(2)}); ` +
      `keystroke to field shown p95 ${ms(p95(keystrokes.field))}; rendered rows ${rows} (goal ≤ 80); ` +
      `${memory.label} ${(memory.bytes / 1048576).toFixed(1)} MB (goal ≤ 40 MB at 50,000)`,
  )
}
