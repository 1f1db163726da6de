import { describe, expect, it } from 'vitest'
import { addTrackIds, removeTrackIds, reorderTrackIds } from './trackIds'
import { createTrackIdWriter, type TrackIdStore } from './trackIdWriter'

const list = (s: string) => (s ? s.split(' ') : [])

describe('reorderTrackIds', () => {
  it.each([
    ['a b c d e', ['b'], 4, 'a c d b e'],
    ['a b c d e', ['d'], 1, 'a d b c e'],
    ['a b c d e', ['a', 'b'], 5, 'c d e a b'],
    ['a b c d e', ['e'], 0, 'e a b c d'],
    ['a b c d e', ['x'], 2, 'a b x c d e'],
    ['a b c d e', ['b'], 1, 'a b c d e'],
    ['a b c d e', ['b'], 2, 'a b c d e'],
    ['a b c d e', ['d', 'b'], 0, 'd b a c e'],
    ['', ['x'], 0, 'x'],
  ])('%s, dragging %j to %i → %s', (current, dragged, p, expected) => {
    expect(reorderTrackIds(list(current), p, dragged)).toEqual(list(expected))
  })

  // Stored a x b y c, where x and y are not in the library: the page shows a b c.
  it.each([
    [['c'], 0, 'c a x b y'],
    [['a'], 2, 'x b y a c'],
    [['a'], 3, 'x b y c a'],
    [['c'], 1, 'a x c b y'],
    [['z'], 3, 'a x b y c z'],
  ])('with hidden ids, dragging %j to shown position %i → %s', (dragged, p, expected) => {
    expect(reorderTrackIds(list('a x b y c'), p, dragged, list('a b c'))).toEqual(list(expected))
  })

  it('adding appends only what is new, in the order given; removing keeps the rest in place', () => {
    expect(addTrackIds(list('a b'), list('c a d c'))).toEqual(list('a b c d'))
    expect(removeTrackIds(list('a b c b'), ['b'])).toEqual(list('a c'))
  })
})

/** A service holding lists, answering each send when the test says so. */
function fakeService(initial: Record<string, string>) {
  const stored = new Map(Object.entries(initial).map(([k, v]) => [k, list(v)]))
  const sent: { id: string; ids: string[] }[] = []
  const pending: { resolve: () => void; reject: (e: Error) => void }[] = []
  let autoAnswer = true
  const store: TrackIdStore = {
    read: async (id) => ({ trackIds: [...(stored.get(id) ?? [])] }),
    send: (id, ids) => {
      sent.push({ id, ids })
      return new Promise((resolve, reject) => {
        const answer = () => {
          stored.set(id, ids)
          resolve({ trackIds: ids })
        }
        if (autoAnswer) queueMicrotask(answer)
        else pending.push({ resolve: answer, reject })
      })
    },
  }
  return {
    store,
    stored,
    sent,
    hold: () => void (autoAnswer = false),
    answerNext: async () => {
      while (pending.length === 0) await new Promise((r) => setTimeout(r, 0))
      pending.shift()!.resolve()
    },
    failNext: async () => {
      while (pending.length === 0) await new Promise((r) => setTimeout(r, 0))
      pending.shift()!.reject(new Error('refused'))
    },
  }
}

describe('trackIds writer', () => {
  it('keeps both of two drops made within one round trip', async () => {
    const service = fakeService({ v: 'a' })
    service.hold()
    const writer = createTrackIdWriter(service.store)
    const first = writer.add('v', ['b'])
    const second = writer.add('v', ['c'])
    await service.answerNext()
    await service.answerNext()
    await Promise.all([first, second])
    expect(service.stored.get('v')).toEqual(list('a b c'))
    expect(service.sent.map((s) => s.ids.join(' '))).toEqual(['a b', 'a b c'])
  })

  it('composes a reorder from the list a racing drop produced', async () => {
    const service = fakeService({ v: 'a b c' })
    service.hold()
    const writer = createTrackIdWriter(service.store)
    const drop = writer.add('v', ['d'])
    const reorder = writer.write('v', (current) => reorderTrackIds(current, 0, ['c'], list('a b c')), 'change')
    await service.answerNext()
    await service.answerNext()
    await Promise.all([drop, reorder])
    expect(service.stored.get('v')).toEqual(list('c a b d'))
  })

  it('sends nothing when nothing changes, and a failure does not stop the next write', async () => {
    const service = fakeService({ v: 'a b' })
    const writer = createTrackIdWriter(service.store)
    expect(await writer.add('v', ['a', 'b'])).toEqual({ sent: false, trackIds: list('a b') })
    expect(service.sent).toHaveLength(0)
    service.hold()
    const failing = writer.add('v', ['x'])
    const next = writer.add('v', ['y'])
    await service.failNext()
    await expect(failing).rejects.toThrow('refused')
    await service.answerNext()
    await next
    expect(service.stored.get('v')).toEqual(list('a b y'))
  })

  it('writes to different vaelos do not wait for each other', async () => {
    const service = fakeService({ v: 'a', w: 'a' })
    service.hold()
    const writer = createTrackIdWriter(service.store)
    void writer.add('v', ['b'])
    void writer.add('w', ['c'])
    await new Promise((r) => setTimeout(r, 0))
    expect(service.sent.map((s) => s.id)).toEqual(['v', 'w'])
  })

  it('move adds to the target first and leaves the others alone when that fails', async () => {
    const service = fakeService({ target: 'a', one: 't b', two: 'c t' })
    service.hold()
    const writer = createTrackIdWriter(service.store)
    const failed = writer.move('target', ['t'], ['target', 'one', 'two'])
    await service.failNext()
    await expect(failed).rejects.toThrow('refused')
    expect(service.stored.get('one')).toEqual(list('t b'))
    expect(service.sent).toHaveLength(1)

    const moved = writer.move('target', ['t'], ['target', 'one', 'two'])
    await service.answerNext()
    await service.answerNext()
    await service.answerNext()
    await moved
    expect(Object.fromEntries(service.stored)).toEqual({ target: list('a t'), one: list('b'), two: list('c') })
  })
})
