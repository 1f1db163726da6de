import { useState } from 'react'
import { useQuery } from '@tanstack/react-query'
import { featureEnabled, queries } from '../service'
import { Button } from '../kit/Button'
import { Dialog } from '../kit/Dialog'
import { localSetting } from '../kit/localSetting'

// Said once per run of the program while uploads are switched off: the flag lives in the
// per-run store, which is emptied when the program quits.

function sessionStore(): Storage | null {
  try {
    return globalThis.sessionStorage ?? null
  } catch {
    return null
  }
}

export const pausedNoticeSeen = localSetting<boolean>('vaelo-uploads-paused-ack', false, {
  parse: (text) => text === '1',
  format: (seen) => (seen ? '1' : '0'),
  storage: sessionStore,
})

export function UploadsPausedNotice() {
  const { data: features } = useQuery(queries.features())
  const [seen, setSeen] = useState(() => pausedNoticeSeen.read())
  if (!features || featureEnabled(features, 'uploads') || seen) return null
  const dismiss = () => {
    pausedNoticeSeen.write(true)
    setSeen(true)
  }
  return (
    <Dialog
      title="Uploads are paused for a few hours"
      onClose={dismiss}
      footer={
        <Button variant="primary" onClick={dismiss}>
          Got it
        </Button>
      }
    >
      <p>
        We’re upgrading our storage and tightening security, so adding new tracks is off for roughly{' '}
        <strong className="font-semibold text-ink">3–4 hours</strong>.
      </p>
      <p className="mt-2.5">
        Everything else works as normal — browse, play, organize and share your catalog without interruption. Your
        existing files are safe and untouched.
      </p>
      <p className="mt-2.5">
        Short pauses like this only happen while we scale up in these early days. Once this upgrade is in place, growing
        our servers won’t get in your way again.
      </p>
    </Dialog>
  )
}
