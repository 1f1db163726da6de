import { useRef, useState } from 'react'
import { ApiError, sendChange } from '../../service'
import { notify } from '../notices'
import { Button } from '../../kit/Button'
import { Dialog } from '../../kit/Dialog'
import { useShell } from '../../kit/ShellContext'
import { pathFor } from '../../kit/routes'

export function NewVaeloDialog({ onClose }: { onClose: () => void }) {
  const { navigate } = useShell()
  const [name, setName] = useState('')
  const [sending, setSending] = useState(false)
  const [error, setError] = useState<string | null>(null)
  const field = useRef<HTMLInputElement>(null)
  const create = async () => {
    const trimmed = name.trim()
    if (!trimmed || sending) return
    setSending(true)
    setError(null)
    try {
      const outcome = await sendChange('createVaelo', [{ name: trimmed, kind: 'vaelo' }], { label: `New vaelo “${trimmed}”` })
      setName('')
      onClose()
      // Offline the vaelo is made when the service answers; until then there is no page to open.
      if (outcome.queued) notify(`“${trimmed}” will be created when you reconnect`)
      else navigate(pathFor({ kind: 'vaelo', id: outcome.result.id }))
    } catch (e) {
      setError(e instanceof ApiError ? e.message : 'Could not create the vaelo.')
    } finally {
      setSending(false)
    }
  }
  return (
    <Dialog
      eyebrow="New vaelo"
      title="Name your vaelo"
      onClose={onClose}
      initialFocus={field}
      footer={
        <>
          <Button onClick={onClose}>Cancel</Button>
          <Button variant="primary" disabled={!name.trim() || sending} onClick={create}>
            {sending ? 'Creating…' : 'Create'}
          </Button>
        </>
      }
    >
      <input
        ref={field}
        aria-label="Vaelo name"
        placeholder="e.g. Summer pitches"
        value={name}
        onChange={(e) => setName(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') void create()
        }}
        className="h-10 w-full rounded-lg border border-line bg-surface px-3 text-[14px] text-ink outline-none focus:border-accent"
      />
      {error && (
        <p role="alert" className="mt-3 text-[12.5px] text-bad">
          {error}
        </p>
      )}
    </Dialog>
  )
}
