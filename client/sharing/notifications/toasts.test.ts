import { describe, expect, it } from 'vitest'
import type { Notification } from '../../service'
import { EMPTY_TOASTS, SEEN_LIMIT, dismissToast, receiveLoad, type ToastState } from './toasts'

const n = (id: string, extra: Partial<Notification> = {}): Notification => ({
  id,
  type: 'stream',
  title: `Title ${id}`,
  createdAt: '2025-03-01T12:00:00Z',
  ...extra,
})
const list = (...ids: string[]) => ids.map((id) => n(id))
const ids = (s: ToastState) => s.shown.map((t) => t.id)

function run(loads: { list: Notification[]; fromNetwork?: boolean }[], stored: string[] = []) {
  let state = EMPTY_TOASTS
  let writes = 0
  for (const load of loads) {
    const next = receiveLoad(state, { list: load.list, fromNetwork: load.fromNetwork ?? true }, stored)
    state = next.state
    if (next.store) writes++
  }
  return { state, writes }
}

describe('pop-ups', () => {
  it.each([
    {
      name: 'first start with 5 and an empty seen list: no pop-up, all 5 stored',
      loads: [{ list: list('a', 'b', 'c', 'd', 'e') }],
      stored: [],
      shown: [],
      seen: ['a', 'b', 'c', 'd', 'e'],
    },
    {
      name: '5 new in one poll: the first 3 pop up, all 5 seen',
      loads: [{ list: list('a') }, { list: list('f', 'g', 'h', 'i', 'j', 'a') }],
      stored: [],
      shown: ['f', 'g', 'h'],
      seen: ['a', 'f', 'g', 'h', 'i', 'j'],
    },
    {
      name: 'a restored snapshot is not the baseline: what arrived while closed stays quiet',
      loads: [{ list: list('old'), fromNetwork: false }, { list: list('new1', 'new2', 'old') }],
      stored: [],
      shown: [],
      seen: ['new1', 'new2', 'old'],
    },
    {
      name: 'the stored list counts on the first load; later loads pop only unseen ids',
      loads: [{ list: list('a') }, { list: list('x', 'a', 'y') }],
      stored: ['x'],
      shown: ['y'],
      seen: ['x', 'a', 'y'],
    },
    {
      name: 'new ones go in front of those on screen, 4 at most',
      loads: [{ list: [] }, { list: list('a', 'b', 'c') }, { list: list('d', 'e', 'a', 'b', 'c') }],
      stored: [],
      shown: ['d', 'e', 'a', 'b'],
      seen: ['a', 'b', 'c', 'd', 'e'],
    },
    {
      name: 'a restored list after the baseline changes nothing',
      loads: [{ list: list('a') }, { list: list('z', 'a'), fromNetwork: false }],
      stored: [],
      shown: [],
      seen: ['a'],
    },
  ])('$name', ({ loads, stored, shown, seen }) => {
    const { state } = run(loads, stored)
    expect(ids(state)).toEqual(shown)
    expect(state.seen).toEqual(seen)
  })

  it('keeps the 300 most recently added ids after 301 distinct ones', () => {
    const all = Array.from({ length: 301 }, (_, i) => `n${i}`)
    const { state } = run([{ list: [] }, { list: list(...all.slice(0, 150)) }, { list: list(...all.slice(150)) }])
    expect(state.seen).toHaveLength(SEEN_LIMIT)
    expect(state.seen![0]).toBe('n1')
    expect(state.seen![SEEN_LIMIT - 1]).toBe('n300')
  })

  it('writes the seen list only when it changes', () => {
    expect(run([{ list: list('a') }, { list: list('a') }, { list: list('a') }]).writes).toBe(1)
    expect(run([{ list: list('a') }, { list: list('b', 'a') }]).writes).toBe(2)
  })

  it('dismisses one pop-up and leaves the seen set alone', () => {
    const { state } = run([{ list: [] }, { list: list('a', 'b') }])
    const next = dismissToast(state, 'a')
    expect(ids(next)).toEqual(['b'])
    expect(next.seen).toBe(state.seen)
    expect(dismissToast(next, 'zzz')).toBe(next)
  })
})
