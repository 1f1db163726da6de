import type { ReactNode } from 'react'
import { Button } from '../kit/Button'
import { Dialog } from '../kit/Dialog'

/** A question before something that can't be undone: Cancel, or the red button. */
export function ConfirmDialog({ eyebrow, title, confirm, pending, onConfirm, onClose, children }: {
  eyebrow: string
  title: string
  confirm: string
  pending?: boolean
  onConfirm: () => void
  onClose: () => void
  children: ReactNode
}) {
  return (
    <Dialog
      onClose={onClose}
      eyebrow={eyebrow}
      title={title}
      footer={
        <>
          <Button variant="ghost" onClick={onClose}>Cancel</Button>
          <Button variant="danger" disabled={pending} onClick={onConfirm}>{confirm}</Button>
        </>
      }
    >
      <p className="text-[13.5px] text-ink-2">{children}</p>
    </Dialog>
  )
}
