import { memo, useCallback, useEffect, useRef, useState, type ChangeEvent, type RefObject } from 'react'
import { useQuery } from '@tanstack/react-query'
import { Clock, Download, FileUp, Plus, Wand2, X } from 'lucide-react'
import { ApiError, queries, useApiMutation, type LyricLine, type Lyrics, type Track } from '../../service'
import { playerStore, selectCurrent, usePlayer } from '../../playback'
import { WaitingMark } from '../../kit/WaitingMark'
import { Button } from '../../kit/Button'
import { cx } from '../../kit/cx'
import { modalOpen } from '../../kit/Dialog'
import { downloadTextFile } from '../../kit/download'
import { formatDuration } from '../../kit/format'
import { LoadFailure } from '../../kit/LoadFailure'
import { MenuItem } from '../../kit/Menu'
import { Spinner } from '../../kit/Spinner'
import type { TrackPanelProps } from '../rights/panels'
import { Popover } from '../tracks/Popover'
import { lyricDrafts } from './drafts'
import {
  activeLineIndex,
  isUnsaved,
  linesText,
  lyricsLrc,
  lyricsTxt,
  nextUntimedIndex,
  parseLrc,
  pastedLines,
  reformatLyrics,
  retext,
  stampLine,
  storedLines,
  untimed,
} from './lyrics'

// The track page's Lyrics tab.

type View = 'timed' | 'plain'

/** The view chosen per track, kept while the window is open (tabs come and go). */
const views = new Map<string, View>()

const NOT_TEXT = new Set(['checkbox', 'radio', 'range', 'button', 'submit', 'reset', 'color', 'file', 'image'])
function isTypingTarget(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null
  if (!el || typeof el.tagName !== 'string') return false
  if (el.tagName === 'TEXTAREA' || el.tagName === 'SELECT' || el.isContentEditable) return true
  return el.tagName === 'INPUT' && !NOT_TEXT.has(((el as HTMLInputElement).type || 'text').toLowerCase())
}

const fileTitle = (track: Track) => track.title.trim() || 'lyrics'
const failure = (e: unknown) => (e instanceof ApiError ? e.message : 'Couldn’t save the lyrics.')

export function LyricsPanel({ track }: TrackPanelProps) {
  return (
    <section aria-label="Lyrics" className="rounded-xl border border-line bg-surface p-4">
      <h2 className="mb-3 text-[14px] font-medium text-ink">Lyrics</h2>
      <LyricsEditor key={track.id} track={track} />
    </section>
  )
}

function LyricsEditor({ track }: TrackPanelProps) {
  const id = track.id
  const query = useQuery(queries.lyrics(id))
  const stored = query.data
  const draft = lyricDrafts.get(id)
  const [lines, setLines] = useState<LyricLine[]>(() => draft?.lines ?? storedLines(stored))
  const [adding, setAdding] = useState(() => draft?.adding ?? false)
  const [view, setViewState] = useState<View>(() => views.get(id) ?? 'timed')
  const [pasteOpen, setPasteOpen] = useState(false)
  const [notice, setNotice] = useState<string | null>(null)
  const save = useApiMutation('saveLyrics')
  const instrumental = useApiMutation('saveLyrics')
  const importer = useRef<HTMLInputElement>(null)
  const plainArea = useRef<HTMLTextAreaElement>(null)

  const setView = (v: View) => {
    views.set(id, v)
    setViewState(v)
  }

  const unsaved = isUnsaved(lines, stored, adding)

  // The working lines follow the stored ones when those change (an answer, a reload), unless
  // they hold edits the stored ones lack: a reload never overwrites typed text.
  const seen = useRef<{ sig: string; stored: Lyrics | null | undefined }>({ sig: signature(stored), stored })
  useEffect(() => {
    const sig = signature(stored)
    if (sig === seen.current.sig) return
    const before = seen.current.stored
    seen.current = { sig, stored }
    setLines((current) => (isUnsaved(current, before, adding) ? current : storedLines(stored)))
  }, [stored])

  useEffect(() => {
    if (unsaved) lyricDrafts.set(id, { lines, adding })
    else lyricDrafts.clear(id)
  }, [id, lines, adding, unsaved])

  const doSave = () => {
    if (save.isPending) return
    const snapshot = lines
    setNotice(null)
    save.mutate([id, { segments: snapshot, content: linesText(snapshot), isEdited: true }], {
      onSuccess: () => setAdding(false),
      // Shown as waiting beside the tab's buttons; the lines stay as typed until answered.
      onQueued: () => setAdding(false),
      onError: (e) => setNotice(failure(e)),
    })
  }

  // Keys: Ctrl/Cmd-S saves; T stamps the next untimed line while this track plays.
  const keys = useRef({ unsaved, lines, save: doSave })
  keys.current = { unsaved, lines, save: doSave }
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.defaultPrevented || modalOpen()) return
      const key = e.key.toLowerCase()
      if (key === 's' && (e.ctrlKey || e.metaKey) && !e.altKey && !e.shiftKey) {
        e.preventDefault()
        if (keys.current.unsaved) keys.current.save()
        return
      }
      if (key !== 't' || e.ctrlKey || e.metaKey || e.altKey || e.repeat || isTypingTarget(e.target)) return
      const player = playerStore.getState()
      if (!player.isPlaying || selectCurrent(player)?.id !== id) return
      const next = nextUntimedIndex(keys.current.lines)
      if (next < 0) return
      e.preventDefault()
      setLines((ls) => stampLine(ls, nextUntimedIndex(ls), playerStore.getState().position))
    }
    window.addEventListener('keydown', onKey)
    return () => window.removeEventListener('keydown', onKey)
  }, [id])

  const onImport = async (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0]
    e.target.value = ''
    if (!file) return
    let parsed: LyricLine[]
    try {
      parsed = parseLrc(await file.text())
    } catch {
      parsed = []
    }
    if (!parsed.length) {
      setNotice(`“${file.name}” holds no lyric lines.`)
      return
    }
    if (lines.some((l) => l.text.trim()) && !window.confirm('Replace the current lyrics with the lines of this file?')) return
    setNotice(null)
    setLines(parsed)
    if (storedLines(stored).length === 0) setAdding(true)
    if (parsed.some((l) => l.start !== null)) setView('timed')
  }

  const importInput = (
    <input ref={importer} type="file" accept=".lrc,.txt,text/plain" className="hidden" aria-label="Lyrics file" onChange={(e) => void onImport(e)} />
  )

  if (stored === undefined && !draft && query.isPending) {
    return (
      <div className="flex justify-center py-10">
        <Spinner />
      </div>
    )
  }
  if (stored === undefined && !draft && query.isError) return <LoadFailure error={query.error} onRetry={() => void query.refetch()} title="Couldn’t load the lyrics" />

  if (stored?.isInstrumental) {
    return (
      <div className="py-6 text-center">
        <p className="mb-3 text-[13px] text-ink-2">Marked instrumental - no lyrics.</p>
        <Button disabled={instrumental.isPending} onClick={() => instrumental.mutate([id, { isInstrumental: false }])}>
          Unmark instrumental
        </Button>
      </div>
    )
  }

  if (storedLines(stored).length === 0 && !adding) {
    return (
      <div className="py-6 text-center">
        <p className="mx-auto mb-4 max-w-md text-[13px] text-ink-2">Add lyrics - paste or type them, then time them line-by-line for synced playback.</p>
        <div className="flex justify-center gap-2">
          <Button
            variant="primary"
            onClick={() => {
              setLines([untimed('')])
              setAdding(true)
              setView('plain')
            }}
          >
            <Plus size={14} />
            Add lyrics
          </Button>
          <Button
            disabled={instrumental.isPending}
            onClick={() => instrumental.mutate([id, { isInstrumental: true, segments: [], content: '' }], { onError: (e) => setNotice(failure(e)) })}
          >
            Instrumental
          </Button>
          <Button variant="ghost" onClick={() => importer.current?.click()}>
            <FileUp size={14} />
            Import .lrc
          </Button>
        </div>
        {notice && <p role="alert" className="mt-3 text-[12.5px] text-bad">{notice}</p>}
        {importInput}
      </div>
    )
  }

  return (
    <div>
      <div className="mb-3 flex flex-wrap items-center gap-2">
        <div role="group" aria-label="View" className="flex rounded-lg border border-line p-0.5">
          {(['timed', 'plain'] as const).map((v) => (
            <button
              key={v}
              type="button"
              aria-pressed={view === v}
              onClick={() => setView(v)}
              className={cx('rounded-md px-2.5 py-1 text-[12.5px]', view === v ? 'bg-accent-soft text-ink' : 'text-ink-2 hover:text-ink')}
            >
              {v === 'timed' ? 'Timed' : 'Plain'}
            </button>
          ))}
        </div>
        {unsaved ? (
          <span data-testid="lyrics-state" className="rounded-md bg-warn/15 px-1.5 py-0.5 text-[11px] text-warn">
            unsaved
          </span>
        ) : (
          stored?.isEdited && (
            <span data-testid="lyrics-state" className="rounded-md bg-hover px-1.5 py-0.5 text-[11px] text-ink-3">
              edited
            </span>
          )
        )}
        <div className="ml-auto flex flex-wrap items-center gap-1.5">
          <Button size="sm" variant="ghost" title="Reformat to Apple Music lyric guidelines" onClick={() => setLines((ls) => retext(ls, reformatLyrics(linesText(ls))))}>
            <Wand2 size={13} />
            Format
          </Button>
          {view === 'timed' && (
            <Button size="sm" variant="ghost" aria-expanded={pasteOpen} onClick={() => setPasteOpen((o) => !o)}>
              Paste
            </Button>
          )}
          <Button size="sm" variant="ghost" onClick={() => importer.current?.click()}>
            <FileUp size={13} />
            Import .lrc
          </Button>
          <Popover
            label="Export lyrics"
            width={160}
            button={(p) => (
              <Button size="sm" variant="ghost" {...p}>
                <Download size={13} />
                Export
              </Button>
            )}
          >
            {(close) => (
              <>
                <MenuItem onSelect={() => (close(), downloadTextFile(`${fileTitle(track)}.txt`, lyricsTxt(lines)))}>.txt</MenuItem>
                <MenuItem onSelect={() => (close(), downloadTextFile(`${fileTitle(track)}.lrc`, lyricsLrc(lines)))}>.lrc</MenuItem>
              </>
            )}
          </Popover>
          <WaitingMark scope={`track:${id}`} />
          {unsaved && (
            <Button size="sm" variant="primary" disabled={save.isPending} onClick={doSave} title="Save (Ctrl+S)">
              {save.isPending ? 'Saving…' : 'Save'}
            </Button>
          )}
        </div>
      </div>
      {notice && (
        <p role="alert" className="mb-2 text-[12.5px] text-bad">
          {notice}
        </p>
      )}
      {importInput}

      {view === 'timed' && pasteOpen && <PasteArea onAdd={(added) => (setLines((ls) => appendLines(ls, added)), setPasteOpen(false))} />}

      {view === 'plain' ? (
        <textarea
          ref={plainArea}
          autoFocus={adding}
          aria-label="Lyrics text"
          placeholder="Type or paste lyrics here…"
          value={linesText(lines)}
          onChange={(e) => {
            const text = e.target.value
            setLines((ls) => retext(ls, text))
          }}
          spellCheck
          rows={Math.min(30, Math.max(10, lines.length + 1))}
          className="w-full resize-y rounded-lg border border-line bg-canvas px-3 py-2.5 font-[inherit] text-[13.5px] leading-6 text-ink outline-none placeholder:text-ink-3 focus:border-accent"
        />
      ) : (
        <TimedLines track={track} lines={lines} setLines={setLines} />
      )}
    </div>
  )
}

function signature(stored: Lyrics | null | undefined): string {
  return stored ? `${stored.updatedAt}\n${JSON.stringify(storedLines(stored))}` : ''
}

/** Pasted lines go after the others; a lone empty line (just after "Add lyrics") gives way. */
function appendLines(lines: readonly LyricLine[], added: readonly LyricLine[]): LyricLine[] {
  const blank = lines.every((l) => l.start === null && l.text.trim() === '')
  return blank ? [...added] : [...lines, ...added]
}

function PasteArea({ onAdd }: { onAdd: (lines: LyricLine[]) => void }) {
  const [text, setText] = useState('')
  return (
    <div className="mb-3 rounded-lg border border-line bg-canvas p-2">
      <textarea
        autoFocus
        aria-label="Paste lyrics"
        placeholder="Paste or type lyrics, one line per row…"
        value={text}
        onChange={(e) => setText(e.target.value)}
        rows={6}
        className="w-full resize-y bg-transparent px-1 text-[13px] leading-6 text-ink outline-none placeholder:text-ink-3"
      />
      <div className="flex justify-end">
        <Button size="sm" variant="primary" disabled={!text.trim()} onClick={() => onAdd(pastedLines(text))}>
          Add lines
        </Button>
      </div>
    </div>
  )
}

function TimedLines({ track, lines, setLines }: { track: Track; lines: LyricLine[]; setLines: (f: (ls: LyricLine[]) => LyricLine[]) => void }) {
  const id = track.id
  const active = usePlayer((s) => (selectCurrent(s)?.id === id ? activeLineIndex(lines, s.position) : -1))
  const rows = useRef<(HTMLLIElement | null)[]>([])
  const trackRef = useRef(track)
  trackRef.current = track

  useEffect(() => {
    if (active >= 0) rows.current[active]?.scrollIntoView?.({ block: 'nearest' })
  }, [active])

  const onSeek = useCallback(
    (start: number) => {
      const player = playerStore.getState()
      if (selectCurrent(player)?.id !== id) player.playQueue([trackRef.current], 0)
      playerStore.getState().seek(start)
    },
    [id],
  )
  const onStamp = useCallback(
    (index: number) => {
      const player = playerStore.getState()
      setLines((ls) => stampLine(ls, index, selectCurrent(player)?.id === id ? player.position : 0))
    },
    [id, setLines],
  )
  const onEdit = useCallback((index: number, text: string) => setLines((ls) => ls.map((l, i) => (i === index ? { ...l, text } : l))), [setLines])
  const onRemove = useCallback((index: number) => setLines((ls) => ls.filter((_, i) => i !== index)), [setLines])

  return (
    <div>
      <ol className="space-y-1">
        {lines.map((line, i) => (
          <TimedRow key={i} index={i} line={line} active={i === active} rows={rows} onSeek={onSeek} onStamp={onStamp} onEdit={onEdit} onRemove={onRemove} />
        ))}
      </ol>
      <div className="mt-2 flex items-center justify-between gap-3">
        <Button size="sm" variant="ghost" onClick={() => setLines((ls) => [...ls, untimed('')])}>
          <Plus size={13} />
          Add line
        </Button>
        {nextUntimedIndex(lines) >= 0 && <span className="text-[11.5px] text-ink-3">While the track plays, press T to stamp the next line.</span>}
      </div>
    </div>
  )
}

interface RowProps {
  index: number
  line: LyricLine
  active: boolean
  rows: RefObject<(HTMLLIElement | null)[]>
  onSeek: (start: number) => void
  onStamp: (index: number) => void
  onEdit: (index: number, text: string) => void
  onRemove: (index: number) => void
}

// Rows are drawn again only when their own line or highlight changes, so typing in one row
// of a long lyric stays quick.
const TimedRow = memo(function TimedRow({ index, line, active, rows, onSeek, onStamp, onEdit, onRemove }: RowProps) {
  return (
    <li
      ref={(el) => {
        rows.current[index] = el
      }}
      data-testid="lyric-line"
      data-active={active || undefined}
      className={cx('flex items-center gap-2 rounded-lg px-1.5 py-0.5', active && 'bg-accent-soft')}
    >
      {line.start !== null ? (
        <button
          type="button"
          aria-label={`Play from ${formatDuration(line.start)}`}
          onClick={() => onSeek(line.start!)}
          className="w-12 shrink-0 rounded-md py-1 text-left text-[12px] tabular-nums text-accent hover:underline"
        >
          {formatDuration(line.start)}
        </button>
      ) : (
        <button
          type="button"
          title="Stamp current time"
          aria-label="Stamp current time"
          onClick={() => onStamp(index)}
          className="flex w-12 shrink-0 items-center justify-center rounded-md py-1 text-ink-3 hover:bg-hover hover:text-ink"
        >
          <Clock size={14} />
        </button>
      )}
      <input
        aria-label={`Lyric line ${index + 1}`}
        autoComplete="off"
        placeholder="Lyric line…"
        value={line.text}
        onChange={(e) => onEdit(index, e.target.value)}
        className={cx('h-8 min-w-0 flex-1 rounded-md border border-transparent bg-transparent px-2 text-[13.5px] text-ink outline-none placeholder:text-ink-3 hover:border-line focus:border-accent', active && 'font-medium')}
      />
      <button
        type="button"
        aria-label="Remove line"
        onClick={() => onRemove(index)}
        className="flex h-7 w-7 shrink-0 items-center justify-center rounded-md text-ink-3 hover:bg-hover hover:text-ink"
      >
        <X size={13} />
      </button>
    </li>
  )
})
