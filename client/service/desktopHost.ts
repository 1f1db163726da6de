import type { DesktopHost, UpdateCheckResult } from './config'
import { setDesktopHost } from './config'

export interface DesktopHostSources {
  isInsideHost: () => boolean
  getVersion: () => Promise<string>
  checkForUpdates: () => Promise<UpdateCheckResult>
  relaunch: () => Promise<void>
}

/**
 * Builds the desktop host record from the host's version, update and relaunch services.
 * Outside the host, or when any step fails, the record stays unset and the desktop
 * features count as absent.
 */
export async function buildDesktopHost(sources: DesktopHostSources): Promise<DesktopHost | null> {
  try {
    if (!sources.isInsideHost()) return null
    const version = await sources.getVersion()
    if (typeof version !== 'string' || !version) return null
    return {
      version,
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
