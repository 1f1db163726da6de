import { describe, expect, it } from 'vitest'
import type { Track } from '../service'
import { createPlayerStore, playFromList, selectUpcoming, type PlayerState } from './playerStore'
import { randomTag, type QueueEnv } from './queue'

function track(id: string, extra: Partial<Track> = {}): Track {
  return {
    id,
    title: id.toUpperCase(),
    artistName: 'Artist',
    artwork: ['#111', '#222', '#333', '#444'],
    audioUrl: `/media/${id}.wav`,
    durationSeconds: 100,
    fileFormat: 'wav',
    fileSizeBytes: 1,
    status: 'demo',
    isExplicit: false,
    addedAt: '2026-01-01T00:00:00Z',
    tagIds: [],
    analysis: { bpm: null, key: null, scale: null, camelot: null, energy: null, status: 'done' },
    ...extra,
  }
}

const list = (...ids: string[]) => ids.map((id) => track(id))

/** Random answers from a fixed cycle (by default "always the first position"). */
function env(randoms: number[] = [0]): QueueEnv & { order: () => number } {
  let i = 0
  let order = 0
  return {
    random: () => randoms[i++ % randoms.length]!,
    nextOrder: () => ++order,
    order: () => order,
  }
}

/** Mulberry32: a seeded random source for the property check. */
function seeded(seed: number): () => number {
  let a = seed >>> 0
  return () => {
    a = (a + 0x6d2b79f5) >>> 0
    let t = a
    t = Math.imul(t ^ (t >>> 15), t | 1)
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61)
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296
  }
}

const ids = (s: PlayerState) => s.queue.map((item) => item.id)
const view = (s: PlayerState) => ({
  ids: ids(s),
  index: s.index,
  isPlaying: s.isPlaying,
  position: s.position,
  pendingSeek: s.pendingSeek,
})

function loaded(at: number, queue = list('a', 'b', 'c', 'd'), e = env()) {
  const store = createPlayerStore(e)
  store.getState().playQueue(queue, at)
  store.getState().consumeSeek()
  return store
}

describe('starting playback', () => {
  it.each([
    ['list without the track starts at its first item', (s: PlayerState) => s.playTrack(track('x'), list('a', 'b')), ['a', 'b'], 0],
    ['list with the track starts at it', (s: PlayerState) => s.playTrack(track('b'), list('a', 'b', 'c')), ['a', 'b', 'c'], 1],
    ['an empty list plays the track alone', (s: PlayerState) => s.playTrack(track('x'), []), ['x'], 0],
    ['duplicates start at the first match', (s: PlayerState) => s.playTrack(track('a'), list('b', 'a', 'a')), ['b', 'a', 'a'], 1],
    ['playQueue past the end starts at the last item', (s: PlayerState) => s.playQueue(list('a', 'b'), 9), ['a', 'b'], 1],
    ['playQueue below zero starts at the first', (s: PlayerState) => s.playQueue(list('a', 'b'), -3), ['a', 'b'], 0],
    ['playQueue with a non-finite index starts at the first', (s: PlayerState) => s.playQueue(list('a', 'b'), NaN), ['a', 'b'], 0],
    ['playNext on an empty player starts it', (s: PlayerState) => s.playNext(track('a')), ['a'], 0],
  ])('%s', (_name, act, expectedIds, expectedIndex) => {
    const store = createPlayerStore(env())
    act(store.getState())
    const s = store.getState()
    expect(ids(s)).toEqual(expectedIds)
    expect(s.index).toBe(expectedIndex)
    expect(s.isPlaying).toBe(true)
    expect(s.position).toBe(0)
  })

  it('addToQueue on an empty player loads the first item paused at 0', () => {
    const store = createPlayerStore(env())
    store.getState().addToQueue(list('a', 'b'))
    expect(view(store.getState())).toMatchObject({ ids: ['a', 'b'], index: 0, isPlaying: false, position: 0 })
  })

  it('changes nothing for empty lists', () => {
    const store = loaded(1)
    const before = store.getState()
    let calls = 0
    store.subscribe(() => calls++)
    before.playQueue([])
    before.playNext([])
    before.addToQueue([])
    expect(calls).toBe(0)
    expect(store.getState()).toBe(before)
  })

  it('makes fresh items on every start, numbered in creation order', () => {
    const e = env([0.123456789])
    const store = createPlayerStore(e)
    store.getState().playQueue(list('a', 'a'))
    const first = store.getState().queue
    store.getState().playQueue(list('a'))
    const second = store.getState().queue
    expect(first.map((i) => i._order)).toEqual([1, 2])
    expect(second[0]!._order).toBe(3)
    expect(first[0]!._uid).toMatch(/^qi_1_[0-9a-z]{5}$/)
    expect(new Set([...first, ...second].map((i) => i._uid)).size).toBe(3)
    expect(first[0]!.title).toBe('A')
  })

  it('shuffles only after the start item, and starts with it', () => {
    // random 0 always swaps r with position 0 of the tail: a rotation we can predict.
    const store = createPlayerStore(env([0]))
    store.getState().toggleShuffle()
    store.getState().playQueue(list('a', 'b', 'c', 'd', 'e', 'f'), 2)
    const s = store.getState()
    expect(ids(s).slice(0, 3)).toEqual(['a', 'b', 'c'])
    expect(s.index).toBe(2)
    expect(ids(s).slice(3)).toEqual(['e', 'f', 'd'])
  })

  it('leaves a tail of one alone when shuffling at start', () => {
    const store = createPlayerStore(env([0]))
    store.getState().toggleShuffle()
    store.getState().playQueue(list('a', 'b', 'c'), 1)
    expect(ids(store.getState())).toEqual(['a', 'b', 'c'])
  })
})

describe('queue editing', () => {
  it('inserts "play next" after the current item and "add to queue" at the end, in order', () => {
    const store = loaded(1)
    store.getState().playNext(list('x', 'y'))
    store.getState().addToQueue(track('z'))
    expect(view(store.getState())).toMatchObject({ ids: ['a', 'b', 'x', 'y', 'c', 'd', 'z'], index: 1 })
  })

  it.each([
    ['an unknown uid', () => 'nope', ['a', 'b', 'c', 'd'], 2],
    ['the current item', (s: PlayerState) => s.queue[2]!._uid, ['a', 'b', 'c', 'd'], 2],
    ['an item before the current one', (s: PlayerState) => s.queue[0]!._uid, ['b', 'c', 'd'], 1],
    ['an item after the current one', (s: PlayerState) => s.queue[3]!._uid, ['a', 'b', 'c'], 2],
  ])('removeFromQueue of %s', (_name, uidOf, expectedIds, expectedIndex) => {
    const store = loaded(2)
    const current = store.getState().current()
    store.getState().removeFromQueue(uidOf(store.getState()))
    const s = store.getState()
    expect(ids(s)).toEqual(expectedIds)
    expect(s.index).toBe(expectedIndex)
    expect(s.current()).toBe(current)
  })

  it('removes one of two entries of the same track by its uid', () => {
    const store = loaded(0, list('a', 'b', 'b'))
    store.getState().removeFromQueue(store.getState().queue[2]!._uid)
    expect(ids(store.getState())).toEqual(['a', 'b'])
    expect(store.getState().queue[1]!._uid).not.toBe(undefined)
  })

  it('jumps to a uid and ignores an unknown one', () => {
    const store = loaded(0)
    store.getState().pause()
    store.getState().seek(40)
    store.getState().jumpTo('missing')
    expect(store.getState().index).toBe(0)
    store.getState().jumpTo(store.getState().queue[3]!._uid)
    expect(view(store.getState())).toMatchObject({ index: 3, position: 0, isPlaying: true })
  })

  it('replaces and clears only what follows the current item', () => {
    const store = loaded(1)
    const [, , c, d] = store.getState().queue
    store.getState().setUpcoming([d!, c!])
    expect(ids(store.getState())).toEqual(['a', 'b', 'd', 'c'])
    store.getState().clearQueue()
    expect(view(store.getState())).toMatchObject({ ids: ['a', 'b'], index: 1 })
  })

  it('keeps upcoming stable between updates that do not touch the queue', () => {
    const store = loaded(1)
    const first = selectUpcoming(store.getState())
    store.getState().setPosition(12)
    store.getState().setVolume(0.3)
    expect(selectUpcoming(store.getState())).toBe(first)
    expect(store.getState().upcoming()).toBe(store.getState().upcoming())
    expect(first.map((i) => i.id)).toEqual(['c', 'd'])
    store.getState().next()
    expect(selectUpcoming(store.getState()).map((i) => i.id)).toEqual(['d'])
    expect(createPlayerStore(env()).getState().upcoming()).toEqual([])
  })
})

describe('transport', () => {
  it.each([
    ['next in the middle', 1, 'off', 0, (s: PlayerState) => s.next(), { index: 2, isPlaying: true, position: 0 }],
    ['next on the last with repeat off stops rewound', 3, 'off', 50, (s: PlayerState) => s.next(), { index: 3, isPlaying: false, position: 0, pendingSeek: 0 }],
    ['next on the last with repeat one stops too', 3, 'one', 50, (s: PlayerState) => s.next(), { index: 3, isPlaying: false, position: 0, pendingSeek: 0 }],
    ['next on the last with repeat all wraps', 3, 'all', 50, (s: PlayerState) => s.next(), { index: 0, isPlaying: true, position: 0 }],
    ['prev at 3.0 s goes back', 2, 'off', 3, (s: PlayerState) => s.prev(), { index: 1, isPlaying: true, position: 0 }],
    ['prev at 3.1 s restarts', 2, 'off', 3.1, (s: PlayerState) => s.prev(), { index: 2, isPlaying: true, position: 0, pendingSeek: 0 }],
    ['prev on the first item restarts', 0, 'all', 1, (s: PlayerState) => s.prev(), { index: 0, isPlaying: true, position: 0, pendingSeek: 0 }],
  ] as const)('%s', (_name, at, repeat, position, act, expected) => {
    const store = loaded(at)
    while (store.getState().repeat !== repeat) store.getState().cycleRepeat()
    store.getState().setPosition(position)
    act(store.getState())
    expect(view(store.getState())).toMatchObject(expected)
  })

  it('does nothing without a current item', () => {
    const store = createPlayerStore(env())
    const before = store.getState()
    before.toggle()
    before.prev()
    before.next()
    expect(store.getState()).toBe(before)
    expect(before.current()).toBe(null)
  })

  it('toggles and pauses a loaded item', () => {
    const store = loaded(0)
    store.getState().toggle()
    expect(store.getState().isPlaying).toBe(false)
    store.getState().toggle()
    store.getState().pause()
    expect(store.getState().isPlaying).toBe(false)
  })

  it.each([
    ['seek -5 stores 0', (s: PlayerState) => s.seek(-5), { position: 0, pendingSeek: 0 }],
    ['seek past the end is kept', (s: PlayerState) => s.seek(9999), { position: 9999, pendingSeek: 9999 }],
    ['seek NaN is ignored', (s: PlayerState) => s.seek(NaN), { position: 7, pendingSeek: null }],
    ['seek Infinity is ignored', (s: PlayerState) => s.seek(Infinity), { position: 7, pendingSeek: null }],
    ['setVolume 1.4 stores 1 and unmutes', (s: PlayerState) => s.setVolume(1.4), { volume: 1, muted: false }],
    ['setVolume -1 stores 0', (s: PlayerState) => s.setVolume(-1), { volume: 0, muted: false }],
    ['setVolume NaN is ignored', (s: PlayerState) => s.setVolume(NaN), { volume: 0.8, muted: true }],
    ['toggleMute keeps the volume', (s: PlayerState) => s.toggleMute(), { volume: 0.8, muted: false }],
    ['toggleSpatial restarts at 0', (s: PlayerState) => s.toggleSpatial(), { spatial: true, position: 0, pendingSeek: 0 }],
  ])('%s', (_name, act, expected) => {
    const store = loaded(0)
    store.getState().toggleMute()
    store.getState().setPosition(7)
    act(store.getState())
    expect(store.getState()).toMatchObject(expected)
  })

  it('cycles repeat off → all → one → off', () => {
    const store = createPlayerStore(env())
    const seen = [0, 1, 2].map(() => {
      store.getState().cycleRepeat()
      return store.getState().repeat
    })
    expect(seen).toEqual(['all', 'one', 'off'])
  })
})

describe('shuffle toggling', () => {
  it('restores creation order when turned off, also after a drag and a play next', () => {
    const store = loaded(1, list('a', 'b', 'c', 'd', 'e'), env([0.7, 0.2, 0.5]))
    store.getState().toggleShuffle()
    const [, , c, d, e] = [...store.getState().queue].sort((x, y) => x._order - y._order)
    store.getState().setUpcoming([e!, c!, d!])
    store.getState().playNext(track('x'))
    store.getState().toggleShuffle()
    // "x" was made last, so it moves behind the items queued before it.
    expect(ids(store.getState())).toEqual(['a', 'b', 'c', 'd', 'e', 'x'])
    expect(store.getState().shuffle).toBe(false)
  })

  it('keeps the items and the head and the current item, for any random source', () => {
    for (let seed = 1; seed <= 200; seed++) {
      const random = seeded(seed)
      // Every other seed numbers items far apart, as after many queues came and went.
      const sparse = (() => {
        let order = 0
        return () => (order += 1 + Math.floor(random() * 5000))
      })()
      const store = createPlayerStore({ random, nextOrder: seed % 2 ? env().nextOrder : sparse })
      const n = 1 + Math.floor(random() * 12)
      const tracks = Array.from({ length: n }, (_, i) => track(`t${i % 5}`))
      const at = Math.floor(random() * n)
      store.getState().playQueue(tracks, at)
      const before = store.getState().queue
      const current = store.getState().current()
      store.getState().toggleShuffle()
      const on = store.getState()
      expect(on.current()).toBe(current)
      expect(on.queue.slice(0, at + 1)).toEqual(before.slice(0, at + 1))
      expect([...on.queue].sort((x, y) => x._order - y._order)).toEqual(before)
      store.getState().toggleShuffle()
      expect(store.getState().queue).toEqual(before)
    }
  })
})

describe('catalogue changes and resets', () => {
  it('takes new titles and covers but keeps the source, and drops deleted tracks except the current one', () => {
    const store = loaded(1, list('a', 'b', 'c', 'b'))
    const edited = track('c', { title: 'Renamed', audioUrl: '/media/other.wav', artwork: ['#000', '#000', '#000', '#000'] })
    store.getState().refreshItems(new Map([['c', edited]]), new Set(['a', 'b']))
    const s = store.getState()
    expect(ids(s)).toEqual(['b', 'c'])
    expect(s.index).toBe(0)
    expect(s.queue[1]).toMatchObject({ title: 'Renamed', audioUrl: '/media/c.wav', artwork: ['#000', '#000', '#000', '#000'] })
  })

  it('wakes nobody when a refetched list brings nothing new', () => {
    const store = loaded(0, list('a', 'b'))
    const before = store.getState()
    store.getState().refreshItems(new Map([['a', track('a')]]))
    expect(store.getState()).toBe(before)
  })

  it('reset empties the player but keeps the volume', () => {
    const store = loaded(2)
    store.getState().setVolume(0.3)
    store.getState().toggleQueue()
    store.getState().cycleRepeat()
    store.getState().reset()
    expect(store.getState()).toMatchObject({ queue: [], index: -1, isPlaying: false, queueOpen: false, repeat: 'off', volume: 0.3 })
  })
})

describe('playFromList', () => {
  it('plays the list from the row, or toggles when the row is the current track', () => {
    const store = createPlayerStore(env())
    const shown = list('a', 'b', 'c')
    playFromList(shown, 1, store)
    expect(view(store.getState())).toMatchObject({ ids: ['a', 'b', 'c'], index: 1, isPlaying: true })
    const queue = store.getState().queue
    playFromList(shown, 1, store)
    expect(store.getState()).toMatchObject({ isPlaying: false, queue })
    playFromList(shown, 2, store)
    expect(view(store.getState())).toMatchObject({ index: 2, isPlaying: true })
  })
})

describe('randomTag', () => {
  it.each([
    [0, '00000'],
    [0.5, 'i0000'],
    [0.9999999999, 'zzzzz'],
    [1, '00000'],
  ])('random %s gives %s', (r, tag) => {
    expect(randomTag(() => r)).toBe(tag)
  })
})
