// Update check, download and install through the host, loaded on demand as a document of its own.
import { hostInvoke } from '../../invoke'

/** The host's answer to a check that found a newer release. */
interface UpdateHandle {
  id: number
  currentVersion: string
  version: string
  date: string | null
  body: string | null
  rawJson: Record<string, unknown>
}

export interface Update extends UpdateHandle {
  /** Downloads, verifies and installs the release; it runs after the next restart. */
  downloadAndInstall(): Promise<void>
}

/** Null when the service offers nothing newer than the running version. */
export async function check(): Promise<Update | null> {
  const handle = await hostInvoke<UpdateHandle | null>('updater.check')
  if (!handle) return null
  return {
    ...handle,
    downloadAndInstall: () => hostInvoke<null>('updater.download_and_install', { id: handle.id }).then(() => undefined),
  }
}

/** Check, and when a release is offered install it: "ready" once installed, else "none". */
export async function checkForUpdates(): Promise<'ready' | 'none'> {
  const update = await check()
  if (!update) return 'none'
  await update.downloadAndInstall()
  return 'ready'
}
