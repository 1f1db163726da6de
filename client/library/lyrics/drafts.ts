// Lyric edits not yet saved, kept per track outside the panel: switching tabs on the track
// page does not lose them. While any are kept, leaving the track's page asks first, and so
// does closing or reloading the window.

import type { LyricLine } from '../../service/records'
import { resolveRoute, routeFromHash } from '../../kit/routes'
import { turnBack, turningBack } from '../../kit/turnBack'

export interface LyricDraft {
  lines: LyricLine[]
  adding: boolean
}

export const LEAVE_QUESTION = 'Your lyric edits aren’t saved. Leave without saving them?'

const drafts = new Map<string, LyricDraft>()
let guarding = false

function trackOfHash(hash: string): string | null {
  const page = resolveRoute(routeFromHash(hash))
  return page.kind === 'track' ? page.id : null
}

function onBeforeUnload(e: BeforeUnloadEvent) {
  if (!drafts.size) return
  e.preventDefault()
  e.returnValue = ''
}

function onHashChange(e: HashChangeEvent) {
  if (turningBack() || !drafts.size) return
  const from = trackOfHash(new URL(e.oldURL).hash)
  const to = trackOfHash(new URL(e.newURL).hash)
  if (!from || from === to || !drafts.has(from)) return
  if (window.confirm(LEAVE_QUESTION)) {
    drafts.delete(from)
    sync()
    return
  }
  turnBack(e)
}

function sync() {
  if (typeof window === 'undefined') return
  const want = drafts.size > 0
  if (want === guarding) return
  guarding = want
  if (want) window.addEventListener('beforeunload', onBeforeUnload)
  else window.removeEventListener('beforeunload', onBeforeUnload)
}

// Listening from the start puts this listener before the shell's route, which then never
// draws the page being left when the member stays.
if (typeof window !== 'undefined') window.addEventListener('hashchange', onHashChange)

export const lyricDrafts = {
  get: (trackId: string): LyricDraft | undefined => drafts.get(trackId),
  set(trackId: string, draft: LyricDraft) {
    drafts.set(trackId, draft)
    sync()
  },
  clear(trackId: string) {
    if (drafts.delete(trackId)) sync()
  },
}
