// The rules that turn a vaelo's stored `trackIds` into a new list: adding, removing and
// reordering. Each takes the stored list, which may hold ids the library does not show;
// those stay in place and travel back to the service untouched.

/** The stored ids followed by the added ids it does not hold yet, in the order given. */
export function addTrackIds(current: readonly string[], added: readonly string[]): string[] {
  const seen = new Set(current)
  const next = [...current]
  for (const id of added) {
    if (!seen.has(id)) {
      seen.add(id)
      next.push(id)
    }
  }
  return next
}

export function removeTrackIds(current: readonly string[], removed: readonly string[]): string[] {
  const gone = new Set(removed)
  return current.filter((id) => !gone.has(id))
}

/**
 * Drop before position p of the displayed list (p equal to its length: the end), dragged ids
 * in drag order. The displayed position is first mapped onto the stored list (the row under
 * the pointer, or the end), so ids the page does not show never shift the drop.
 */
export function reorderTrackIds(
  current: readonly string[],
  position: number,
  dragged: readonly string[],
  displayed: readonly string[] = current,
): string[] {
  const target = displayed[position]
  const p = target === undefined ? current.length : Math.max(0, current.indexOf(target))
  return reorderAtStored(current, p, dragged)
}

/** The reorder rule on the stored list itself. */
export function reorderAtStored(current: readonly string[], p: number, dragged: readonly string[]): string[] {
  const moving = new Set(dragged)
  const rest = current.filter((id) => !moving.has(id))
  let k = 0
  for (let i = 0; i < Math.min(p, current.length); i++) if (moving.has(current[i])) k++
  const q = Math.max(0, p - k)
  const unique = [...new Set(dragged)]
  return [...rest.slice(0, q), ...unique, ...rest.slice(q)]
}

export function sameIds(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((id, i) => id === b[i])
}
