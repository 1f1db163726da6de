// The About card's two pieces of logic: waiting a while for the desktop host record, and
// the state of a check the member starts.
import type { DesktopHost } from '../../service'

export const HOST_POLL_MS = 250
export const HOST_WAIT_MS = 5000

/**
 * Calls `onFound` with the host record now if it exists, else as soon as a look every
 * 250 ms finds it, giving up after 5 s. Returns a function that stops looking.
 */
export function watchForDesktopHost(
  read: () => DesktopHost | null,
  onFound: (host: DesktopHost) => void,
  { pollMs = HOST_POLL_MS, waitMs = HOST_WAIT_MS }: { pollMs?: number; waitMs?: number } = {},
): () => void {
  const now = read()
  if (now) {
    onFound(now)
    return () => {}
  }
  const started = Date.now()
  const timer = setInterval(() => {
    const host = read()
    if (host) {
      clearInterval(timer)
      onFound(host)
    } else if (Date.now() - started >= waitMs) {
      clearInterval(timer)
    }
  }, pollMs)
  return () => clearInterval(timer)
}

export type AboutState = 'idle' | 'checking' | 'ready' | 'none' | 'error'

/** Runs one check: checking, then the host's answer, or error when it fails. */
export async function runUpdateCheck(host: Pick<DesktopHost, 'checkForUpdates'>, setState: (state: AboutState) => void): Promise<void> {
  setState('checking')
  try {
    const result = await host.checkForUpdates()
    setState(result === 'ready' ? 'ready' : 'none')
  } catch {
    setState('error')
  }
}
