import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { DesktopHost } from '../../service'
import { runUpdateCheck, watchForDesktopHost, type AboutState } from './aboutCheck'

const host = (checkForUpdates: DesktopHost['checkForUpdates']): DesktopHost => ({ version: '0.8.0', updateOwner: 'program', checkForUpdates, restart: async () => {} })

describe('waiting for the host record', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it.each([
    ['there at once', 0, true],
    ['arriving at 4.9 s', 4900, true],
    ['arriving at 5.1 s', 5100, false],
  ])('%s → shown: %s', (_, arrivesAt, shown) => {
    let record: DesktopHost | null = null
    if (arrivesAt === 0) record = host(async () => 'none')
    else setTimeout(() => (record = host(async () => 'none')), arrivesAt)
    const found = vi.fn()
    watchForDesktopHost(() => record, found)
    vi.advanceTimersByTime(10_000)
    expect(found).toHaveBeenCalledTimes(shown ? 1 : 0)
  })

  it('stops looking when told to', () => {
    let record: DesktopHost | null = null
    const found = vi.fn()
    const stop = watchForDesktopHost(() => record, found)
    vi.advanceTimersByTime(1000)
    stop()
    record = host(async () => 'none')
    vi.advanceTimersByTime(2000)
    expect(found).not.toHaveBeenCalled()
  })
})

describe('a check', () => {
  it.each<[string, DesktopHost['checkForUpdates'], AboutState[]]>([
    ['an installed update', async () => 'ready', ['checking', 'ready']],
    ['nothing newer', async () => 'none', ['checking', 'none']],
    ['a failure', async () => Promise.reject('the `signature` field was not set on the updater response'), ['checking', 'error']],
  ])('%s', async (_, check, states) => {
    const seen: AboutState[] = []
    await runUpdateCheck(host(check), (s) => seen.push(s))
    expect(seen).toEqual(states)
  })
})
