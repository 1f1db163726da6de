import { useEffect, useState } from 'react'
import { Laptop, RefreshCw } from 'lucide-react'
import { getDesktopHost, type DesktopHost } from '../../service'
import { Button } from '../../kit/Button'
import { runUpdateCheck, watchForDesktopHost, type AboutState } from './aboutCheck'

/**
 * The program's version and a check for updates; only inside the desktop program. A program
 * the package manager owns shows its version and leaves updates to that package manager.
 */
export function AboutCard() {
  const [host, setHost] = useState<DesktopHost | null>(() => getDesktopHost())
  const [state, setState] = useState<AboutState>('idle')

  useEffect(() => {
    if (host) return
    return watchForDesktopHost(getDesktopHost, setHost)
  }, [host])

  if (!host) return null
  const checking = state === 'checking'
  return (
    <section aria-labelledby="about-card" className="rounded-xl border border-line bg-surface p-5">
      <h2 id="about-card" className="flex items-center gap-2 text-[15px] font-semibold">
        <Laptop size={16} className="text-ink-3" aria-hidden="true" />
        About
      </h2>
      {host.updateOwner === 'package-manager' ? (
        // Installed from a distribution package: the package manager alone replaces the program.
        <p className="mt-1 text-[13px] text-ink-2">
          You’re on <span className="font-mono text-ink">vaelo v{host.version}</span>. Updates come from your package manager.
        </p>
      ) : (
        <p className="mt-1 text-[13px] text-ink-2">
          You’re on <span className="font-mono text-ink">vaelo v{host.version}</span>. Updates download in the background — when one’s ready,
          restart to apply it.
        </p>
      )}
      {host.updateOwner === 'package-manager' ? null : state === 'ready' ? (
        <Button variant="primary" className="mt-4" onClick={() => void host.restart().catch(() => {})}>
          <RefreshCw size={15} aria-hidden="true" />
          Restart to update
        </Button>
      ) : (
        <div className="mt-4 flex flex-wrap items-center gap-3">
          <Button disabled={checking} onClick={() => void runUpdateCheck(host, setState)}>
            <RefreshCw size={15} style={checking ? { animation: 'vaelo-spin 0.8s linear infinite' } : undefined} aria-hidden="true" />
            {checking ? 'Checking…' : 'Check for updates'}
          </Button>
          {state === 'none' && <span className="text-[13px] text-ink-2">You’re up to date.</span>}
          {state === 'error' && <span className="text-[13px] text-bad">Couldn’t check right now.</span>}
        </div>
      )}
    </section>
  )
}
