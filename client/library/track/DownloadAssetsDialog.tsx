import { useState } from 'react'
import type { Track } from '../../service'
import { Button } from '../../kit/Button'
import { Dialog } from '../../kit/Dialog'
import { notifyError } from '../notices'
import { downloadAssets, type AssetChoice } from './assets'

export function DownloadAssetsDialog({ track, onClose }: { track: Track; onClose: () => void }) {
  const hasAudio = !!(track.downloadUrl || track.audioUrl)
  const hasCover = !!track.artworkUrl
  const [choice, setChoice] = useState<AssetChoice>({ audio: hasAudio, cover: hasCover, credits: true })
  const options: { key: keyof AssetChoice; label: string; hint: string; enabled: boolean }[] = [
    { key: 'audio', label: 'Audio', hint: hasAudio ? track.fileFormat : 'unavailable', enabled: hasAudio },
    { key: 'cover', label: 'Cover art', hint: hasCover ? 'image' : 'no cover', enabled: hasCover },
    { key: 'credits', label: 'Credits data', hint: 'metadata .rtf', enabled: true },
  ]
  const chosen = options.some((o) => o.enabled && choice[o.key])
  return (
    <Dialog
      eyebrow="Download"
      title="Choose assets"
      onClose={onClose}
      footer={
        <>
          <Button onClick={onClose}>Cancel</Button>
          <Button
            variant="primary"
            disabled={!chosen}
            onClick={() => {
              downloadAssets(
                track,
                { audio: hasAudio && choice.audio, cover: hasCover && choice.cover, credits: choice.credits },
                (e) => notifyError(e, 'Download failed.'),
              )
              onClose()
            }}
          >
            Download
          </Button>
        </>
      }
    >
      <ul className="space-y-2">
        {options.map((o) => (
          <li key={o.key}>
            <label className={`flex items-center gap-3 rounded-lg border border-line px-3 py-2.5 text-[13px] ${o.enabled ? 'text-ink' : 'text-ink-3'}`}>
              <input
                type="checkbox"
                disabled={!o.enabled}
                checked={o.enabled && choice[o.key]}
                onChange={(e) => setChoice((c) => ({ ...c, [o.key]: e.target.checked }))}
              />
              <span className="flex-1 font-medium">{o.label}</span>
              <span className="text-[12px] text-ink-3">{o.hint}</span>
            </label>
          </li>
        ))}
      </ul>
    </Dialog>
  )
}
