import { useState } from 'react'
import { Check, Copy, KeyRound, Laptop, Plus } from 'lucide-react'
import { api, ApiError, applyCacheEffect } from '../../service'
import { Button } from '../../kit/Button'
import { useCopied } from '../../kit/useCopied'

const STEPS = ['Open the vaelo desktop app', 'Paste this key on the “Connect this app” screen', 'Click Connect']

/**
 * Makes a connection key for a desktop app. The secret lives in this component's state
 * only — never in a query entry, which the saved cache would keep on disk, nor in the
 * mutation cache or the offline change queue — and is gone once the page is left.
 */
export function DesktopKeyCard() {
  const [pending, setPending] = useState(false)
  const [secret, setSecret] = useState<string | null>(null)
  const [copied, copy] = useCopied(1500)
  const [failed, setFailed] = useState<string | null>(null)

  const generate = async () => {
    setFailed(null)
    setPending(true)
    try {
      const answer = await api.createApiKey('Desktop app')
      applyCacheEffect('createApiKey', ['Desktop app'])
      setSecret(answer.secret)
    } catch (e) {
      setFailed(e instanceof ApiError && e.message ? e.message : 'Couldn’t create a key.')
    } finally {
      setPending(false)
    }
  }

  return (
    <section aria-labelledby="desktop-key-card" className="rounded-xl border border-line bg-surface p-5">
      <h2 id="desktop-key-card" className="flex items-center gap-2 text-[15px] font-semibold">
        <Laptop size={16} className="text-ink-3" aria-hidden="true" />
        Desktop app
      </h2>
      <p className="mt-1 text-[13px] text-ink-2">
        Sign the vaelo desktop app into your account with a key. Generate one here, then paste it on the app’s{' '}
        <span className="text-accent">“Connect this app”</span> screen — it stays on that device and works offline.
      </p>
      {secret ? (
        <div className="mt-4 rounded-lg border border-line bg-canvas p-4" data-testid="desktop-key">
          <p className="flex items-center gap-2 text-[13px] text-ink">
            <Check size={15} className="text-good" aria-hidden="true" />
            Your desktop key — copy it now, it won’t be shown again.
          </p>
          <div className="mt-3 flex items-center gap-2">
            <input
              readOnly
              value={secret}
              aria-label="Desktop key"
              onFocus={(e) => e.currentTarget.select()}
              className="h-9 min-w-0 flex-1 truncate rounded-lg border border-line bg-surface px-3 font-mono text-[12.5px] text-ink"
            />
            <Button onClick={() => void copy(secret)}>
              {copied ? <Check size={15} aria-hidden="true" /> : <Copy size={15} aria-hidden="true" />}
              {copied ? 'Copied' : 'Copy'}
            </Button>
          </div>
          <ol className="mt-3 space-y-1 text-[13px] text-ink-2">
            {STEPS.map((step, i) => (
              <li key={step} className="flex gap-2">
                <span className="w-4 shrink-0 text-ink-3">{i + 1}.</span>
                {step}
              </li>
            ))}
          </ol>
        </div>
      ) : (
        <Button variant="primary" className="mt-4" disabled={pending} onClick={() => void generate()}>
          <Plus size={15} aria-hidden="true" />
          {pending ? 'Generating…' : 'Generate desktop key'}
        </Button>
      )}
      {failed && (
        <p role="alert" className="mt-2 text-[12px] text-bad">
          {failed}
        </p>
      )}
      <p className="mt-4 flex items-center gap-2 font-mono text-[11.5px] text-ink-3">
        <KeyRound size={13} aria-hidden="true" />
        Same key type as the AI connectors — treat it like a password and revoke it anytime under Connections.
      </p>
    </section>
  )
}
