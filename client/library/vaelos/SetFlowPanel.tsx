import { useState } from 'react'
import { Play, Plus } from 'lucide-react'
import { getMediaHooks, type Track } from '../../service'
import { MenuItem, MenuSeparator } from '../../kit/Menu'
import { downloadBlob, downloadTextFile } from '../../kit/download'
import { cx } from '../../kit/cx'
import { djPlaylistXml, exportSlug, m3u8Playlist } from '../export/playlists'
import { archiveNames, setArchive, type ArchiveProgress, type SetTrack } from '../export/withAudio'
import { energyColumn, mixSuggestions, setKeyLabel, tempoRange, transitions } from '../setflow/setFlow'
import { Popover } from '../tracks/Popover'
import { playAlone } from '../tracks/play'

type ArchiveState = { kind: 'packing'; progress: ArchiveProgress } | { kind: 'saved'; file: string } | { kind: 'failed'; message: string } | null

/** A track's file for the archive: the copy stored on this device, else the service's. */
async function audioOf(track: SetTrack): Promise<Blob> {
  const stored = await getMediaHooks().offlineDownloader?.storedCopy?.(track.id, track.audioUrl)
  if (stored) return stored
  const title = track.title || 'Untitled'
  let response: Response
  try {
    response = await fetch(track.audioUrl!)
  } catch {
    throw new Error(`“${title}” isn’t stored on this device, and the service can’t be reached.`)
  }
  if (!response.ok) throw new Error(`Couldn’t get the audio of “${title}” (${response.status}).`)
  return response.blob()
}

/** The set with its audio as one ZIP; the panel says how far it got and how it ended. */
function useSetArchive(name: string, tracks: readonly Track[]) {
  const [state, setState] = useState<ArchiveState>(null)
  const run = async () => {
    if (state?.kind === 'packing') return
    const { zip } = archiveNames(name)
    try {
      const blob = await setArchive(name, tracks, audioOf, (progress) => setState({ kind: 'packing', progress }))
      downloadBlob(zip, blob)
      setState({ kind: 'saved', file: zip })
    } catch (error) {
      setState({ kind: 'failed', message: error instanceof Error && error.message ? error.message : 'Couldn’t export the set.' })
    }
  }
  return { state, run }
}

function archiveText(state: NonNullable<ArchiveState>): string {
  switch (state.kind) {
    case 'packing':
      return `Packing audio · ${state.progress.done} of ${state.progress.total}…`
    case 'saved':
      return `Saved “${state.file}” with the audio files.`
    case 'failed':
      return state.message
  }
}

/** How the set moves, what mixes next, and the set as files for DJ software. */
export function SetFlowPanel({ tracks, library, name, onAdd }: { tracks: readonly Track[]; library: readonly Track[]; name: string; onAdd: (id: string) => void }) {
  const steps = transitions(tracks)
  const harmonic = steps.filter(Boolean).length
  const range = tempoRange(tracks)
  const last = tracks.at(-1)
  const suggestions = mixSuggestions(tracks, library)
  const slug = exportSlug(name, 'set')
  const archive = useSetArchive(name, tracks)
  const packing = archive.state?.kind === 'packing'
  return (
    <section className="mb-8 rounded-2xl border border-line bg-surface p-5" data-testid="set-flow">
      <div className="mb-4 flex flex-wrap items-center gap-3">
        <span className="text-[11px] font-semibold tracking-wide text-ink-3 uppercase">Set flow</span>
        {range && <span className="text-[12.5px] text-ink-2">{range}</span>}
        <span className={cx('text-[12.5px]', harmonic === steps.length ? 'text-good' : 'text-ink-2')}>{`${harmonic}/${steps.length} harmonic`}</span>
        <span className="flex-1" />
        {archive.state && (
          <span
            role={archive.state.kind === 'failed' ? 'alert' : 'status'}
            data-testid="set-archive-status"
            className={cx('text-[12px]', archive.state.kind === 'failed' ? 'text-bad' : 'text-ink-3')}
          >
            {archiveText(archive.state)}
          </span>
        )}
        <Popover
          label="Sync to decks"
          button={(p) => (
            <button type="button" {...p} className="h-8 rounded-lg border border-line px-3 text-[12.5px] text-ink hover:bg-hover">
              Sync to decks
            </button>
          )}
        >
          {(close) => (
            <>
              <MenuItem onSelect={() => (close(), downloadTextFile(`${slug}.xml`, djPlaylistXml(name, tracks), 'application/xml'))}>Rekordbox XML</MenuItem>
              <MenuItem onSelect={() => (close(), downloadTextFile(`${slug}.m3u8`, m3u8Playlist(tracks), 'audio/x-mpegurl'))}>M3U8 playlist</MenuItem>
              {/* The files carry signed track addresses, valid until the end of the next day. */}
              <p className="px-2.5 pt-1.5 pb-1 text-[11.5px] text-ink-3">Playlist links work until the end of tomorrow.</p>
              <MenuSeparator />
              <MenuItem hint={packing ? 'Packing…' : 'Playlists and audio in one ZIP'} onSelect={() => (close(), void archive.run())}>
                Export with audio files
              </MenuItem>
            </>
          )}
        </Popover>
      </div>
      <div className="flex h-20 items-end gap-1" aria-label="Energy">
        {tracks.map((t, i) => {
          const { height, opacity } = energyColumn(t)
          return (
            <div key={`${t.id}-${i}`} className="flex h-full flex-1 items-end gap-1">
              {i > 0 && (
                <span
                  data-testid="transition"
                  data-harmonic={steps[i - 1]}
                  className={cx('h-full w-[2px] shrink-0 rounded', steps[i - 1] ? 'bg-good' : 'bg-bad')}
                />
              )}
              <span
                title={`${t.title} · ${setKeyLabel(t)} · ${typeof t.analysis?.bpm === 'number' ? t.analysis.bpm : '—'} BPM`}
                className="flex-1 rounded-t bg-accent"
                style={{ height: `${height}%`, opacity }}
              />
            </div>
          )
        })}
      </div>
      <p className="mt-2 flex gap-4 text-[11.5px] text-ink-3">
        <span>energy</span>
        <span className="text-good">harmonic mix</span>
        <span className="text-bad">key clash</span>
      </p>
      <div className="mt-5">
        <p className="mb-2 text-[11px] font-semibold tracking-wide text-ink-3 uppercase">
          Mixes next{last ? ` · after ${setKeyLabel(last)}` : ''}
        </p>
        {suggestions.length === 0 ? (
          <p className="text-[12.5px] text-ink-3">
            {last?.analysis?.camelot
              ? 'No harmonic matches in tempo reach yet — analyze more of your library.'
              : 'Add a key/BPM-analyzed track to get harmonic suggestions.'}
          </p>
        ) : (
          <ul className="space-y-1" data-testid="mix-suggestions">
            {suggestions.map((t) => (
              <li key={t.id} className="group flex items-center gap-3 rounded-lg px-2 py-1.5 hover:bg-hover">
                <button type="button" aria-label={`Play ${t.title}`} onClick={() => playAlone(t)} className="text-ink-2 hover:text-ink">
                  <Play size={14} fill="currentColor" />
                </button>
                <span className="min-w-0 flex-1 truncate text-[13px]">
                  <span className="text-ink">{t.title}</span> <span className="text-ink-3">{t.artistName}</span>
                </span>
                <span className="text-[12px] tabular-nums text-ink-3">{`${setKeyLabel(t)} · ${t.analysis?.bpm} BPM`}</span>
                <button
                  type="button"
                  aria-label={`Add ${t.title} to the set`}
                  onClick={() => onAdd(t.id)}
                  className="flex h-7 w-7 items-center justify-center rounded-md text-ink-2 opacity-0 group-hover:opacity-100 hover:bg-raised focus:opacity-100"
                >
                  <Plus size={14} />
                </button>
              </li>
            ))}
          </ul>
        )}
      </div>
    </section>
  )
}
