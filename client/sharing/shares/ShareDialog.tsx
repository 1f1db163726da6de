import { useEffect, useRef, useState, type ReactNode } from 'react'
import { useQuery } from '@tanstack/react-query'
import { Check, Copy, ExternalLink, Link2 } from 'lucide-react'
import { ApiError, queries, sendChange, type Share } from '../../service'
import { buildSettings } from '../../settings'
import { Button } from '../../kit/Button'
import { Chip } from '../../kit/Chip'
import { Dialog } from '../../kit/Dialog'
import { OptionGroup } from '../../kit/OptionGroup'
import { Switch } from '../../kit/Switch'
import { cx } from '../../kit/cx'
import { openExternal } from '../../kit/openExternal'
import { shareDialog, type ShareDialogPayload } from '../../kit/openStore'
import { useCopied } from '../../kit/useCopied'
import { useStore } from '../../kit/useStore'
import {
  ACCENTS,
  EXPIRIES,
  PAGE_THEMES,
  PERMISSIONS,
  SCOPE_TOGGLES,
  START_FORM,
  canSubmit,
  limitDigits,
  linkResultLine,
  openingChoices,
  pitchModeOf,
  pitchSubtitle,
  resetForm,
  shareBody,
  shareLink,
  shareWords,
  type ExpiryDays,
  type ShareForm,
  type ShareMode,
} from './shareBody'

type Outcome =
  | { kind: 'link'; url: string; permission: ShareForm['permission']; expiryDays: ExpiryDays }
  | { kind: 'member'; username: string; permission: ShareForm['permission'] }

/** The share dialog, mounted once by the shell and opened through `shareDialog`. */
export function ShareDialog() {
  const open = useStore(shareDialog, (s) => s.open)
  const payload = useStore(shareDialog, (s) => s.payload)
  if (!open || !payload) return null
  return <ShareDialogBody payload={payload} />
}

function Label({ children }: { children: ReactNode }) {
  return <p className="mb-1.5 text-[12px] font-medium text-ink-3">{children}</p>
}

// Each opening starts from the reset form; the mode chosen last time is kept.
let keptForm: ShareForm = START_FORM

function ShareDialogBody({ payload }: { payload: ShareDialogPayload }) {
  const user = useQuery(queries.me()).data
  const [form, setFormState] = useState<ShareForm>(() => resetForm(keptForm))
  const [outcome, setOutcome] = useState<Outcome | null>(null)
  const [error, setError] = useState<string | null>(null)
  const [busy, setBusy] = useState(false)
  const [copied, copy] = useCopied(1500)
  // An answer that arrives after the form was reset or closed belongs to nobody.
  const generation = useRef(0)
  const applied = useRef(false)
  const usernameField = useRef<HTMLInputElement>(null)

  const setForm = (next: ShareForm | ((f: ShareForm) => ShareForm)) =>
    setFormState((f) => {
      const value = typeof next === 'function' ? next(f) : next
      keptForm = value
      return value
    })
  const change = (fields: Partial<ShareForm>) => setForm((f) => ({ ...f, ...fields }))

  // The member's defaults and the preset's parts, once per opening, as soon as the member is known.
  useEffect(() => {
    if (applied.current || !user) return
    applied.current = true
    change(openingChoices(user.settings))
  }, [user]) // eslint-disable-line react-hooks/exhaustive-deps

  const reset = (mode: ShareMode = form.mode) => {
    generation.current++
    setForm((f) => resetForm({ ...f, mode }))
    setOutcome(null)
    setError(null)
    setBusy(false)
  }

  const close = () => {
    reset()
    shareDialog.hide()
  }

  const pitch = pitchModeOf(user?.settings)
  const words = shareWords(pitch)
  const subtitle = pitchSubtitle(user?.settings)
  const member = form.mode === 'member'

  const submit = async () => {
    if (!canSubmit(form, busy)) return
    const mine = ++generation.current
    setError(null)
    setBusy(true)
    const sentForm = form
    let share: Share
    try {
      const outcome = await sendChange('createShare', [shareBody(payload, sentForm)], { label: `Sharing “${payload.title}”` })
      if (!outcome.queued) share = outcome.result
      else {
        // Offline the share is made once the service answers; it then shows under Sent.
        if (mine !== generation.current) return
        setBusy(false)
        setError('You’re offline: this share will be made when you reconnect.')
        return
      }
    } catch (e) {
      if (mine !== generation.current) return
      setBusy(false)
      setError(e instanceof ApiError && e.message ? e.message : 'Could not share.')
      return
    }
    if (mine !== generation.current) return
    setBusy(false)
    if (sentForm.mode === 'link') {
      setOutcome({ kind: 'link', url: shareLink(buildSettings.serviceOrigin, share.slug), permission: sentForm.permission, expiryDays: sentForm.expiryDays })
    } else {
      setOutcome({ kind: 'member', username: share.sharedWithUsername ?? sentForm.recipient, permission: sentForm.permission })
    }
  }

  const modeButton = (mode: ShareMode, text: string) => (
    <button
      type="button"
      role="tab"
      aria-selected={form.mode === mode}
      onClick={() => form.mode !== mode && reset(mode)}
      className={cx(
        'h-8 flex-1 rounded-md text-[13px] font-medium transition-colors',
        form.mode === mode ? 'bg-raised text-ink shadow-sm' : 'text-ink-3 hover:text-ink',
      )}
    >
      {text}
    </button>
  )

  return (
    <Dialog
      onClose={close}
      eyebrow={`${words.eyebrow} ${payload.targetType}`}
      title={
        <>
          {payload.title || 'Untitled'}
          {pitch && subtitle && <span className="mt-0.5 block text-[12.5px] font-normal tracking-normal text-ink-3">{subtitle}</span>}
        </>
      }
      width="max-w-[520px]"
      initialFocus={usernameField}
    >
      <div role="tablist" aria-label="Share as" className="mb-4 flex gap-1 rounded-lg border border-line bg-surface p-1">
        {modeButton('member', `${words.verb} to @user`)}
        {modeButton('link', 'Create link')}
      </div>

      {outcome?.kind === 'link' ? (
        <div className="space-y-3" data-testid="share-link-result">
          <p className="text-[13.5px] font-medium text-ink">Share link</p>
          <div className="flex items-center gap-2 rounded-lg border border-line bg-surface p-2">
            <Link2 size={15} className="shrink-0 text-ink-3" aria-hidden="true" />
            <input readOnly value={outcome.url} aria-label="Share link" className="min-w-0 flex-1 bg-transparent text-[13px] text-ink outline-none" onFocus={(e) => e.currentTarget.select()} />
            <Button size="sm" onClick={() => void copy(outcome.url)}>
              {copied ? <Check size={13} aria-hidden="true" /> : <Copy size={13} aria-hidden="true" />}
              {copied ? 'Copied' : 'Copy'}
            </Button>
            {/* The landing page is the service's: it opens in the system browser, never in this window. */}
            <Button size="sm" variant="ghost" aria-label="Open link" title="Open in your browser" onClick={() => void openExternal(outcome.url)}>
              <ExternalLink size={13} aria-hidden="true" />
            </Button>
          </div>
          <p className="text-[12.5px] text-ink-3">{linkResultLine(outcome.permission, outcome.expiryDays)}</p>
          <Button onClick={() => reset()}>Create another</Button>
        </div>
      ) : outcome?.kind === 'member' ? (
        <div className="flex flex-col items-center gap-2 py-4 text-center" data-testid="share-member-result">
          <span className="flex h-10 w-10 items-center justify-center rounded-full bg-accent-soft text-accent">
            <Check size={20} aria-hidden="true" />
          </span>
          <p className="text-[15px] font-semibold text-ink">
            {words.sentTo} @{outcome.username}
          </p>
          <p className="text-[12.5px] text-ink-3">{outcome.permission === 'download' ? 'download allowed' : 'stream only'}</p>
          <Button className="mt-2" onClick={() => reset()}>
            Share with someone else
          </Button>
        </div>
      ) : (
        <form
          className="space-y-4"
          onSubmit={(e) => {
            e.preventDefault()
            void submit()
          }}
        >
          {member && (
            <div>
              <label htmlFor="share-username" className="mb-1.5 block text-[12px] font-medium text-ink-3">
                Username
              </label>
              <div className="flex h-9 items-center rounded-lg border border-line bg-surface px-3 focus-within:border-accent">
                <span className="text-ink-3" aria-hidden="true">
                  @
                </span>
                <input
                  ref={usernameField}
                  id="share-username"
                  value={form.recipient}
                  onChange={(e) => change({ recipient: e.target.value })}
                  placeholder="username"
                  autoComplete="off"
                  spellCheck={false}
                  className="min-w-0 flex-1 bg-transparent pl-0.5 text-[13.5px] text-ink outline-none"
                />
              </div>
            </div>
          )}
          {member && (
            <Switch checked={form.followUp} onChange={(followUp) => change({ followUp })} label="Remind me to follow up" hint="In 2 weeks · added to your calendar" />
          )}
          <div>
            <Label>Permission</Label>
            <OptionGroup label="Permission" options={PERMISSIONS} value={form.permission} onChange={(permission) => change({ permission })} />
          </div>
          <div>
            <Label>Expires</Label>
            <OptionGroup
              label="Expires"
              options={EXPIRIES.map((e) => ({ value: String(e.value), label: e.label }))}
              value={String(form.expiryDays)}
              onChange={(v) => change({ expiryDays: Number(v) as ExpiryDays })}
            />
          </div>
          <div>
            <Label>What to include</Label>
            <div className="flex flex-wrap gap-1.5" role="group" aria-label="What to include">
              <Chip className="opacity-80">Audio + cover</Chip>
              {SCOPE_TOGGLES.map(({ key, label }) => (
                <Chip key={key} active={form.scope[key]} onClick={() => change({ scope: { ...form.scope, [key]: !form.scope[key] } })}>
                  {label}
                </Chip>
              ))}
            </div>
          </div>
          <Switch checked={form.watermark} onChange={(watermark) => change({ watermark })} label="Watermark & leak tracing" hint="Stamp each recipient · trace leaks" />
          {!member && (
            <div>
              <label htmlFor="share-password" className="mb-1.5 block text-[12px] font-medium text-ink-3">
                Password (optional)
              </label>
              <input
                id="share-password"
                type="text"
                value={form.password}
                onChange={(e) => change({ password: e.target.value })}
                placeholder="Leave blank for no password"
                autoComplete="off"
                className="h-9 w-full rounded-lg border border-line bg-surface px-3 text-[13.5px] text-ink outline-none focus:border-accent"
              />
            </div>
          )}
          <div>
            <Label>Page theme</Label>
            <div role="group" aria-label="Page theme" className="flex flex-wrap gap-1.5">
              {PAGE_THEMES.map((t) => (
                <button
                  key={t.id}
                  type="button"
                  aria-pressed={form.surface === t.id}
                  onClick={() => change({ surface: t.id })}
                  className={cx(
                    'flex items-center gap-2 rounded-lg border px-2.5 py-1.5 text-[13px]',
                    form.surface === t.id ? 'border-accent bg-accent-soft text-ink' : 'border-line bg-surface text-ink-2 hover:bg-hover',
                  )}
                >
                  <span className="h-3.5 w-3.5 rounded-full border border-line-strong" style={{ backgroundColor: t.swatch }} aria-hidden="true" />
                  {t.label}
                </button>
              ))}
            </div>
            <p className="mt-3 mb-1.5 text-[12px] font-medium text-ink-3">Accent</p>
            <div role="group" aria-label="Accent" className="flex gap-2">
              {ACCENTS.map((colour) => (
                <button
                  key={colour}
                  type="button"
                  aria-label={`Accent ${colour}`}
                  aria-pressed={form.accent === colour}
                  onClick={() => change({ accent: form.accent === colour ? null : colour })}
                  className={cx('h-6 w-6 rounded-full ring-offset-2 ring-offset-raised', form.accent === colour && 'ring-2 ring-ink')}
                  style={{ backgroundColor: colour }}
                />
              ))}
            </div>
          </div>
          {!member && (
            <div>
              <label htmlFor="share-limit" className="mb-1.5 block text-[12px] font-medium text-ink-3">
                Limit unique people (optional)
              </label>
              <input
                id="share-limit"
                inputMode="numeric"
                value={form.limit}
                onChange={(e) => change({ limit: limitDigits(e.target.value) })}
                placeholder="Unlimited"
                autoComplete="off"
                className="h-9 w-32 rounded-lg border border-line bg-surface px-3 text-[13.5px] text-ink tabular-nums outline-none focus:border-accent"
              />
            </div>
          )}
          {error && (
            <p role="alert" className="text-[12.5px] text-bad">
              {error}
            </p>
          )}
          <Button type="submit" variant="primary" className="w-full" disabled={!canSubmit(form, busy)}>
            {busy ? words.busy : member ? words.verb : 'Create link'}
          </Button>
        </form>
      )}
    </Dialog>
  )
}
