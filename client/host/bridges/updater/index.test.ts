import { afterEach, describe, expect, it, vi } from 'vitest'
import { check, checkForUpdates } from './index'

const handle = { id: 3, currentVersion: '0.8.0', version: '0.9.0', date: null, body: 'Fixes', rawJson: { version: '0.9.0' } }

function fakeHost(answers: Record<string, unknown>) {
  const calls: Array<[string, unknown]> = []
  vi.stubGlobal('window', {
    vaeloHost: {
      invoke: (name: string, args?: Record<string, unknown>) => {
        calls.push([name, args])
        const answer = answers[name]
        return answer instanceof Error ? Promise.reject(answer.message) : Promise.resolve(answer ?? null)
      },
    },
  })
  return calls
}

afterEach(() => vi.unstubAllGlobals())

describe('updates bridge', () => {
  it('answers none without installing when nothing newer is offered', async () => {
    const calls = fakeHost({ 'updater.check': null })
    expect(await check()).toBeNull()
    expect(await checkForUpdates()).toBe('none')
    expect(calls.map(([name]) => name)).toEqual(['updater.check', 'updater.check'])
  })

  it('installs the offered release by its handle and answers ready', async () => {
    const calls = fakeHost({ 'updater.check': handle })
    const update = await check()
    expect(update).toMatchObject(handle)
    expect(await checkForUpdates()).toBe('ready')
    expect(calls.at(-1)).toEqual(['updater.download_and_install', { id: 3 }])
  })

  it('rejects with the host error text when the install fails', async () => {
    fakeHost({ 'updater.check': handle, 'updater.download_and_install': new Error('Download request failed with status: 404') })
    await expect(checkForUpdates()).rejects.toBe('Download request failed with status: 404')
  })
})
