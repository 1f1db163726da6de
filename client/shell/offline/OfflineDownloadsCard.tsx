import { useMutationState, useQuery } from '@tanstack/react-query'
import { queries, useApiMutation, type ProfileUpdate } from '../../service'
import { Switch } from '../../kit/Switch'
import { offlineInstalled } from './useOffline'

/** The settings page's "Offline downloads" section; shown only when the offline store is installed. */
export function OfflineDownloadsCard() {
  const me = useQuery(queries.me())
  const save = useApiMutation('updateProfile')
  // A change still waiting for the connection shows as the member's choice.
  const waiting = useMutationState({
    filters: { mutationKey: ['updateProfile'], status: 'pending' },
    select: (m) => ((m.state.variables as [ProfileUpdate] | undefined)?.[0]?.settings as { autoDownloadOffline?: unknown } | undefined)?.autoDownloadOffline,
  }).filter((v): v is boolean => typeof v === 'boolean')
  if (!offlineInstalled()) return null
  const on = waiting.length ? waiting[waiting.length - 1] : me.data?.settings?.autoDownloadOffline === true
  return (
    <section aria-labelledby="offline-downloads" className="rounded-xl border border-line bg-surface p-5">
      <h2 id="offline-downloads" className="text-[15px] font-semibold">
        Offline downloads
      </h2>
      <p className="mt-1 text-[13px] text-ink-2">
        Keep your music on this device so it plays without a connection. You can also download individual tracks (track
        “…” menu) or a whole vaelo from its page.
      </p>
      <Switch
        className="mt-4"
        checked={on}
        disabled={!me.data}
        label="Automatically download for offline"
        hint="Cache every track to this device as you add or play it."
        onChange={() => save.mutate([{ settings: { autoDownloadOffline: !on } }])}
      />
      {save.isError && (
        <p role="alert" className="mt-2 text-[12px] text-bad">
          {save.error instanceof Error ? save.error.message : 'Couldn’t save this setting.'}
        </p>
      )}
    </section>
  )
}
