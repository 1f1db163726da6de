import { useRef, useState } from 'react'
import { Shuffle, Upload } from 'lucide-react'
import { applyCacheEffect, type Track } from '../../service'
import { Button } from '../../kit/Button'
import { Dialog } from '../../kit/Dialog'
import { cx } from '../../kit/cx'
import { uploadTrackArtwork } from '../../ingest'
import { useTrackUpdate } from './parts'
import { ARTWORK_PALETTES, randomPalette, samePalette } from './rules'

const IMAGE_ACCEPT = '.jpg,.jpeg,.png,.webp,.gif,image/*'

export function ArtworkDialog({ track, onClose }: { track: Track; onClose: () => void }) {
  const [uploading, setUploading] = useState(false)
  const [error, setError] = useState<string | null>(null)
  const input = useRef<HTMLInputElement>(null)
  const update = useTrackUpdate(track.id)

  const upload = async (file: File) => {
    setUploading(true)
    setError(null)
    try {
      await uploadTrackArtwork(track.id, file)
      applyCacheEffect('artworkUpload', [track.id])
      onClose()
    } catch (e) {
      setError(e instanceof Error && e.message ? e.message : 'Cover upload failed.')
    } finally {
      setUploading(false)
    }
  }
  const choose = (artwork: string[]) => {
    update({ artwork })
    onClose()
  }

  return (
    <Dialog title="Artwork" onClose={onClose} canClose={() => !uploading}>
      <div className="flex gap-2">
        <Button disabled={uploading} onClick={() => input.current?.click()}>
          <Upload size={14} aria-hidden="true" /> {uploading ? 'Uploading…' : 'Upload'}
        </Button>
        <Button disabled={uploading} onClick={() => choose(randomPalette())}>
          <Shuffle size={14} aria-hidden="true" /> Shuffle
        </Button>
        <input
          ref={input}
          type="file"
          hidden
          accept={IMAGE_ACCEPT}
          data-testid="artwork-file"
          onChange={(e) => {
            const file = e.target.files?.[0]
            e.target.value = ''
            if (file) void upload(file)
          }}
        />
      </div>
      {error && (
        <p role="alert" className="mt-3 rounded-lg bg-bad/10 px-3 py-2 text-[12.5px] text-bad">
          {error}
        </p>
      )}
      <p className="mt-5 mb-2 text-[12.5px] text-ink-2">Or pick a palette</p>
      <div className="grid grid-cols-4 gap-2">
        {ARTWORK_PALETTES.map((p, i) => {
          const current = samePalette(track.artwork, p)
          return (
            <button
              key={i}
              type="button"
              aria-label={`Palette ${i + 1}`}
              aria-pressed={current}
              disabled={uploading}
              onClick={() => choose([...p])}
              className={cx('grid aspect-square grid-cols-2 grid-rows-2 overflow-hidden rounded-lg border-2', current ? 'border-accent' : 'border-transparent hover:border-line-strong')}
            >
              {p.map((c, j) => (
                <span key={j} style={{ background: c }} />
              ))}
            </button>
          )
        })}
      </div>
    </Dialog>
  )
}
