import type { Track } from '../../../client/service/records'

// Library-shaped tracks for the benchmarks: varied titles, tags, tempos, keys and rights data.
const KEYS = ['C', 'C#', 'D', 'Eb', 'E', 'F', 'F#', 'G', 'Ab', 'A', 'Bb', 'B']
const STATUSES = ['idea', 'demo', 'rough', 'mix', 'master', 'released']
const WORDS = ['Night', 'Drive', 'Café', 'Echo', 'Glass', 'River', 'Neon', 'Dust', 'Velvet', 'Orbit', 'Ember', 'Tide']

export function generatedTracks(n: number): Track[] {
  return Array.from({ length: n }, (_, i) => {
    const key = KEYS[i % 12]
    const scale = i % 3 === 0 ? 'major' : 'minor'
    return {
      id: `trk_${i}`,
      title: `${WORDS[i % 12]} ${WORDS[(i * 7) % 12]} ${i}`,
      artistName: `Artist ${i % 97}`,
      artwork: ['#3a2f5e', '#1c1830', '#5e4b8a', '#2a2348'],
      artworkUrl: null,
      audioUrl: `https://media.example.com/a/${i}.wav?sig=abc&exp=1`,
      durationSeconds: 120 + (i % 240) + 0.5,
      fileFormat: 'WAV',
      fileSizeBytes: 40_000_000,
      status: STATUSES[i % 6],
      isExplicit: i % 11 === 0,
      addedAt: new Date(Date.UTC(2024, 0, 1) + i * 60_000).toISOString(),
      tagIds: [`tag_${i % 7}`, `tag_${(i * 3) % 11}`],
      analysis: { bpm: i % 9 === 0 ? null : 80 + (i % 90), key, scale, camelot: null, energy: (i % 10) / 10, status: 'done' },
      releaseInfo: { isrc: `US-ABC-24-${String(i).padStart(5, '0')}`, label: 'Bench Records', primaryGenre: 'House' },
      clearance: { status: i % 2 ? 'cleared' : 'pending' },
      credits: [{ name: `Writer ${i % 13}`, role: 'Songwriter' }, { name: `Producer ${i % 17}`, role: 'Producer' }],
      splits: [{ name: `Writer ${i % 13}`, pct: 50, side: 'writer' }, { name: 'Label', pct: 100, side: 'master' }],
    } as unknown as Track
  })
}
