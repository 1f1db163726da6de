import { afterEach, describe, expect, it, vi } from 'vitest'
import { createSpatialBridge } from './spatial'

function fakeHost(answers: Record<string, unknown> = {}) {
  const calls: Array<[string, unknown]> = []
  vi.stubGlobal('window', {
    vaeloHost: {
      invoke: (name: string, args?: Record<string, unknown>) => {
        calls.push([name, args])
        if (name in answers) {
          const answer = answers[name]
          return answer instanceof Error ? Promise.reject(answer.message) : Promise.resolve(answer)
        }
        return Promise.resolve(null)
      },
    },
  })
  return calls
}

afterEach(() => vi.unstubAllGlobals())

describe('spatial bridge', () => {
  it('is offered only inside the host', () => {
    vi.stubGlobal('window', {})
    expect(createSpatialBridge()).toBeNull()
    fakeHost()
    expect(createSpatialBridge()).not.toBeNull()
  })

  it('sends each operation as its host command with the named arguments', async () => {
    const calls = fakeHost({ atmos_capability: { available: true, renderer: 'native' } })
    const bridge = createSpatialBridge()!
    expect(await bridge.capability()).toEqual({ available: true, renderer: 'native' })
    expect(await bridge.load('https://cdn/master.mp4', { position: 12.5, volume: 0.4, autoplay: true })).toBeUndefined()
    await bridge.play()
    await bridge.pause()
    await bridge.seek(42)
    await bridge.setVolume(0.7)
    await bridge.stop()
    expect(calls).toEqual([
      ['atmos_capability', {}],
      ['atmos_load', { url: 'https://cdn/master.mp4', position: 12.5, volume: 0.4, autoplay: true }],
      ['atmos_play', {}],
      ['atmos_pause', {}],
      ['atmos_seek', { seconds: 42 }],
      ['atmos_set_volume', { volume: 0.7 }],
      ['atmos_stop', {}],
    ])
  })

  it('reads position and duration as numbers and rejects with the host error text', async () => {
    fakeHost({ atmos_position: 3.25, atmos_duration: null, atmos_load: new Error('invalid url: nope') })
    const bridge = createSpatialBridge()!
    expect(await bridge.position()).toBe(3.25)
    expect(await bridge.duration()).toBe(0)
    await expect(bridge.load('nope', { position: 0, volume: 1, autoplay: false })).rejects.toBe('invalid url: nope')
  })
})
