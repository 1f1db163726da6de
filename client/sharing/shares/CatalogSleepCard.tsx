import { useState } from 'react'
import { useQuery } from '@tanstack/react-query'
import { Moon } from 'lucide-react'
import { queries, runApiMutation } from '../../service'
import { Button } from '../../kit/Button'
import { sleepButtonText, sleepDoneText, sleepQuestion } from './sleep'

/** "Catalog sleep mode": revokes every share the member sent, links and members alike, in one step. */
export function CatalogSleepCard() {
  // The count before a step that cannot be undone is read afresh, not taken from a saved copy.
  const n = useQuery({ ...queries.sentShares(), refetchOnMount: 'always' }).data?.length ?? 0
  const [asking, setAsking] = useState(false)
  const [busy, setBusy] = useState(false)
  const [done, setDone] = useState<string | null>(null)

  const sleep = async () => {
    setBusy(true)
    try {
      const { count } = await runApiMutation('revokeAllShares', [])
      setDone(sleepDoneText(count))
      setAsking(false)
    } catch {
      // The confirmation stays; nothing changed.
    } finally {
      setBusy(false)
    }
  }

  return (
    <section aria-labelledby="catalog-sleep" className="rounded-xl border border-line bg-surface p-5" data-testid="catalog-sleep">
      <h2 id="catalog-sleep" className="flex items-center gap-2 text-[15px] font-semibold">
        <Moon size={15} aria-hidden="true" /> Catalog sleep mode
      </h2>
      <p className="mt-1 text-[13px] text-ink-2">
        Instantly revoke <em className="font-semibold not-italic text-ink">every</em> link you’ve shared — track links, vaelo links, and forward links
        all stop working at once, and anyone you sent them to loses access. Can’t be undone; you’d re-share to restore access.
      </p>
      {asking ? (
        <div className="mt-4 flex flex-wrap items-center gap-2" role="group" aria-label="Confirm sleep mode">
          <span className="text-[13px] font-medium text-ink">{sleepQuestion(n)}</span>
          <Button variant="danger" disabled={busy} onClick={() => void sleep()}>
            {busy ? 'Revoking…' : 'Yes, kill all links'}
          </Button>
          <Button variant="ghost" disabled={busy} onClick={() => setAsking(false)}>
            Cancel
          </Button>
        </div>
      ) : (
        <Button variant="danger" className="mt-4" disabled={n === 0} onClick={() => setAsking(true)}>
          {sleepButtonText(n)}
        </Button>
      )}
      {done && (
        <p role="status" className="mt-3 text-[13px] text-ink">
          {done}
        </p>
      )}
    </section>
  )
}
