import { useEffect, useRef, useState, type FormEvent } from 'react'
import { Check } from 'lucide-react'
import { buildSettings } from '../../settings'
import { api, ApiError, useApiMutation } from '../../service'
import { Avatar } from '../../kit/Avatar'
import { Button } from '../../kit/Button'
import { Eyebrow } from '../../kit/Eyebrow'
import { Mark } from '../../kit/Mark'
import { cx } from '../../kit/cx'
import { previewInitials } from '../../kit/initials'
import { AVATAR_COLORS, normaliseUsername, usernameShapeOk } from '../identity'

type UsernameStatus = 'none' | 'invalid' | 'checking' | 'available' | 'taken'

const CHECK_DELAY_MS = 350
const HINT = '3–20 · a–z 0–9 _'

/** The live username status: shape first, then the service, 350 ms after the last keystroke. */
function useUsernameStatus(username: string): UsernameStatus {
  const [remote, setRemote] = useState<{ name: string; status: UsernameStatus } | null>(null)
  const shapeOk = usernameShapeOk(username)
  useEffect(() => {
    if (!shapeOk) return
    let live = true
    const timer = setTimeout(() => {
      api.checkUsername(username).then(
        (r) => {
          if (live) setRemote({ name: username, status: !r.valid ? 'invalid' : r.available ? 'available' : 'taken' })
        },
        () => {
          if (live) setRemote({ name: username, status: 'none' })
        },
      )
    }, CHECK_DELAY_MS)
    return () => {
      live = false
      clearTimeout(timer)
    }
  }, [username, shapeOk])
  if (username === '') return 'none'
  if (!shapeOk) return 'invalid'
  return remote?.name === username ? remote.status : 'checking'
}

const STATUS_TEXT: Record<UsernameStatus, string> = {
  none: '',
  invalid: HINT,
  checking: 'checking…',
  available: 'available',
  taken: 'taken',
}

const STATUS_TONE: Record<UsernameStatus, string> = {
  none: '',
  invalid: 'text-ink-3',
  checking: 'text-ink-3',
  available: 'text-good',
  taken: 'text-bad',
}

const field =
  'h-10 w-full rounded-lg border border-line bg-canvas px-3 text-[13.5px] text-ink outline-none placeholder:text-ink-3 focus:border-accent/60 focus:ring-4 focus:ring-accent-soft'

/** First-run card for a member without a username. */
export function ProfileSetup({ onDone }: { onDone: () => void }) {
  const onboard = useApiMutation('onboard')
  const [usernameText, setUsernameText] = useState('')
  const [displayName, setDisplayName] = useState('')
  const [bio, setBio] = useState('')
  const [color, setColor] = useState<string>(AVATAR_COLORS[0])
  const [agreed, setAgreed] = useState(false)
  const [saving, setSaving] = useState(false)
  const [error, setError] = useState<string | null>(null)
  const mounted = useRef(true)
  useEffect(() => () => void (mounted.current = false), [])

  const username = normaliseUsername(usernameText)
  const status = useUsernameStatus(username)
  const blocked = saving || status === 'taken' || status === 'invalid' || !agreed

  const submit = async (e: FormEvent) => {
    e.preventDefault()
    if (blocked) return
    setSaving(true)
    setError(null)
    const body = {
      username,
      displayName: displayName.trim(),
      bio: bio.trim() || undefined,
      avatarColor: color,
      tosAccepted: true,
    }
    try {
      await onboard.mutateAsync([body])
      onDone()
    } catch (err) {
      if (mounted.current) setError(err instanceof ApiError ? err.message : 'Could not save profile.')
    } finally {
      if (mounted.current) setSaving(false)
    }
  }

  const origin = buildSettings.serviceOrigin
  return (
    <div className="flex min-h-full items-center justify-center bg-canvas px-6 py-12">
      <div className="pointer-events-none fixed inset-0 bg-[radial-gradient(ellipse_60%_45%_at_50%_0%,var(--color-accent-soft),transparent)]" />
      <form
        onSubmit={submit}
        className="animate-fade relative w-full max-w-[460px] rounded-2xl border border-line bg-surface p-7 shadow-[var(--shadow-pop)]"
        aria-labelledby="setup-title"
      >
        <div className="mb-6 flex items-center gap-2">
          <Mark size={22} />
          <span className="text-[13px] font-semibold">vaelo</span>
        </div>
        <Eyebrow>Welcome</Eyebrow>
        <h1 id="setup-title" className="mt-1.5 text-[22px] font-semibold tracking-tight">
          Set up your profile
        </h1>
        <p className="mt-1.5 text-[13.5px] text-ink-2">Your @username is how others share music with you.</p>

        <div className="mt-6 flex items-center gap-4">
          <Avatar color={color} initials={previewInitials(displayName, username)} size={56} />
          <div className="flex flex-wrap gap-2" role="radiogroup" aria-label="Avatar color">
            {AVATAR_COLORS.map((c) => (
              <button
                key={c}
                type="button"
                role="radio"
                aria-checked={c === color}
                aria-label={`Avatar color ${c}`}
                onClick={() => setColor(c)}
                className={cx(
                  'h-7 w-7 rounded-full ring-offset-2 ring-offset-surface transition-shadow',
                  c === color ? 'ring-2 ring-accent' : 'ring-1 ring-line-strong hover:ring-ink-3',
                )}
                style={{ background: c }}
              />
            ))}
          </div>
        </div>

        <label className="mt-6 block">
          <span className="mb-1.5 flex items-baseline justify-between text-[12px] font-medium text-ink-2">
            Username
            <span className={cx('text-[11.5px] font-normal', STATUS_TONE[status])} data-testid="username-status" aria-live="polite">
              {status === 'available' && <Check size={11} className="mr-0.5 inline" aria-hidden="true" />}
              {STATUS_TEXT[status]}
            </span>
          </span>
          <span className="relative block">
            <span className="pointer-events-none absolute top-1/2 left-3 -translate-y-1/2 text-[13.5px] text-ink-3">@</span>
            <input
              value={usernameText}
              onChange={(e) => setUsernameText(e.target.value)}
              placeholder="username"
              spellCheck={false}
              autoComplete="off"
              autoCapitalize="off"
              autoFocus
              required
              className={cx(field, 'pl-7')}
            />
          </span>
        </label>

        <label className="mt-4 block">
          <span className="mb-1.5 block text-[12px] font-medium text-ink-2">Display name</span>
          <input value={displayName} onChange={(e) => setDisplayName(e.target.value)} placeholder="Your name or project" required className={field} />
        </label>

        <label className="mt-4 block">
          <span className="mb-1.5 block text-[12px] font-medium text-ink-2">Bio · optional</span>
          <input value={bio} onChange={(e) => setBio(e.target.value)} placeholder="A&R · producer · label" className={field} />
        </label>

        <label className="mt-5 flex items-start gap-2.5 text-[12.5px] leading-relaxed text-ink-2">
          <input
            type="checkbox"
            checked={agreed}
            onChange={(e) => setAgreed(e.target.checked)}
            className="mt-0.5 h-4 w-4 shrink-0 accent-[var(--color-accent)]"
          />
          <span>
            I agree to the{' '}
            <a href={`${origin}/legal/terms`} target="_blank" rel="noopener noreferrer" className="text-ink underline decoration-line-strong underline-offset-2 hover:decoration-ink">
              Terms of Service
            </a>{' '}
            and{' '}
            <a href={`${origin}/legal/privacy`} target="_blank" rel="noopener noreferrer" className="text-ink underline decoration-line-strong underline-offset-2 hover:decoration-ink">
              Privacy Policy
            </a>
            , and I confirm I own or have the rights to the music I upload.
          </span>
        </label>

        <Button type="submit" variant="primary" size="lg" className="mt-6 w-full" disabled={blocked}>
          {saving ? 'Saving…' : 'Enter vaelo'}
        </Button>
        {error && (
          <p role="alert" className="mt-3 rounded-lg bg-bad/10 px-3 py-2 text-[13px] text-bad">
            {error}
          </p>
        )}
      </form>
    </div>
  )
}
