import { describe, expect, it, vi } from 'vitest'
import { buildDesktopHost, type DesktopHostSources } from './desktopHost'

function sources(overrides: Partial<DesktopHostSources> = {}): DesktopHostSources {
  return {
    isInsideHost: () => true,
    getVersion: async () => '0.8.0',
    getUpdateOwner: async () => 'program',
    checkForUpdates: async () => 'ready',
    relaunch: vi.fn(async () => undefined),
    ...overrides,
  }
}

describe('desktop host record', () => {
  it.each([
    ['outside the host', sources({ isInsideHost: () => false })],
    ['when the version query fails', sources({ getVersion: () => Promise.reject('no handler') })],
    ['when the version is empty', sources({ getVersion: async () => '' })],
    ['when the host check throws', sources({ isInsideHost: () => { throw new Error('x') } })],
    ['when the update owner query fails', sources({ getUpdateOwner: () => Promise.reject('no handler') })],
    ['when the update owner is unknown', sources({ getUpdateOwner: async () => 'someone' as never })],
  ])('stays unset %s', async (_name, given) => {
    expect(await buildDesktopHost(given)).toBeNull()
  })

  it('carries the version and hands update and restart to the host', async () => {
    const given = sources()
    const host = await buildDesktopHost(given)
    expect(host?.version).toBe('0.8.0')
    expect(host?.updateOwner).toBe('program')
    expect(await host?.checkForUpdates()).toBe('ready')
    await host?.restart()
    expect(given.relaunch).toHaveBeenCalledOnce()
  })

  it('says when the package manager owns the program', async () => {
    const host = await buildDesktopHost(sources({ getUpdateOwner: async () => 'package-manager' }))
    expect(host?.updateOwner).toBe('package-manager')
  })
})
