// The lyrics panel over a cached 300-line lyric, and the credit name suggestions over a
// generated library, for bench.mjs to drive.
import { createRoot } from 'react-dom/client'
import { QueryClient, QueryClientProvider } from '@tanstack/react-query'
import { queryKeys, type Lyrics, type Track } from '../../../client/service'
import { LyricsPanel } from '../../../client/library/lyrics/LyricsPanel'
import { libraryCreditNames } from '../../../client/library/rights/savers'

const LINES = 300
const words = ['night', 'drive', 'glass', 'river', 'neon', 'dust', 'velvet', 'orbit', 'ember', 'tide', 'café', 'echo']
const lyric = (i: number) => Array.from({ length: 6 }, (_, w) => words[(i * 7 + w * 3) % words.length]).join(' ')

const track = {
  id: 'trk_bench',
  title: 'Bench Song',
  artistName: 'Nova',
  artwork: ['#3a2f5e', '#1c1830', '#5e4b8a', '#2a2348'],
  durationSeconds: 240,
  fileFormat: 'WAV',
  fileSizeBytes: 1,
  status: 'mix',
  isExplicit: false,
  addedAt: '2026-01-01T00:00:00Z',
  tagIds: [],
  analysis: { bpm: null, key: null, scale: null, camelot: null, energy: null, status: 'done' },
} as Track

const lyrics: Lyrics = {
  content: '',
  segments: Array.from({ length: LINES }, (_, i) => ({ start: i % 2 ? null : i * 0.8, end: null, text: lyric(i) })),
  isInstrumental: false,
  isEdited: true,
  updatedAt: '2026-01-01T00:00:00Z',
}
lyrics.content = lyrics.segments.map((s) => s.text).join('\n')

const client = new QueryClient({ defaultOptions: { queries: { staleTime: Infinity, retry: false } } })
client.setQueryData(queryKeys.lyrics(track.id), lyrics)
createRoot(document.getElementById('root')!).render(
  <QueryClientProvider client={client}>
    <LyricsPanel track={track} />
  </QueryClientProvider>,
)

/** A library whose tracks carry three credits each and, every tenth, a video credit. */
function library(n: number): Track[] {
  return Array.from({ length: n }, (_, i) => ({
    ...track,
    id: `trk_${i}`,
    artistName: `Artist ${i % 2000}`,
    credits: [
      { name: `Producer ${i % 7000}`, role: 'Producer' },
      { name: `Writer ${(i * 3) % 9000}`, role: 'Songwriter' },
      { name: `Engineer ${i % 400}`, role: 'Mixing Engineer' },
    ],
    videoCredits: i % 10 ? null : [{ name: `Director ${i % 300}`, role: 'Video Director' }],
  }))
}

function median(list: number[]): number {
  const s = [...list].sort((a, b) => a - b)
  return s[Math.floor(s.length / 2)]
}

Object.assign(window, {
  nameCandidates(n: number, runs: number) {
    const builds: number[] = []
    const reads: number[] = []
    let count = 0
    // Parsed, as the service's answer is; a change then brings a new list that keeps the
    // unchanged tracks, as the query cache's structural sharing does.
    let tracks = JSON.parse(JSON.stringify(library(n))) as Track[]
    for (let r = 0; r < runs; r++) {
      tracks = tracks.slice()
      tracks[r] = { ...tracks[r], credits: [...(tracks[r].credits ?? []), { name: `New Name ${r}`, role: 'Producer' }] }
      let start = performance.now()
      count = libraryCreditNames(tracks).length
      builds.push(performance.now() - start)
      start = performance.now()
      for (let k = 0; k < 100; k++) libraryCreditNames(tracks)
      reads.push((performance.now() - start) / 100)
    }
    return { build: median(builds), cachedRead: median(reads), names: count }
  },
  keystrokes: [] as number[],
})

// Keydown to the frame after the edit: the state update, the render and the paint.
let down = 0
document.addEventListener('keydown', () => (down = performance.now()), true)
document.addEventListener(
  'input',
  () => {
    const from = down
    requestAnimationFrame(() => setTimeout(() => (window as unknown as { keystrokes: number[] }).keystrokes.push(performance.now() - from), 0))
  },
  true,
)
