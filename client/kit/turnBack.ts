// Turning a move between pages back before any page is drawn for it, for guards that ask
// before unsaved work is left (lyric drafts, the settings page). A guard listens to
// "hashchange" from the start, so it hears of a move before the shell's route does.

let turning = false

/** Whether the hash change being heard is the one `turnBack` sends. */
export function turningBack(): boolean {
  return turning
}

/**
 * Back to the address the change left, without a new history entry. Listeners after the
 * caller never hear of the move; one that already did reads the address again on the event
 * sent here.
 */
export function turnBack(e: HashChangeEvent): void {
  e.stopImmediatePropagation()
  turning = true
  try {
    history.replaceState(history.state, '', e.oldURL)
    window.dispatchEvent(new HashChangeEvent('hashchange', { oldURL: e.newURL, newURL: e.oldURL }))
  } finally {
    turning = false
  }
}
