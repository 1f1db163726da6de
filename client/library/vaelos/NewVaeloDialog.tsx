import { useRef, useState } from 'react'
import { ApiError, runApiMutation } from '../../service'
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
      const vaelo = await runApiMutation('createVaelo', [{ name: trimmed, kind: 'vaelo' }])
      setName('')
      onClose()
      navigate(pathFor({ kind: 'vaelo', id: vaelo.id }))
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
