import { describe, expect, it } from 'vitest'
import { createLatestSaver } from './latestSave'

function deferredSender() {
  const sent: string[] = []
  const answers: (() => void)[] = []
  const fails: (() => void)[] = []
  const send = (v: string) =>
    new Promise<void>((ok, no) => {
      sent.push(v)
      answers.push(ok)
      fails.push(() => no(new Error('x')))
    })
  return { sent, send, answer: (i: number) => answers[i](), fail: (i: number) => fails[i]() }
}

const tick = () => new Promise((r) => setTimeout(r, 0))

describe('createLatestSaver', () => {
  it('sends one at a time and only the newest of the changes made meanwhile', async () => {
    const s = deferredSender()
    let idle = 0
    const saver = createLatestSaver(s.send, () => idle++)
    saver.save('a')
    saver.save('ab')
    saver.save('abc')
    expect(s.sent).toEqual(['a'])
    expect(saver.pending()).toBe('abc')
    s.answer(0)
    await tick()
    expect(s.sent).toEqual(['a', 'abc'])
    expect(idle).toBe(0)
    s.answer(1)
    await tick()
    expect([idle, saver.pending()]).toEqual([1, undefined])
  })

  it('holds nothing back when told not to, and stays pending until every change is answered', async () => {
    const s = deferredSender()
    let idle = 0
    const saver = createLatestSaver(s.send, () => idle++, () => false)
    saver.save('a')
    saver.save('ab')
    expect(s.sent).toEqual(['a', 'ab'])
    s.answer(1)
    await tick()
    expect([idle, saver.pending()]).toEqual([0, 'ab'])
    s.answer(0)
    await tick()
    expect([idle, saver.pending()]).toEqual([1, undefined])
  })

  it('goes on with the waiting change after a failure', async () => {
    const s = deferredSender()
    const saver = createLatestSaver(s.send)
    saver.save('a')
    saver.save('b')
    s.fail(0)
    await tick()
    expect(s.sent).toEqual(['a', 'b'])
  })
})
