import { onlineManager } from '@tanstack/react-query'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { Reachability } from './reachability'

afterEach(() => {
  vi.useRealTimers()
  onlineManager.setOnline(true)
})

describe('reachability', () => {
  it('goes offline when a request gets no answer, asks again more slowly, and comes back with the first answer', async () => {
    vi.useFakeTimers()
    let up = false
    const probes: number[] = []
    const r: Reachability = new Reachability({
      target: null,
      systemOnline: () => true,
      firstProbeMs: 100,
      maxProbeMs: 400,
      probe: async () => {
        probes.push(Date.now())
        if (up) r.answered()
        else r.unreachable()
      },
    })
    const uninstall = r.install()
    expect(onlineManager.isOnline()).toBe(true)

    r.unreachable()
    expect(onlineManager.isOnline()).toBe(false)
    const start = Date.now()
    await vi.advanceTimersByTimeAsync(1500)
    // 100, then 200, then 400, 400 … after the first failure.
    expect(probes.map((t) => t - start)).toEqual([100, 300, 700, 1100, 1500])

    up = true
    await vi.advanceTimersByTimeAsync(400)
    expect(onlineManager.isOnline()).toBe(true)
    const asked = probes.length
    await vi.advanceTimersByTimeAsync(2000)
    expect(probes.length).toBe(asked)
    uninstall()
  })

  it('starts offline and asks at once when the system says it has no network', async () => {
    vi.useFakeTimers()
    const probe = vi.fn(async () => r.answered())
    const r: Reachability = new Reachability({ target: null, systemOnline: () => false, probe })
    r.install()
    expect(onlineManager.isOnline()).toBe(false)
    await vi.advanceTimersByTimeAsync(0)
    // A service on this machine answers without a network.
    expect(probe).toHaveBeenCalledTimes(1)
    expect(onlineManager.isOnline()).toBe(true)
  })
})
