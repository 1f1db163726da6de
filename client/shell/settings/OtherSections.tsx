import { useState } from 'react'
import { useQuery } from '@tanstack/react-query'
import { Check, Copy } from 'lucide-react'
import { buildSettings } from '../../settings'
import { api, ApiError, queries, useApiMutation, type User } from '../../service'
import { Button } from '../../kit/Button'
import { useShell } from '../../kit/ShellContext'
import { formatDate } from '../../kit/format'
import { useCopied } from '../../kit/useCopied'
import { Card, Row } from './Field'

const message = (e: unknown, fallback: string) => (e instanceof ApiError && e.message ? e.message : fallback)

export function SecurityCard({ user }: { user: User }) {
  const { signOut } = useShell()
  const [reason, setReason] = useState('')
  const [state, setState] = useState<'idle' | 'sending' | 'sent'>('idle')
  const [failure, setFailure] = useState<string | null>(null)
  const request = async () => {
    setState('sending')
    setFailure(null)
    try {
      await api.requestAccountDeletion(reason.trim())
      setState('sent')
    } catch (e) {
      setFailure(message(e, 'Couldn’t send the request.'))
      setState('idle')
    }
  }
  return (
    <>
      <Card title="Login & security">
        <Row label="Email">
          <div className="text-[13.5px] text-ink">{user.email ?? '—'}</div>
        </Row>
        <p className="text-[13px] text-ink-2">
          Your password and sign-in methods (Google, email link) are managed securely by your login provider. Sign out below to switch accounts.
        </p>
        <div>
          <Button onClick={signOut}>Sign out</Button>
        </div>
      </Card>
      <Card title="Delete account">
        {state === 'sent' ? (
          <p className="text-[13px] text-ink-2">We’ve got your request and will be in touch by email.</p>
        ) : (
          <>
            <p className="text-[13px] text-ink-2">Ask us to delete your account and everything in it. We confirm by email before anything is removed.</p>
            <textarea
              value={reason}
              onChange={(e) => setReason(e.target.value)}
              rows={2}
              maxLength={2000}
              aria-label="Reason (optional)"
              placeholder="Anything we should know? (optional)"
              className="w-full rounded-lg border border-line bg-canvas px-3 py-2 text-[13.5px] text-ink outline-none placeholder:text-ink-3 focus:border-accent"
            />
            <div>
              <Button variant="danger" disabled={state === 'sending'} onClick={() => void request()}>
                {state === 'sending' ? 'Sending…' : 'Request account deletion'}
              </Button>
            </div>
          </>
        )}
        {failure && (
          <p role="alert" className="text-[12px] text-bad">
            {failure}
          </p>
        )}
      </Card>
    </>
  )
}

export function DmcaCard() {
  const mail = buildSettings.supportMail
  return (
    <Card title="DMCA & copyright">
      <p className="text-[13px] text-ink-2">
        You always own your music. If you find your work shared on vaelo without your permission, send a takedown notice with a link to the
        material and proof that you hold the rights; repeat infringers lose their accounts.
      </p>
      <p className="text-[13px] text-ink-2">
        Notices and counter-notices:{' '}
        <a href={`mailto:${mail}`} className="text-accent hover:underline">
          {mail}
        </a>
      </p>
    </Card>
  )
}

/** The member's connection keys (desktop apps, assistant connectors) with revoke. */
export function ConnectionsCard() {
  const keys = useQuery(queries.apiKeys())
  const revoke = useApiMutation('revokeApiKey')
  return (
    <Card title="Connections">
      <p className="text-[13px] text-ink-2">Keys that sign desktop apps and AI connectors into your account. Revoke one and whatever uses it is signed out.</p>
      {keys.isPending ? (
        <p className="text-[13px] text-ink-3">Loading…</p>
      ) : keys.isError ? (
        <p role="alert" className="text-[13px] text-bad">
          {message(keys.error, 'Couldn’t load your keys.')}
        </p>
      ) : keys.data.length === 0 ? (
        <p className="text-[13px] text-ink-3">No keys yet</p>
      ) : (
        <ul className="divide-y divide-line rounded-lg border border-line">
          {keys.data.map((k) => (
            <li key={k.id} className="flex items-center gap-3 px-3 py-2.5">
              <div className="min-w-0 flex-1">
                <div className="truncate text-[13.5px] text-ink">
                  {k.name}
                  {k.current === true && <span className="ml-2 text-[11.5px] text-ink-3">This app</span>}
                </div>
                <div className="text-[12px] text-ink-3">
                  {typeof k.preview === 'string' && <span className="mr-2 font-mono">{k.preview}</span>}
                  {k.createdAt && `Created ${formatDate(k.createdAt)}`}
                  {k.lastUsedAt && ` · last used ${formatDate(k.lastUsedAt)}`}
                </div>
              </div>
              <Button size="sm" variant="ghost" disabled={revoke.isPending || k.current === true} onClick={() => revoke.mutate([k.id])}>
                Revoke
              </Button>
            </li>
          ))}
        </ul>
      )}
      {revoke.isError && (
        <p role="alert" className="text-[12px] text-bad">
          {message(revoke.error, 'Couldn’t revoke the key.')}
        </p>
      )}
    </Card>
  )
}

export function ReferralCard() {
  const info = useQuery(queries.referral())
  const [copied, copy] = useCopied(1500)
  const referral = (info.data?.referral ?? info.data) as { code?: unknown; url?: unknown; count?: unknown } | undefined
  const code = typeof referral?.code === 'string' ? referral.code : null
  const link = typeof referral?.url === 'string' ? referral.url : code
  return (
    <Card title="Refer a friend">
      <p className="text-[13px] text-ink-2">Know someone who should be on vaelo? Send them your code.</p>
      {info.isError ? (
        <p role="alert" className="text-[13px] text-bad">
          {message(info.error, 'Couldn’t load your code.')}
        </p>
      ) : code ? (
        <div className="flex flex-wrap items-center gap-2">
          <span className="rounded-lg border border-line bg-canvas px-3 py-1.5 font-mono text-[13.5px] text-ink">{code}</span>
          <Button onClick={() => void copy(link ?? code)}>
            {copied ? <Check size={15} aria-hidden="true" /> : <Copy size={15} aria-hidden="true" />}
            {copied ? 'Copied' : 'Copy'}
          </Button>
          {typeof referral?.count === 'number' && referral.count > 0 && (
            <span className="text-[12.5px] text-ink-3">{referral.count === 1 ? '1 friend joined' : `${referral.count} friends joined`}</span>
          )}
        </div>
      ) : (
        <p className="text-[13px] text-ink-3">Loading…</p>
      )}
    </Card>
  )
}
