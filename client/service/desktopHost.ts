import type { DesktopHost, UpdateCheckResult, UpdateOwner } from './config'
import { setDesktopHost } from './config'

export interface DesktopHostSources {
  isInsideHost: () => boolean
  getVersion: () => Promise<string>
  getUpdateOwner: () => Promise<UpdateOwner>
  checkForUpdates: () => Promise<UpdateCheckResult>
  relaunch: () => Promise<void>
}

/**
 * Builds the desktop host record from the host's version, update owner, update and relaunch services.
 * Outside the host, or when any step fails, the record stays unset and the desktop
 * features count as absent.
 */
export async function buildDesktopHost(sources: DesktopHostSources): Promise<DesktopHost | null> {
  try {
    if (!sources.isInsideHost()) return null
    const version = await sources.getVersion()
    if (typeof version !== 'string' || !version) return null
    const updateOwner = await sources.getUpdateOwner()
    if (updateOwner !== 'program' && updateOwner !== 'package-manager') return null
    return {
      version,
      updateOwner,
      checkForUpdates: () => sources.checkForUpdates(),
      restart: () => sources.relaunch(),
    }
  } catch {
    return null
  }
}

export async function installDesktopHost(sources: DesktopHostSources): Promise<DesktopHost | null> {
  const host = await buildDesktopHost(sources)
  if (host) setDesktopHost(host)
  return host
}
