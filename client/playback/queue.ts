// The player's state and every transition on it, as pure functions: each takes the
// current record (and the arguments) and returns the fields that change, or the record
// itself when nothing does. The store applies each result with one update.
import type { Track } from '../service'

export type RepeatMode = 'off' | 'all' | 'one'

/** A queue entry: the track it was made from plus its own identity. */
export type QueueItem = Track & {
  /** "qi_<order>_<five random characters>": the same track can stand in the queue twice. */
  _uid: string
  /** Creation order; only used to undo shuffling. */
  _order: number
}

export interface PlayerData {
  queue: readonly QueueItem[]
  index: number
  isPlaying: boolean
  loading: boolean
  position: number
  volume: number
  muted: boolean
  shuffle: boolean
  repeat: RepeatMode
  spatial: boolean
  expanded: boolean
  queueOpen: boolean
  pendingSeek: number | null
}

export const PLAYER_DEFAULTS: PlayerData = {
  queue: [],
  index: -1,
  isPlaying: false,
  loading: false,
  position: 0,
  volume: 0.8,
  muted: false,
  shuffle: false,
  repeat: 'off',
  spatial: false,
  expanded: false,
  queueOpen: false,
  pendingSeek: null,
}

/** Where items get their randomness and creation numbers; tests pass their own. */
export interface QueueEnv {
  random(): number
  nextOrder(): number
}

/** The page-wide counter: the first item ever made has 1. */
export function pageEnv(): QueueEnv {
  let order = 0
  return { random: Math.random, nextOrder: () => ++order }
}

export const RESTART_THRESHOLD_SECONDS = 3

type Change = Partial<PlayerData>

export function currentOf(s: Pick<PlayerData, 'queue' | 'index'>): QueueItem | null {
  return s.index >= 0 && s.index < s.queue.length ? s.queue[s.index]! : null
}

const FIVE_BASE36_DIGITS = 36 ** 5

/** Five random base-36 characters (an integer's digits: far cheaper than a fraction's). */
export function randomTag(random: () => number): string {
  return (Math.floor(random() * FIVE_BASE36_DIGITS) % FIVE_BASE36_DIGITS).toString(36).padStart(5, '0')
}

/**
 * Fresh entries for tracks entering the queue. The counter alone keeps uids apart within the
 * page; the random tag is drawn once per batch, since making 50,000 random texts costs more
 * than copying the tracks.
 */
export function makeItems(tracks: readonly Track[], env: QueueEnv): QueueItem[] {
  const items = new Array<QueueItem>(tracks.length)
  const tag = `_${randomTag(env.random)}`
  for (let i = 0; i < tracks.length; i++) {
    const order = env.nextOrder()
    // A plain copy first, then the two fields: a spread with extra fields takes V8's slow
    // path, which matters when a whole library enters the queue.
    const item = { ...tracks[i]! } as QueueItem
    item._uid = 'qi_' + order + tag
    item._order = order
    items[i] = item
  }
  return items
}

/** Fisher–Yates in place: for r from the end down to 1, swap r with a uniform l in 0..r. */
export function shuffleInPlace<T>(list: T[], random: () => number): T[] {
  for (let r = list.length - 1; r >= 1; r--) {
    const l = Math.floor(random() * (r + 1))
    const t = list[r]!
    list[r] = list[l]!
    list[l] = t
  }
  return list
}

/** Keeps everything up to and including `at`; shuffles what follows. */
function shuffleAfter(items: QueueItem[], at: number, random: () => number): QueueItem[] {
  if (items.length - at - 1 > 1) shuffleTail(items, at + 1, random)
  return items
}

function asList(input: Track | readonly Track[]): readonly Track[] {
  return Array.isArray(input) ? (input as readonly Track[]) : [input as Track]
}

function start(s: PlayerData, tracks: readonly Track[], at: number, env: QueueEnv): Change {
  let queue = makeItems(tracks, env)
  if (s.shuffle) queue = shuffleAfter(queue, at, env.random)
  return { queue, index: at, isPlaying: true, position: 0 }
}

export function playTrack(s: PlayerData, track: Track, list: readonly Track[] | undefined, env: QueueEnv): Change {
  const tracks = list && list.length > 0 ? list : [track]
  const found = tracks.findIndex((t) => t.id === track.id)
  return start(s, tracks, found < 0 ? 0 : found, env)
}

export function playQueue(s: PlayerData, list: readonly Track[], at: number, env: QueueEnv): Change | PlayerData {
  if (list.length === 0) return s
  const index = Number.isFinite(at) ? Math.min(Math.max(0, Math.trunc(at)), list.length - 1) : 0
  return start(s, list, index, env)
}

function nothingLoaded(s: PlayerData): boolean {
  return s.index < 0 || s.queue.length === 0
}

function enqueue(s: PlayerData, input: Track | readonly Track[], env: QueueEnv, where: 'next' | 'end'): Change | PlayerData {
  const tracks = asList(input)
  if (tracks.length === 0) return s
  const items = makeItems(tracks, env)
  if (nothingLoaded(s)) return { queue: items, index: 0, isPlaying: where === 'next', position: 0 }
  const at = where === 'next' ? s.index + 1 : s.queue.length
  return { queue: [...s.queue.slice(0, at), ...items, ...s.queue.slice(at)] }
}

export const playNext = (s: PlayerData, input: Track | readonly Track[], env: QueueEnv) => enqueue(s, input, env, 'next')
export const addToQueue = (s: PlayerData, input: Track | readonly Track[], env: QueueEnv) => enqueue(s, input, env, 'end')

export function jumpTo(s: PlayerData, uid: string): Change | PlayerData {
  const at = s.queue.findIndex((item) => item._uid === uid)
  if (at < 0) return s
  return { index: at, position: 0, isPlaying: true }
}

export function removeFromQueue(s: PlayerData, uid: string): Change | PlayerData {
  const at = s.queue.findIndex((item) => item._uid === uid)
  if (at < 0 || at === s.index) return s
  const queue = s.queue.filter((_, i) => i !== at)
  return { queue, index: at < s.index ? s.index - 1 : s.index }
}

export function setUpcoming(s: PlayerData, items: readonly QueueItem[]): Change | PlayerData {
  if (nothingLoaded(s)) return s
  return { queue: [...s.queue.slice(0, s.index + 1), ...items] }
}

export function clearQueue(s: PlayerData): Change | PlayerData {
  if (nothingLoaded(s) || s.index === s.queue.length - 1) return s
  return { queue: s.queue.slice(0, s.index + 1) }
}

export function toggle(s: PlayerData): Change | PlayerData {
  if (!currentOf(s)) return s
  return { isPlaying: !s.isPlaying }
}

export function next(s: PlayerData): Change | PlayerData {
  if (s.queue.length === 0) return s
  let candidate = s.index + 1
  if (candidate >= s.queue.length) {
    if (s.repeat !== 'all') return { isPlaying: false, position: 0, pendingSeek: 0 }
    candidate = 0
  }
  return { index: candidate, position: 0, isPlaying: true }
}

export function prev(s: PlayerData): Change | PlayerData {
  // Without a current item there is nothing to restart, and playing nothing is not a state.
  if (!currentOf(s)) return s
  if (s.position > RESTART_THRESHOLD_SECONDS || s.index <= 0) return { position: 0, pendingSeek: 0, isPlaying: true }
  return { index: s.index - 1, position: 0, isPlaying: true }
}

const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v)

export function seek(s: PlayerData, seconds: number): Change | PlayerData {
  if (!finite(seconds)) return s
  const at = Math.max(0, seconds)
  return { position: at, pendingSeek: at }
}

export function setVolume(s: PlayerData, volume: number): Change | PlayerData {
  if (!finite(volume)) return s
  return { volume: Math.min(1, Math.max(0, volume)), muted: false }
}

export function toggleShuffle(s: PlayerData, env: QueueEnv): Change {
  const shuffle = !s.shuffle
  if (s.queue.length <= 1) return { shuffle }
  const queue = s.queue.slice()
  const from = s.index + 1
  if (shuffle) shuffleTail(queue, from, env.random)
  else inCreationOrder(queue, from)
  return { shuffle, queue }
}

/** Fisher–Yates over list[from..] in place. */
function shuffleTail<T>(list: T[], from: number, random: () => number): void {
  for (let r = list.length - 1; r > from; r--) {
    const l = from + Math.floor(random() * (r - from + 1))
    const t = list[r]!
    list[r] = list[l]!
    list[l] = t
  }
}

/**
 * Puts list[from..] back in creation order, in place. Creation numbers are distinct integers,
 * mostly close together, so each item goes straight to its slot: a long queue is unshuffled
 * in one pass instead of a comparison sort. Far-apart numbers fall back to sorting.
 */
function inCreationOrder(list: QueueItem[], from: number): void {
  const n = list.length - from
  if (n <= 1) return
  let min = Infinity
  let max = -Infinity
  for (let i = from; i < list.length; i++) {
    const o = list[i]!._order
    if (o < min) min = o
    if (o > max) max = o
  }
  const sortTail = () => {
    const tail = list.slice(from).sort((a, b) => a._order - b._order)
    for (let k = 0; k < n; k++) list[from + k] = tail[k]!
  }
  const span = max - min + 1
  if (!Number.isSafeInteger(span) || span > 4 * n) return sortTail()
  // Filled up front: a packed array, not a holey one, is several times faster to fill in.
  const slots = new Array<QueueItem | null>(span).fill(null)
  for (let i = from; i < list.length; i++) {
    const item = list[i]!
    const at = item._order - min
    // Not whole or already taken: creation numbers were not what they should be; sort instead.
    if (!Number.isInteger(at) || slots[at] !== null) return sortTail()
    slots[at] = item
  }
  let w = from
  for (let k = 0; k < span; k++) {
    const item = slots[k]
    if (item !== null) list[w++] = item
  }
}

const REPEAT_CYCLE: Record<RepeatMode, RepeatMode> = { off: 'all', all: 'one', one: 'off' }

export function cycleRepeat(s: PlayerData): Change {
  return { repeat: REPEAT_CYCLE[s.repeat] ?? 'off' }
}

export function toggleSpatial(s: PlayerData): Change {
  return { spatial: !s.spatial, position: 0, pendingSeek: 0 }
}

/**
 * Everything that belongs to one member's space; the device's volume stays. Used when the
 * member or the workspace changes, so nobody can play the previous space's tracks.
 */
export function reset(s: PlayerData): Change {
  return { ...PLAYER_DEFAULTS, volume: s.volume, muted: s.muted }
}

// Lists are refetched whole, so equal covers and analyses arrive as new objects.
function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false
  return JSON.stringify(a) === JSON.stringify(b)
}

/** The fields a catalogue edit may change on a queued entry; its sources stay as they are. */
const REFRESHED = ['title', 'artistName', 'artwork', 'artworkUrl', 'status', 'isExplicit', 'analysis'] as const

/**
 * Brings queued entries up to date with edited tracks and drops entries whose track was
 * deleted. The current entry keeps playing even when its track is gone. Returns the record
 * itself when nothing changed, so subscribers are not woken for nothing.
 */
export function refreshItems(
  s: PlayerData,
  changed: ReadonlyMap<string, Track>,
  deleted: ReadonlySet<string>,
): Change | PlayerData {
  if (s.queue.length === 0 || (changed.size === 0 && deleted.size === 0)) return s
  const current = currentOf(s)
  let touched = false
  const queue: QueueItem[] = []
  let index = s.index
  s.queue.forEach((item, i) => {
    if (item !== current && deleted.has(item.id)) {
      touched = true
      if (i < s.index) index--
      return
    }
    const fresh = changed.get(item.id)
    if (fresh && REFRESHED.some((k) => fresh[k] !== undefined && !sameValue(fresh[k], item[k]))) {
      touched = true
      const update: Partial<Track> = {}
      for (const k of REFRESHED) if (fresh[k] !== undefined) (update as Record<string, unknown>)[k] = fresh[k]
      queue.push({ ...item, ...update })
      return
    }
    queue.push(item)
  })
  return touched ? { queue, index } : s
}
