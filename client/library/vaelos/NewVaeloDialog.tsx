import { useRef, useState } from 'react'
import { ApiError, sendChange, type LibraryFilter } from '../../service'
import { notify } from '../notices'
import { Button } from '../../kit/Button'
import { Dialog } from '../../kit/Dialog'
import { useShell } from '../../kit/ShellContext'
import { newVaeloDialog } from '../../kit/openStore'
import { pathFor } from '../../kit/routes'
import { useStore } from '../../kit/useStore'

/**
 * Names a new vaelo, or with `smartRules` a smart vaelo of the library's filter, then opens it.
 * The smart one starts from a name to keep or type over.
 */
export function NewVaeloDialog({ onClose, smartRules }: { onClose: () => void; smartRules?: LibraryFilter }) {
  const { navigate } = useShell()
  const smart = smartRules !== undefined
  const [name, setName] = useState(smart ? 'Smart vaelo' : '')
  const [sending, setSending] = useState(false)
  const [error, setError] = useState<string | null>(null)
  const field = useRef<HTMLInputElement>(null)
  const create = async () => {
    const trimmed = name.trim()
    if (!trimmed || sending) return
    setSending(true)
    setError(null)
    try {
      const outcome = await sendChange(
        'createVaelo',
        [smart ? { name: trimmed, isSmart: true, smartRules } : { name: trimmed, kind: 'vaelo' }],
        { label: smart ? `New smart vaelo “${trimmed}”` : `New vaelo “${trimmed}”` },
      )
      setName('')
      onClose()
      // Offline the vaelo is made when the service answers; until then there is no page to open.
      if (outcome.queued) notify(`“${trimmed}” will be created when you reconnect`)
      else navigate(pathFor({ kind: 'vaelo', id: outcome.result.id }))
    } catch (e) {
      setError(e instanceof ApiError ? e.message : smart ? 'Could not create the smart vaelo.' : 'Could not create the vaelo.')
    } finally {
      setSending(false)
    }
  }
  return (
    <Dialog
      eyebrow={smart ? 'Smart vaelo' : 'New vaelo'}
      title={smart ? 'Name this smart vaelo' : 'Name your vaelo'}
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
        aria-label={smart ? 'Smart vaelo name' : 'Vaelo name'}
        placeholder="e.g. Summer pitches"
        value={name}
        onChange={(e) => setName(e.target.value)}
        onFocus={(e) => smart && e.currentTarget.select()}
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

/** Mounted once by the shell; any screen opens the form through `newVaeloDialog`. */
export function NewVaeloDialogHost() {
  const open = useStore(newVaeloDialog, (s) => s.open)
  return open ? <NewVaeloDialog onClose={() => newVaeloDialog.hide()} /> : null
}
