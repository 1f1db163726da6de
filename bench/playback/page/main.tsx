// Exposes the measurements the benchmark drives: the real player store, engine and views
// on tracks made up here, timed with React rendering synchronously inside each step.
import { createRoot } from 'react-dom/client'
import { flushSync } from 'react-dom'
import '../../../ui/styles.css'
import type { Track } from '../../../client/service'
import { createPlayerStore, PlaybackEngine, PlayerOverlays, playerStore } from '../../../client/playback'

const player = () => playerStore.getState()

function tracks(n: number, audioUrl: string | null = null): Track[] {
  return Array.from({ length: n }, (_, i) => ({
    id: `trk_${i}`,
    title: `Track ${i}`,
    artistName: `Artist ${i % 97}`,
    artwork: ['#26262c', '#1c1c21', '#2f2f37', '#161519'],
    audioUrl,
    durationSeconds: 180 + (i % 60),
    peaks: Array.from({ length: 200 }, (_, k) => ((k * 37 + i) % 100) / 100),
    fileFormat: 'wav',
    fileSizeBytes: 1_000_000,
    status: 'demo',
    isExplicit: false,
    addedAt: '2026-01-01T00:00:00Z',
    tagIds: [],
    analysis: { bpm: 120, key: 'A', scale: 'minor', camelot: '8A', energy: 0.5, status: 'done' },
  }))
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!

const root = createRoot(document.getElementById('root')!)
const mount = (views: boolean) =>
  flushSync(() =>
    root.render(
      <>
        <PlaybackEngine />
        {views && <PlayerOverlays />}
      </>,
    ),
  )
mount(true)

function timed(step: () => void): number {
  const t0 = performance.now()
  flushSync(step)
  return performance.now() - t0
}

const waitFor = (test: () => boolean) =>
  new Promise<void>((ok) => {
    const check = () => (test() ? ok() : requestAnimationFrame(check))
    check()
  })

Object.assign(globalThis, {
  benchPlayback: {
    /** Mounts or drops the player's views (the engine stays). */
    views: (on: boolean) => mount(on),
    /** Median of playQueue and toggleShuffle over `n` tracks with the queue panel open. */
    async queueOps(n: number, runs: number) {
      const list = tracks(n)
      flushSync(() => player().reset())
      const play: number[] = []
      const shuffle: number[] = []
      // A click comes after a moment's rest, when the collector has finished what earlier
      // work left (here: building 50,000 tracks with their peaks); the first round warms up.
      const rest = () => new Promise((ok) => setTimeout(ok, 100))
      for (let r = -1; r < runs; r++) {
        await rest()
        const p = timed(() => player().playQueue(list, 0))
        flushSync(() => {
          player().pause()
          player().setQueueOpen(true)
        })
        await new Promise((ok) => requestAnimationFrame(ok))
        await rest()
        const on = timed(() => player().toggleShuffle())
        await rest()
        const off = timed(() => player().toggleShuffle())
        if (r < 0) continue
        play.push(p)
        shuffle.push(on, off)
      }
      const rows = document.querySelectorAll('[data-testid="queue-upcoming"] li').length
      // The same with the panel closed: what the open panel adds.
      const closed: number[] = []
      flushSync(() => player().setQueueOpen(false))
      for (let r = 0; r < runs; r++) {
        await rest()
        closed.push(timed(() => player().playQueue(list, 0)))
      }
      // What copying the list once costs on this machine (the floor under any new queue),
      // and the store's own share without any view.
      const copy: number[] = []
      const bare: number[] = []
      for (let r = 0; r < runs; r++) {
        await rest()
        let t0 = performance.now()
        list.map((t) => ({ ...t }))
        copy.push(performance.now() - t0)
        const alone = createPlayerStore()
        t0 = performance.now()
        alone.getState().playQueue(list, 0)
        bare.push(performance.now() - t0)
      }
      return { playQueue: median(play), toggleShuffle: median(shuffle), rows, copy: median(copy), storeOnly: median(bare), closed: median(closed) }
    },
    /** Script time of one playhead update with the bar, Now Playing and the queue panel mounted. */
    async positionCost(updates: number) {
      flushSync(() => {
        player().reset()
        player().playQueue(tracks(500), 10)
        player().pause()
        player().setExpanded(true)
        player().setQueueOpen(true)
      })
      await new Promise((ok) => requestAnimationFrame(ok))
      const costs: number[] = []
      // Positions sweep the track, so the played bars change colour now and then as in use.
      for (let i = 1; i <= updates; i++) costs.push(timed(() => player().setPosition((i * 0.25) % 180)))
      const mounted = {
        bar: Boolean(document.querySelector('[data-testid="player-bar"]')),
        nowPlaying: Boolean(document.querySelector('[role="dialog"]')),
        queue: Boolean(document.querySelector('[data-testid="queue-upcoming"]')),
      }
      const sorted = [...costs].sort((a, b) => a - b)
      return {
        median: median(costs),
        p90: sorted[Math.floor(sorted.length * 0.9)]!,
        mean: costs.reduce((a, b) => a + b, 0) / costs.length,
        mounted,
      }
    },
    /** Click to first `playing` through the player, then through a bare element on the same address. */
    async startCost(url: string, bareUrl: string) {
      flushSync(() => player().reset())
      const engine = document.querySelector('audio[data-vaelo-player]') as HTMLAudioElement
      const t0 = performance.now()
      let playingAt = 0
      const onPlaying = () => (playingAt = playingAt || performance.now())
      engine.addEventListener('playing', onPlaying)
      player().playQueue(tracks(1, url), 0)
      await waitFor(() => playingAt > 0)
      engine.removeEventListener('playing', onPlaying)
      const viaPlayer = playingAt - t0
      flushSync(() => player().reset())

      const bare = new Audio()
      bare.preload = 'metadata'
      const t1 = performance.now()
      let bareAt = 0
      bare.addEventListener('playing', () => (bareAt = bareAt || performance.now()))
      bare.src = bareUrl
      void bare.play()
      await waitFor(() => bareAt > 0)
      bare.pause()
      bare.removeAttribute('src')
      bare.load()
      return { player: viaPlayer, bare: bareAt - t1 }
    },
  },
})
