import { useEffect, useState } from 'react'
import { RefreshCw, Sparkles, X } from 'lucide-react'
import { isInsideHost, loadProcessBridge } from '../../host'
import { bannerText, type BannerText } from './bannerText'

const loadUpdater = () => import('../../host/bridges/updater')

/**
 * Looks for an update once per showing of the signed-in shell, installs it in the
 * background and then offers a restart. Any failure ends the attempt without a word.
 */
export function UpdateBanner() {
  const [ready, setReady] = useState<BannerText | null>(null)

  useEffect(() => {
    if (!isInsideHost()) return
    let gone = false
    void (async () => {
      try {
        // A program installed from a package never updates itself, so it never looks.
        if ((await (await import('../../host/bridges/app')).getUpdateOwner()) !== 'program') return
        const { check } = await loadUpdater()
        const update = await check()
        if (!update || gone) return
        await update.downloadAndInstall()
        if (gone) return
        setReady(bannerText(update.body))
      } catch {
        // no retry and no periodic check: the next showing of the shell looks again
      }
    })()
    return () => {
      gone = true
    }
  }, [])

  if (!ready) return null
  const Icon = ready.feature ? Sparkles : RefreshCw
  const restart = async () => {
    try {
      await (await loadProcessBridge()).relaunch()
    } catch {
      setReady(null)
    }
  }
  return (
    <div
      role="status"
      data-testid="update-banner"
      className="animate-pop fixed bottom-24 left-1/2 z-40 flex max-w-[90vw] -translate-x-1/2 items-center gap-2.5 rounded-full border border-line bg-raised py-1.5 pr-1.5 pl-3.5 text-[13px] shadow-[var(--shadow-pop)]"
    >
      <Icon size={15} className="shrink-0 text-accent" aria-hidden="true" />
      <span className="min-w-0 truncate text-ink">{ready.text}</span>
      <button type="button" onClick={() => void restart()} className="h-7 shrink-0 rounded-full bg-accent px-3 text-[12.5px] font-medium text-accent-ink hover:bg-accent-strong">
        Restart
      </button>
      <button
        type="button"
        aria-label="Later"
        onClick={() => setReady(null)}
        className="flex h-7 w-7 shrink-0 items-center justify-center rounded-full text-ink-3 hover:bg-hover hover:text-ink"
      >
        <X size={15} aria-hidden="true" />
      </button>
    </div>
  )
}
