// The cached lists every library screen reads, and what the member's settings make of them.

import { useMemo } from 'react'
import { useQuery } from '@tanstack/react-query'
import { queries, type KeyNotation, type Tag, type Track, type User, type Vaelo } from '../service'
import { effectivePreset, type WorkflowPreset } from '../kit/presets'

const NO_TRACKS: Track[] = []
const NO_TAGS: Tag[] = []
const NO_VAELOS: Vaelo[] = []

// One index per list, shared by every screen and kept across page changes: at 50,000 tracks
// building it is a noticeable part of opening a page.
const indexes = new WeakMap<readonly Track[], ReadonlyMap<string, Track>>()

function tracksById(tracks: readonly Track[]): ReadonlyMap<string, Track> {
  let index = indexes.get(tracks)
  if (!index) {
    index = new Map(tracks.map((t) => [t.id, t]))
    indexes.set(tracks, index)
  }
  return index
}

export function useTracks() {
  const q = useQuery(queries.tracks())
  const tracks = q.data ?? NO_TRACKS
  const byId = tracksById(tracks)
  // A failed first load is not an empty library.
  const failed = q.data === undefined && q.isError ? { error: q.error, retry: () => void q.refetch() } : null
  return { tracks, byId, loading: q.data === undefined && q.isPending, failed }
}

export function useTags() {
  const tags = useQuery(queries.tags()).data ?? NO_TAGS
  const byId = useMemo(() => new Map(tags.map((t) => [t.id, t])), [tags])
  return { tags, byId }
}

export function useVaelos() {
  const q = useQuery(queries.vaelos())
  const failed = q.data === undefined && q.isError ? { error: q.error, retry: () => void q.refetch() } : null
  return { vaelos: q.data ?? NO_VAELOS, loaded: q.data !== undefined, failed }
}

export interface MemberView {
  user: User | null | undefined
  preset: WorkflowPreset
  notation: KeyNotation
}

export function useMember(): MemberView {
  const user = useQuery(queries.me()).data
  const preset = effectivePreset(user?.settings)
  const notation = user?.settings?.keyNotation ?? 'both'
  return { user, preset, notation }
}
