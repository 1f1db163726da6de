// Songs uploaded straight into a vaelo: each file through the upload pipeline in parallel,
// each with its row in the window's upload list; the successful ones join the vaelo once all
// have settled, composed from the vaelo's newest list (not the one the upload began with).

import { applyCacheEffect } from '../../service'
import { isAudioFile, uploadProgressStore, uploadTrack, type UploadItem } from '../../ingest'
import { useStore } from '../../kit/useStore'
import { cx } from '../../kit/cx'
import { trackIdWriter } from './writer'
import { notify, notifyError } from '../notices'

let nextId = 1

export async function uploadIntoVaelo(vaeloId: string, vaeloName: string, files: readonly File[]): Promise<void> {
  const audio = files.filter(isAudioFile)
  const results = await Promise.allSettled(
    audio.map(async (file) => {
      const id = `vaelo-upload-${nextId++}`
      uploadProgressStore.add({ id, vaeloId, name: file.name })
      try {
        const track = await uploadTrack(file, { onProgress: (p) => uploadProgressStore.update(id, { pct: p.pct }) })
        uploadProgressStore.update(id, { pct: 1, status: 'done' })
        setTimeout(() => uploadProgressStore.remove(id), 1500)
        return track.id
      } catch (error) {
        uploadProgressStore.update(id, { status: 'error' })
        throw error
      }
    }),
  )
  const ids = results.flatMap((r) => (r.status === 'fulfilled' ? [r.value] : []))
  if (ids.length === 0) return
  try {
    await trackIdWriter.add(vaeloId, ids)
    notify(`Added ${ids.length} upload${ids.length === 1 ? '' : 's'} to ${vaeloName}`)
  } catch (error) {
    notifyError(error, 'The uploads are in your library but could not be added to the vaelo.')
  } finally {
    applyCacheEffect('vaeloUpload', [vaeloId])
  }
}

export function useVaeloUploads(vaeloId: string): UploadItem[] {
  const items = useStore(uploadProgressStore, (s) => s.items)
  return items.filter((i) => i.vaeloId === vaeloId)
}

/** The progress rows of a vaelo's uploads. */
export function UploadRows({ items }: { items: readonly UploadItem[] }) {
  return (
    <ul className="space-y-2">
      {items.map((i) => (
        <li key={i.id} className="text-[12.5px]">
          <div className="flex justify-between gap-3">
            <span className="truncate text-ink">{i.name}</span>
            <span className={cx('shrink-0 tabular-nums', i.status === 'error' ? 'text-bad' : 'text-ink-3')}>
              {i.status === 'done' ? 'done' : i.status === 'error' ? 'failed' : `${Math.round(i.pct * 100)}%`}
            </span>
          </div>
          <div className="mt-1 h-1 overflow-hidden rounded bg-hover">
            <div className={cx('h-full', i.status === 'error' ? 'bg-bad' : 'bg-accent')} style={{ width: `${Math.round((i.status === 'error' ? 1 : i.pct) * 100)}%` }} />
          </div>
        </li>
      ))}
    </ul>
  )
}
