// Workflow presets: how a member's way of working shapes the sidebar, the words
// the interface uses and the library's opening sort and view.

/** The library's sort columns, as the sort record names them. */
export type SortField = 'addedAt' | 'title' | 'artist' | 'bpm' | 'key' | 'duration' | 'status'
export type SortDir = 'asc' | 'desc'
export type TrackPanel = 'deliverables' | 'credits' | 'release' | 'rights'

export interface WorkflowPreset {
  id: string
  label: string
  tagline: string
  nav: string[]
  more: string[]
  navLabels: Record<string, string>
  terms: Record<string, string>
  library: { sort: { field: SortField; dir: SortDir }; view: 'grid' | 'list' } | null
  musicalMeta: boolean
  clearanceMeta: boolean
  trackPanels: TrackPanel[]
}

function preset(p: Pick<WorkflowPreset, 'id' | 'label' | 'tagline' | 'nav'> & Partial<WorkflowPreset>): WorkflowPreset {
  return { more: [], navLabels: {}, terms: {}, library: null, musicalMeta: false, clearanceMeta: false, trackPanels: [], ...p }
}

export const WORKFLOW_PRESETS: readonly WorkflowPreset[] = [
  preset({
    id: 'default',
    label: 'Default',
    tagline: 'The full vaelo, exactly as designed.',
    nav: ['/recents', '/library', '/vaelos', '/stratosphere', '/artists', '/videos', '/inboxes', '/shared', '/sent'],
  }),
  preset({
    id: 'artist',
    label: 'Artist',
    tagline: 'Make, organize, and share your music.',
    nav: ['/library', '/vaelos', '/recents', '/videos', '/shared', '/sent'],
    more: ['/stratosphere', '/artists', '/inboxes'],
    library: { sort: { field: 'addedAt', dir: 'desc' }, view: 'grid' },
  }),
  preset({
    id: 'producer',
    label: 'Producer',
    tagline: 'Beats, sorted by key and tempo.',
    nav: ['/library', '/vaelos', '/sent', '/shared', '/stratosphere', '/recents'],
    more: ['/artists', '/videos', '/inboxes'],
    navLabels: { '/library': 'Beats' },
    terms: { library: 'Beats' },
    library: { sort: { field: 'bpm', dir: 'asc' }, view: 'list' },
    musicalMeta: true,
    trackPanels: ['deliverables', 'credits'],
  }),
  preset({
    id: 'dj',
    label: 'DJ',
    tagline: 'Dig, build sets, sync to your decks.',
    nav: ['/library', '/vaelos', '/shared', '/recents', '/sent'],
    more: ['/stratosphere', '/artists', '/inboxes', '/videos'],
    navLabels: { '/library': 'Vaelo dig', '/vaelos': 'Vaelos' },
    terms: { library: 'Vaelo dig' },
    library: { sort: { field: 'bpm', dir: 'asc' }, view: 'list' },
    musicalMeta: true,
  }),
  preset({
    id: 'engineer',
    label: 'Mixing Engineer',
    tagline: 'Sessions, revisions, and deliverables.',
    nav: ['/recents', '/library', '/vaelos', '/shared', '/sent'],
    more: ['/videos', '/stratosphere', '/artists', '/inboxes'],
    navLabels: { '/library': 'Sessions' },
    terms: { library: 'Sessions' },
    library: { sort: { field: 'addedAt', dir: 'desc' }, view: 'list' },
  }),
  preset({
    id: 'manager',
    label: 'Manager',
    tagline: 'Coordinate everything in one hub.',
    nav: ['/recents', '/shared', '/sent', '/library', '/vaelos', '/artists'],
    more: ['/stratosphere', '/inboxes', '/videos'],
    navLabels: { '/artists': 'Roster' },
    terms: { artists: 'Roster' },
  }),
  preset({
    id: 'label',
    label: 'Label',
    tagline: 'Catalog, releases, and demo intake.',
    nav: ['/vaelos', '/library', '/inboxes', '/stratosphere', '/artists', '/sent', '/shared'],
    more: ['/recents', '/videos'],
    navLabels: { '/library': 'Catalog', '/inboxes': 'Demos', '/artists': 'Roster' },
    terms: { library: 'Catalog', inboxes: 'Demos', artists: 'Roster' },
    library: { sort: { field: 'status', dir: 'asc' }, view: 'list' },
    clearanceMeta: true,
    trackPanels: ['release', 'credits'],
  }),
  preset({
    id: 'publisher',
    label: 'Publishing',
    tagline: 'Songs, writers, splits, and sync.',
    nav: ['/library', '/vaelos', '/stratosphere', '/artists', '/sent', '/shared'],
    more: ['/inboxes', '/recents', '/videos'],
    navLabels: { '/library': 'Catalog', '/artists': 'Writers', '/stratosphere': 'Sync' },
    terms: { library: 'Catalog', artists: 'Writers', stratosphere: 'Sync' },
    musicalMeta: true,
    clearanceMeta: true,
    trackPanels: ['credits', 'rights'],
  }),
  preset({
    id: 'sync',
    label: 'Sync',
    tagline: 'Briefs, search, and pitches.',
    nav: ['/library', '/vaelos', '/sent', '/shared', '/inboxes'],
    more: ['/artists', '/recents', '/videos'],
    navLabels: { '/stratosphere': 'Discover', '/library': 'Catalog', '/sent': 'Pitched' },
    terms: { stratosphere: 'Discover', library: 'Catalog', sent: 'Pitched' },
    musicalMeta: true,
    clearanceMeta: true,
    trackPanels: ['release', 'rights'],
  }),
]

const DEFAULT_PRESET = WORKFLOW_PRESETS[0]

/** The preset named by the member's `settings.workflow`; "default" when absent or unknown. */
export function effectivePreset(settings: { workflow?: unknown } | null | undefined): WorkflowPreset {
  const id = settings?.workflow
  return WORKFLOW_PRESETS.find((p) => p.id === id) ?? DEFAULT_PRESET
}

/** The preset's word for `word`, else the fallback ("library" → "Beats" for producers). */
export function term(preset: WorkflowPreset, word: string, fallback: string): string {
  return Object.hasOwn(preset.terms, word) ? preset.terms[word] : fallback
}
