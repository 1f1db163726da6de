// How lists of vaelos are ordered, narrowed, grouped and judged for release.

import type { Track, Vaelo } from '../../service/records'

export type VaeloOrder = 'recent' | 'name' | 'size'

const collator = new Intl.Collator(undefined, { numeric: true })
const time = (value: string | null | undefined) => {
  const t = value ? Date.parse(value) : Number.NaN
  return Number.isNaN(t) ? 0 : t
}

/** "Recent" newest first, "Name" by locale, "Size" largest first; ties keep the service's order. */
export function orderVaelos<V extends Pick<Vaelo, 'name' | 'trackIds' | 'updatedAt'>>(vaelos: readonly V[], order: VaeloOrder): V[] {
  const compare: (a: V, b: V) => number =
    order === 'name'
      ? (a, b) => collator.compare(a.name ?? '', b.name ?? '')
      : order === 'size'
        ? (a, b) => (b.trackIds?.length ?? 0) - (a.trackIds?.length ?? 0)
        : (a, b) => time(b.updatedAt) - time(a.updatedAt)
  return [...vaelos].sort(compare)
}

/** Tags that at least one vaelo carries, in tag-list order. */
export function vaeloTagChoices<T extends { id: string }>(tags: readonly T[], vaelos: readonly Pick<Vaelo, 'tagIds'>[]): T[] {
  const used = new Set(vaelos.flatMap((v) => v.tagIds ?? []))
  return tags.filter((t) => used.has(t.id))
}

export function vaelosWithTags<V extends Pick<Vaelo, 'tagIds'>>(vaelos: readonly V[], chosen: readonly string[]): V[] {
  if (chosen.length === 0) return [...vaelos]
  return vaelos.filter((v) => chosen.every((id) => (v.tagIds ?? []).includes(id)))
}

export interface FolderGroup<V> {
  folder: string
  vaelos: V[]
}

/** The sidebar: unfiled vaelos in the service's order, then one group per folder by name. */
export function groupByFolder<V extends Pick<Vaelo, 'folder'>>(vaelos: readonly V[]): { unfiled: V[]; folders: FolderGroup<V>[] } {
  const unfiled: V[] = []
  const byFolder = new Map<string, V[]>()
  for (const v of vaelos) {
    const folder = v.folder ?? ''
    if (!folder) unfiled.push(v)
    else byFolder.set(folder, [...(byFolder.get(folder) ?? []), v])
  }
  const folders = [...byFolder.entries()]
    .sort(([a], [b]) => collator.compare(a, b))
    .map(([folder, list]) => ({ folder, vaelos: list }))
  return { unfiled, folders }
}

/** Every folder name any vaelo uses, for the folder field's suggestions. */
export function folderNames(vaelos: readonly Pick<Vaelo, 'folder'>[]): string[] {
  return [...new Set(vaelos.map((v) => v.folder ?? '').filter(Boolean))].sort((a, b) => collator.compare(a, b))
}

/** A vaelo's displayed tracks: its ids in order, looked up in the library; unknown ids skipped. */
export function displayedTracks<T extends { id: string }>(trackIds: readonly string[] | undefined, byId: ReadonlyMap<string, T>): T[] {
  const out: T[] = []
  for (const id of trackIds ?? []) {
    const t = byId.get(id)
    if (t) out.push(t)
  }
  return out
}

export type Tone = 'ok' | 'partial' | 'none'
export interface ReadinessBadge {
  label: string
  tone: Tone
}

type ReadinessTrack = Pick<Track, 'releaseInfo' | 'clearance'>

/** The release board's three badges over the vaelo's tracks found in the library. */
export function releaseReadinessBadges(
  vaelo: Pick<Vaelo, 'artworkUrl' | 'releaseInfo'>,
  tracks: readonly ReadinessTrack[],
): [ReadinessBadge, ReadinessBadge, ReadinessBadge] {
  const c = tracks.length
  const u = tracks.filter((t) => Boolean(t.releaseInfo?.isrc)).length
  const f = tracks.filter((t) => t.clearance?.status === 'cleared' || t.clearance?.status === 'one-stop').length
  const upc = Boolean(vaelo.releaseInfo?.upc)
  return [
    { label: 'Art', tone: vaelo.artworkUrl ? 'ok' : 'none' },
    {
      label: c > 0 ? `ISRC ${u}/${c}` : 'Meta',
      tone: upc && c > 0 && u === c ? 'ok' : upc || u > 0 ? 'partial' : 'none',
    },
    { label: c > 0 ? `Cleared ${f}/${c}` : 'Clearance', tone: c > 0 && f === c ? 'ok' : f > 0 ? 'partial' : 'none' },
  ]
}

/** Where a vaelo card links; everything else always opens "/vaelo/<id>". */
export function vaeloCardPath(vaelo: Pick<Vaelo, 'id' | 'kind'>): string {
  return `/${vaelo.kind === 'project' ? 'project' : 'vaelo'}/${encodeURIComponent(vaelo.id)}`
}

export function vaeloPath(id: string): string {
  return `/vaelo/${encodeURIComponent(id)}`
}
