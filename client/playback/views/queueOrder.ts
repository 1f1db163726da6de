// The order the queue panel shows while a row is being dragged, worked out per visible row
// so a long queue is not copied on every pointer move.

export interface DragState {
  from: number
  to: number
}

/** Which item of the original list shows at row `i` while the item at `from` sits at `to`. */
export function sourceIndex(i: number, drag: DragState | null): number {
  if (!drag || drag.from === drag.to) return i
  const { from, to } = drag
  if (i === to) return from
  if (from < to && i >= from && i < to) return i + 1
  if (from > to && i > to && i <= from) return i - 1
  return i
}

/** The list with the item at `from` moved to `to`. */
export function moveItem<T>(items: readonly T[], from: number, to: number): T[] {
  const out = items.slice()
  if (from < 0 || from >= out.length || to < 0 || to >= out.length || from === to) return out
  const [item] = out.splice(from, 1)
  out.splice(to, 0, item!)
  return out
}
