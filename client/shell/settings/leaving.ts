// Leaving the settings page with unsaved changes asks first. A move away (a link, the
// sidebar, back) is turned back at once and handed to the page, which asks in its own
// dialog and moves on when the member lets the changes go; closing or reloading the window
// asks through the web view.

import { resolveRoute, routeFromHash } from '../../kit/routes'
import { turnBack, turningBack } from '../../kit/turnBack'

export interface LeaveGuard {
  /** Whether there are changes that leaving would lose. */
  unsaved(): boolean
  /** Asks the member; `route` is where they were going. */
  ask(route: string): void
}

let guard: LeaveGuard | null = null

const onSettings = (hash: string) => resolveRoute(routeFromHash(hash)).kind === 'settings'

function onBeforeUnload(e: BeforeUnloadEvent) {
  if (!guard?.unsaved()) return
  e.preventDefault()
  e.returnValue = ''
}

function onHashChange(e: HashChangeEvent) {
  if (turningBack() || !guard) return
  const from = new URL(e.oldURL).hash
  const to = new URL(e.newURL).hash
  if (!onSettings(from) || onSettings(to) || !guard.unsaved()) return
  turnBack(e)
  guard.ask(routeFromHash(to))
}

// Listening from the start puts this listener before the shell's route, which then never
// draws the page being left while the member decides.
if (typeof window !== 'undefined') window.addEventListener('hashchange', onHashChange)

/** Guards leaving while the page is shown; returns the release. */
export function guardLeaving(next: LeaveGuard): () => void {
  guard = next
  window.addEventListener('beforeunload', onBeforeUnload)
  return () => {
    if (guard !== next) return
    guard = null
    window.removeEventListener('beforeunload', onBeforeUnload)
  }
}
