// The window's one player. Screens start and control playback only through these
// operations; the engine turns the state into sound and reports the playhead back.
import type { Track } from '../service'
import { createStore, type ObservableStore } from '../kit/store'
import { gateStore, viewHold } from './viewHold'
import { useStore } from '../kit/useStore'
import * as q from './queue'
import type { PlayerData, QueueEnv, QueueItem } from './queue'

export type { PlayerData, QueueItem, RepeatMode } from './queue'
export { PLAYER_DEFAULTS, currentOf } from './queue'

export interface PlayerOperations {
  current(): QueueItem | null
  upcoming(): readonly QueueItem[]
  playTrack(track: Track, list?: readonly Track[]): void
  playQueue(list: readonly Track[], startIndex?: number): void
  playNext(input: Track | readonly Track[]): void
  addToQueue(input: Track | readonly Track[]): void
  jumpTo(uid: string): void
  removeFromQueue(uid: string): void
  setUpcoming(items: readonly QueueItem[]): void
  clearQueue(): void
  toggle(): void
  pause(): void
  next(): void
  prev(): void
  seek(seconds: number): void
  setPosition(seconds: number): void
  consumeSeek(): void
  setLoading(flag: boolean): void
  setVolume(volume: number): void
  toggleMute(): void
  toggleShuffle(): void
  cycleRepeat(): void
  toggleSpatial(): void
  setExpanded(flag: boolean): void
  toggleExpanded(): void
  setQueueOpen(flag: boolean): void
  toggleQueue(): void
  /** Empties the player for another member or workspace; volume stays. */
  reset(): void
  /** Takes edited titles, artists and covers into queued entries; drops deleted tracks. */
  refreshItems(changed: ReadonlyMap<string, Track>, deleted?: ReadonlySet<string>): void
}

export type PlayerState = PlayerData & PlayerOperations
export type PlayerStore = ObservableStore<PlayerState>

const NO_ITEMS: readonly QueueItem[] = Object.freeze([])

/**
 * The items after the current one. The answer is kept until the queue or the index
 * changes, so a view can select it without re-rendering on every store update.
 */
export function upcomingMemo(): (s: Pick<PlayerData, 'queue' | 'index'>) => readonly QueueItem[] {
  let queue: readonly QueueItem[] | null = null
  let index = -2
  let answer = NO_ITEMS
  return (s) => {
    if (s.queue !== queue || s.index !== index) {
      queue = s.queue
      index = s.index
      answer = q.currentOf(s) && s.index + 1 < s.queue.length ? s.queue.slice(s.index + 1) : NO_ITEMS
    }
    return answer
  }
}

export function createPlayerStore(env: QueueEnv = q.pageEnv()): PlayerStore {
  // Each operation is exactly one update: the transition returns the changed fields.
  type Data = PlayerData
  let store: PlayerStore
  const apply = (step: (s: Data) => Partial<Data> | Data) =>
    store.setState((s) => {
      const change = step(s)
      return change === s ? s : change
    })
  const upcoming = upcomingMemo()
  const operations: PlayerOperations = {
    current: () => q.currentOf(store.getState()),
    upcoming: () => upcoming(store.getState()),
    playTrack: (track, list) => apply((s) => q.playTrack(s, track, list, env)),
    playQueue: (list, startIndex = 0) => apply((s) => q.playQueue(s, list, startIndex, env)),
    playNext: (input) => apply((s) => q.playNext(s, input, env)),
    addToQueue: (input) => apply((s) => q.addToQueue(s, input, env)),
    jumpTo: (uid) => apply((s) => q.jumpTo(s, uid)),
    removeFromQueue: (uid) => apply((s) => q.removeFromQueue(s, uid)),
    setUpcoming: (items) => apply((s) => q.setUpcoming(s, items)),
    clearQueue: () => apply(q.clearQueue),
    toggle: () => apply(q.toggle),
    pause: () => apply((s) => (s.isPlaying ? { isPlaying: false } : s)),
    next: () => apply(q.next),
    prev: () => apply(q.prev),
    seek: (seconds) => apply((s) => q.seek(s, seconds)),
    setPosition: (seconds) => apply((s) => (s.position === seconds ? s : { position: seconds })),
    consumeSeek: () => apply((s) => (s.pendingSeek === null ? s : { pendingSeek: null })),
    setLoading: (flag) => apply((s) => (s.loading === flag ? s : { loading: flag })),
    setVolume: (volume) => apply((s) => q.setVolume(s, volume)),
    toggleMute: () => apply((s) => ({ muted: !s.muted })),
    toggleShuffle: () => apply((s) => q.toggleShuffle(s, env)),
    cycleRepeat: () => apply(q.cycleRepeat),
    toggleSpatial: () => apply(q.toggleSpatial),
    setExpanded: (flag) => apply((s) => (s.expanded === flag ? s : { expanded: flag })),
    toggleExpanded: () => apply((s) => ({ expanded: !s.expanded })),
    setQueueOpen: (flag) => apply((s) => (s.queueOpen === flag ? s : { queueOpen: flag })),
    toggleQueue: () => apply((s) => ({ queueOpen: !s.queueOpen })),
    reset: () => apply(q.reset),
    refreshItems: (changed, deleted = new Set()) => apply((s) => q.refreshItems(s, changed, deleted)),
  }
  store = createStore<PlayerState>({ ...q.PLAYER_DEFAULTS, ...operations })
  return store
}

/** The main window's player. */
export const playerStore: PlayerStore = createPlayerStore()

/** The player as the views see it (`usePlayer`) and as the engine does (`lead`). */
export const playerViews = gateStore(playerStore, viewHold)

/** One selection of the player; the selector must return a kept value, not a new array. */
export function usePlayer<T>(select: (s: PlayerState) => T): T {
  return useStore(playerViews.view, select)
}

export const selectCurrent = (s: PlayerState): QueueItem | null => q.currentOf(s)
const sharedUpcoming = upcomingMemo()
export const selectUpcoming = (s: PlayerState): readonly QueueItem[] => sharedUpcoming(s)

/**
 * A click on a track row or card: plays the shown list from that row, or pauses and resumes
 * when the row's track is already the current one.
 */
export function playFromList(list: readonly Track[], index: number, store: PlayerStore = playerStore): void {
  const s = store.getState()
  const track = list[index]
  if (track && q.currentOf(s)?.id === track.id) s.toggle()
  else s.playQueue(list, index)
}
