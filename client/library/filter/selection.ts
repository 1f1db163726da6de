// Selection of track rows: plain toggles, Shift ranges from the anchor, and keeping the
// selection to tracks that still exist.

export interface Selection {
  ids: ReadonlySet<string>
  anchor: string | null
}

export const EMPTY_SELECTION: Selection = { ids: new Set(), anchor: null }

/**
 * A click on a row's box. With Shift and an anchor among the shown rows, every row from the
 * anchor to this one joins the selection and none leaves; otherwise the row toggles. The row
 * becomes the anchor either way.
 */
export function clickSelect(selection: Selection, id: string, shift: boolean, shownIds: readonly string[]): Selection {
  const next = new Set(selection.ids)
  const from = shift && selection.anchor !== null ? shownIds.indexOf(selection.anchor) : -1
  const to = shownIds.indexOf(id)
  if (from >= 0 && to >= 0) {
    const [lo, hi] = from <= to ? [from, to] : [to, from]
    for (let i = lo; i <= hi; i++) next.add(shownIds[i])
  } else if (next.has(id)) next.delete(id)
  else next.add(id)
  return { ids: next, anchor: id }
}

/** Ids of tracks deleted elsewhere leave the selection; the same object comes back when none did. */
export function pruneSelection(selection: Selection, existing: { has(id: string): boolean }): Selection {
  let gone = false
  for (const id of selection.ids) if (!existing.has(id)) gone = true
  if (!gone) return selection
  const ids = new Set([...selection.ids].filter((id) => existing.has(id)))
  return { ids, anchor: selection.anchor !== null && existing.has(selection.anchor) ? selection.anchor : null }
}

export function selectAll(shownIds: readonly string[]): Selection {
  return { ids: new Set(shownIds), anchor: shownIds.at(-1) ?? null }
}
