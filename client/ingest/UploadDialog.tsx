import { useRef, useState, type DragEvent } from 'react'
import { useQuery } from '@tanstack/react-query'
import { UploadCloud } from 'lucide-react'
import { featureEnabled, queries } from '../service'
import { cx } from '../kit/cx'
import { Dialog } from '../kit/Dialog'
import { formatSize } from '../kit/format'
import { uploadDialog } from '../kit/openStore'
import { useStore } from '../kit/useStore'
import { useAnalysis } from './analysis/AnalysisProvider'
import { AUDIO_PICKER_ACCEPT } from './fileTypes'
import { startUploads } from './startUploads'
import { NOT_AUDIO } from './uploadTrack'
import { anyUploading, clearRows, uploadRows, type UploadRow } from './uploadRows'

/** Whether a drag carries files from outside the page (not rows, text or links of ours). */
export function carriesFiles(types: readonly string[] | DOMStringList | undefined): boolean {
  return Boolean(types && Array.from(types as ArrayLike<string>).includes('Files'))
}

function RowLine({ row }: { row: UploadRow }) {
  const refused = row.status === 'refused'
  const failed = row.status === 'error' || refused
  // A file refused only for its name or bytes says why in place of a size; a damaged one
  // says "refused" and explains underneath.
  const right =
    row.status === 'error'
      ? 'failed'
      : refused
        ? row.error === NOT_AUDIO
          ? NOT_AUDIO
          : 'refused'
        : row.status === 'done'
          ? formatSize(row.file.size)
          : `${Math.round(row.pct * 100)}%`
  const explanation = failed && row.error && row.error !== NOT_AUDIO ? row.error : null
  return (
    <li className="py-2.5" data-testid="upload-row" data-status={row.status}>
      <div className="flex items-center gap-3">
        <span className={cx('min-w-0 flex-1 truncate text-[13px]', refused ? 'text-ink-3' : 'text-ink')}>{row.file.name}</span>
        <span className={cx('shrink-0 text-[12px] tabular-nums', failed ? 'text-bad' : 'text-ink-3')}>{right}</span>
      </div>
      {!refused && (
        <div className="mt-1.5 h-[3px] overflow-hidden rounded-full bg-hover">
          <div
            className={cx(
              'h-full rounded-full transition-[width] duration-200',
              row.status === 'error' ? 'bg-bad/40' : row.status === 'done' ? 'bg-good' : 'bg-accent',
            )}
            style={{ width: `${row.status === 'done' || row.status === 'error' ? 100 : Math.round(row.pct * 100)}%` }}
          />
        </div>
      )}
      {explanation && <p className="mt-1 text-[12px] text-bad">{explanation}</p>}
      {row.duplicateOf && !failed && (
        <p className="mt-1 text-[12px] text-warn">Already in your library as “{row.duplicateOf}”.</p>
      )}
    </li>
  )
}

function DropZone({ onFiles }: { onFiles: (files: File[]) => void }) {
  const picker = useRef<HTMLInputElement>(null)
  const [over, setOver] = useState(false)
  const onDrag = (e: DragEvent) => {
    if (!carriesFiles(e.dataTransfer?.types)) return
    e.preventDefault()
    e.dataTransfer.dropEffect = 'copy'
    setOver(true)
  }
  return (
    <>
      <button
        type="button"
        onClick={() => picker.current?.click()}
        onDragEnter={onDrag}
        onDragOver={onDrag}
        onDragLeave={() => setOver(false)}
        onDrop={(e) => {
          e.preventDefault()
          setOver(false)
          onFiles(Array.from(e.dataTransfer?.files ?? []))
        }}
        data-testid="upload-drop-zone"
        className={cx(
          'flex w-full flex-col items-center justify-center gap-2 rounded-xl border border-dashed px-6 py-9 text-center transition-colors',
          over ? 'border-accent bg-accent-soft' : 'border-line-strong hover:border-accent/60 hover:bg-hover/50',
        )}
      >
        <UploadCloud size={22} aria-hidden="true" className={over ? 'text-accent' : 'text-ink-3'} />
        <span className="text-[13.5px] font-medium text-ink">Drop audio here, or click to browse</span>
        <span className="text-[12px] text-ink-3">WAV · MP3 · AIFF · FLAC · M4A · up to 200 MB</span>
      </button>
      <input
        ref={picker}
        type="file"
        multiple
        accept={AUDIO_PICKER_ACCEPT}
        className="hidden"
        data-testid="upload-picker"
        onChange={(e) => {
          const files = Array.from(e.currentTarget.files ?? [])
          // Reset, so choosing the same file again is a change too.
          e.currentTarget.value = ''
          onFiles(files)
        }}
      />
    </>
  )
}

/** The upload dialog; mounted by the shell, opened from anywhere through `uploadDialog`. */
export function UploadDialog() {
  const open = useStore(uploadDialog, (s) => s.uploadOpen)
  if (!open) return null
  return <UploadDialogPanel />
}

function UploadDialogPanel() {
  const rows = useStore(uploadRows, (s) => s.rows)
  const { data: features } = useQuery(queries.features())
  const { scan } = useAnalysis()
  const busy = anyUploading(rows)
  const paused = !featureEnabled(features, 'uploads')

  return (
    <Dialog
      eyebrow="Import"
      title="Upload to library"
      width="max-w-[520px]"
      canClose={() => !anyUploading()}
      closeDisabled={busy}
      onClose={() => {
        if (clearRows()) uploadDialog.closeUpload()
      }}
      footer={<p className="mr-auto text-[12px] text-ink-3">Key & BPM are detected automatically after upload.</p>}
    >
      {paused ? (
        <div className="rounded-xl border border-line bg-surface px-5 py-6 text-center">
          <p className="text-[13.5px] font-medium text-ink">Uploads are paused for a few hours</p>
          <p className="mt-1.5 text-[12.5px] text-ink-3">
            We’re upgrading storage and security. Everything else works as normal — please check back soon.
          </p>
        </div>
      ) : (
        <DropZone onFiles={(files) => void startUploads(files, scan)} />
      )}
      {rows.length > 0 && (
        <ul className="mt-3 divide-y divide-line" aria-label="Uploads">
          {rows.map((row) => (
            <RowLine key={row.id} row={row} />
          ))}
        </ul>
      )}
    </Dialog>
  )
}
