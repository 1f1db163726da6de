import { useState, type FormEvent } from 'react'
import { ArrowRight, Copy, KeyRound } from 'lucide-react'
import { buildSettings } from '../../settings'
import { Button } from '../../kit/Button'
import { Mark } from '../../kit/Mark'
import { Spinner } from '../../kit/Spinner'
import { copyText, openExternal } from '../../kit/openExternal'
import { withoutScheme } from '../links'
import { checkConnectionKey, MSG_INVALID_SAVED, notAKeyMessage } from './connect'

type OpenState = 'idle' | 'opening' | 'opened' | 'copied' | 'failed'

const STEPS = ['Open vaelo on the web and go to Settings → Desktop', 'Generate a desktop key and copy it', 'Paste it below']

export function settingsAddress(): string {
  return `${buildSettings.serviceOrigin}/settings?section=desktop`
}

/** Obtains a connection key; hands it up only once the service has accepted it. */
export function ConnectScreen({ onConnected, invalidKey = false }: { onConnected: (key: string) => void; invalidKey?: boolean }) {
  const [value, setValue] = useState('')
  const [checking, setChecking] = useState(false)
  const [message, setMessage] = useState<string | null>(invalidKey ? MSG_INVALID_SAVED : null)
  const [openState, setOpenState] = useState<OpenState>('idle')
  const address = settingsAddress()

  const copyLink = async () => setOpenState((await copyText(address)) ? 'copied' : 'failed')

  const openSettings = async () => {
    setOpenState('opening')
    const how = await openExternal(address)
    if (how !== 'failed') setOpenState('opened')
    else await copyLink()
  }

  const submit = async (e?: FormEvent) => {
    e?.preventDefault()
    if (checking || value.trim() === '') return
    const prefix = buildSettings.keyPrefix
    if (!value.trim().startsWith(prefix)) {
      setMessage(notAKeyMessage(prefix))
      return
    }
    setChecking(true)
    setMessage(null)
    try {
      const result = await checkConnectionKey(value, prefix, buildSettings.serviceOrigin)
      if (result.ok) onConnected(result.key)
      else setMessage(result.message)
    } finally {
      setChecking(false)
    }
  }

  const hint =
    openState === 'copied'
      ? 'Link copied — paste it into your browser, then come back.'
      : openState === 'failed'
        ? 'Couldn’t open automatically — tap the link to copy it:'
        : 'or tap to copy the link:'

  return (
    <div className="flex min-h-full items-center justify-center bg-canvas px-6 py-12">
      <div className="pointer-events-none fixed inset-0 bg-[radial-gradient(ellipse_60%_45%_at_50%_0%,var(--color-accent-soft),transparent)]" />
      <main className="animate-fade relative w-full max-w-[440px]" aria-labelledby="connect-title">
        <div className="mb-8 flex items-center gap-2.5">
          <Mark size={30} />
          <span className="text-lg font-semibold tracking-tight">vaelo</span>
        </div>
        <h1 id="connect-title" className="text-[26px] font-semibold tracking-tight">
          Connect this app
        </h1>
        <p className="mt-2 text-[14px] leading-relaxed text-ink-2">
          Sign in by pasting a connection key from your account. It links this app to your catalog and stays on this device.
        </p>

        <ol className="mt-7 space-y-3">
          {STEPS.map((step, i) => (
            <li key={step} className="flex items-start gap-3 text-[13.5px] text-ink">
              <span className="mt-px flex h-5 w-5 shrink-0 items-center justify-center rounded-full bg-raised text-[11px] font-semibold text-ink-2 ring-1 ring-line">
                {i + 1}
              </span>
              {step}
            </li>
          ))}
        </ol>

        <Button variant="secondary" size="lg" className="mt-7 w-full" disabled={openState === 'opening'} onClick={openSettings}>
          {openState === 'opening' ? 'Opening vaelo…' : 'Open vaelo to get a key →'}
        </Button>
        <div className="mt-2.5 min-h-10 text-center text-[12.5px] text-ink-3" aria-live="polite">
          {openState === 'opened' ? (
            'Opened in your browser — generate a key there, then paste it below.'
          ) : (
            <>
              <span>{hint}</span>{' '}
              <button
                type="button"
                onClick={copyLink}
                className="inline-flex items-center gap-1 rounded px-1 font-mono text-[12px] text-ink-2 underline decoration-line-strong underline-offset-2 hover:text-ink"
              >
                {withoutScheme(address)}
                <Copy size={11} aria-hidden="true" />
              </button>
            </>
          )}
        </div>

        <form onSubmit={submit} className="mt-6">
          <label htmlFor="connect-key" className="mb-1.5 flex items-center gap-1.5 text-[12px] font-medium text-ink-2">
            <KeyRound size={13} aria-hidden="true" /> Connection key
          </label>
          <input
            id="connect-key"
            type="text"
            value={value}
            onChange={(e) => setValue(e.target.value)}
            placeholder={`${buildSettings.keyPrefix}…`}
            spellCheck={false}
            autoComplete="off"
            autoCapitalize="off"
            autoCorrect="off"
            autoFocus
            className="h-11 w-full rounded-xl border border-line bg-surface px-3.5 font-mono text-[13px] text-ink outline-none placeholder:text-ink-3 focus:border-accent/60 focus:ring-4 focus:ring-accent-soft"
          />
          <Button type="submit" variant="primary" size="lg" className="mt-3 w-full" disabled={checking || value.trim() === ''}>
            {checking ? (
              <>
                <Spinner size={14} className="border-accent-ink/30 border-t-accent-ink" /> Connecting…
              </>
            ) : (
              <>
                Connect <ArrowRight size={15} aria-hidden="true" />
              </>
            )}
          </Button>
          {message && (
            <p role="alert" className="mt-3 rounded-lg bg-bad/10 px-3 py-2 text-[13px] text-bad">
              {message}
            </p>
          )}
        </form>

        <p className="mt-10 text-center text-[12.5px] text-ink-3">
          No account? Sign up at {withoutScheme(buildSettings.serviceOrigin)}
        </p>
      </main>
    </div>
  )
}
