import type { Track, UploadProgress } from '../service'
import { createStore } from '../kit/store'
import { isAudioFile } from './fileTypes'
import { UploadError } from './transport'
import { NOT_AUDIO, RefusedFile } from './uploadTrack'

// The upload dialog's rows. They live here, not in the dialog: the shell rebuilds its
// overlays on a workspace switch, and rows kept by the dialog would vanish mid-upload and
// let the dialog close while files are still on their way.

// "refused": turned away before anything was sent (not audio, or audio that does not decode).
export type UploadStatus = 'queued' | 'uploading' | 'done' | 'error' | 'refused'

export interface UploadRow {
  id: string
  file: File
  status: UploadStatus
  /** 0..1. */
  pct: number
  /** Only with "error" and "refused". */
  error?: string
  /** A track of the same file seems to be in the library already. */
  duplicateOf?: string
}

export interface UploadRowsState {
  rows: UploadRow[]
}

export const uploadRows = createStore<UploadRowsState>({ rows: [] })

export function patchRow(id: string, patch: Partial<UploadRow>): void {
  uploadRows.setState((s) => ({ rows: s.rows.map((r) => (r.id === id ? { ...r, ...patch } : r)) }))
}

export function anyUploading(rows: readonly UploadRow[] = uploadRows.getState().rows): boolean {
  return rows.some((r) => r.status === 'uploading' || r.status === 'queued')
}

/** Empties the list unless a file is still on its way; answers whether it did. */
export function clearRows(): boolean {
  if (anyUploading()) return false
  uploadRows.setState({ rows: [] })
  return true
}

/** On sign-out: nothing of one member's uploads stays on screen for the next. */
export function resetRows(): void {
  uploadRows.setState({ rows: [] })
}

/** The text a failed row shows: the upload's own plain message, never a raw exception. */
export function failureText(error: unknown): string {
  if (error instanceof UploadError && error.message) return error.message
  return 'Upload failed.'
}

export interface AddFilesDeps {
  upload: (file: File, options: { onProgress: (progress: UploadProgress) => void }) => Promise<Track>
  /** Runs after each success: refresh the lists and start the analysis. */
  onUploaded: (track: Track) => void
  /** The title of a library track this file seems to duplicate. */
  findDuplicate?: (file: File) => Promise<string | undefined>
  newId?: () => string
}

/**
 * Adds every file as a row and starts the uploads of the audio ones at once; a file whose
 * name is not audio is listed as refused, so a text file dropped with the music is not
 * silently lost. Answers the promise of all of them settling.
 */
export function addFiles(files: Iterable<File>, deps: AddFilesDeps): Promise<void> {
  const newId = deps.newId ?? (() => crypto.randomUUID())
  const listed: UploadRow[] = []
  for (const file of files) {
    listed.push(
      isAudioFile(file)
        ? { id: newId(), file, status: 'queued', pct: 0 }
        : { id: newId(), file, status: 'refused', pct: 0, error: NOT_AUDIO },
    )
  }
  if (listed.length === 0) return Promise.resolve()
  uploadRows.setState((s) => ({ rows: [...s.rows, ...listed] }))
  const added = listed.filter((r) => r.status === 'queued')
  const findDuplicate = deps.findDuplicate
  if (findDuplicate) {
    for (const row of added) {
      findDuplicate(row.file).then(
        (title) => {
          // A file whose own upload already landed would find itself.
          const now = uploadRows.getState().rows.find((r) => r.id === row.id)
          if (title && now && now.status !== 'done') patchRow(row.id, { duplicateOf: title })
        },
        () => {},
      )
    }
  }
  return Promise.all(
    added.map(async (row) => {
      patchRow(row.id, { status: 'uploading' })
      try {
        const track = await deps.upload(row.file, { onProgress: (p) => patchRow(row.id, { pct: p.pct }) })
        patchRow(row.id, { status: 'done', pct: 1 })
        try {
          deps.onUploaded(track)
        } catch {
          // The file is stored; a refresh or scan that cannot start does not undo that.
        }
      } catch (error) {
        if (error instanceof RefusedFile) patchRow(row.id, { status: 'refused', pct: 0, error: error.message })
        else patchRow(row.id, { status: 'error', error: failureText(error) })
      }
    }),
  ).then(() => undefined)
}
