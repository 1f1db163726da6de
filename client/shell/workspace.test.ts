import { describe, expect, it } from 'vitest'
import { forgetStoredWorkspace, workspaceGone } from './workspace'

describe('workspace check', () => {
  it.each([
    [null, [{ id: 'w1' }], false],
    ['w1', [{ id: 'w1' }], false],
    ['w1', [{ id: 'w2' }], true],
    ['w1', [], true],
    ['w1', undefined, false],
    ['w1', null, false],
  ])('current %s in %j → gone %s', (current, list, gone) => {
    expect(workspaceGone(current, list)).toBe(gone)
  })

  it('forgets the stored choice and tolerates a storage that throws', () => {
    const removed: string[] = []
    forgetStoredWorkspace(() => ({ removeItem: (k: string) => removed.push(k) }) as unknown as Storage)
    expect(removed).toEqual(['vaelo-current-workspace'])
    expect(() =>
      forgetStoredWorkspace(() => {
        throw new Error('blocked')
      }),
    ).not.toThrow()
  })
})
