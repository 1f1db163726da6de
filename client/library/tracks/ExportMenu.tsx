import { useState } from 'react'
import { AlertTriangle, Download } from 'lucide-react'
import type { Track } from '../../service'
import { Button } from '../../kit/Button'
import { Dialog } from '../../kit/Dialog'
import { MenuItem } from '../../kit/Menu'
import { downloadTextFile } from '../../kit/download'
import { distributorCsv, splitsCsv } from '../export/sheets'
import { exportSlug } from '../export/playlists'
import { exportProblems, type TrackProblems } from '../rights/releaseChecks'
import { Popover } from './Popover'

const CSV = 'text/csv;charset=utf-8'

interface PendingSheet {
  file: string
  text: string
  problems: TrackProblems[]
}

/**
 * "Export": the distributor and splits sheets of the given tracks. A sheet whose tracks carry
 * release codes or splits a distributor would refuse names them first; the member may still
 * write it as it stands.
 */
export function ExportMenu({ tracks, name }: { tracks: readonly Track[]; name: string }) {
  const slug = exportSlug(name, 'vaelo')
  const [pending, setPending] = useState<PendingSheet | null>(null)
  const exportSheet = (file: string, text: string) => {
    const problems = exportProblems(tracks)
    if (problems.length === 0) downloadTextFile(file, text, CSV)
    else setPending({ file, text, problems })
  }
  return (
    <>
      <Popover
        label="Export"
        align="left"
        button={(p) => (
          <button type="button" {...p} disabled={tracks.length === 0} className="flex h-9 items-center gap-2 rounded-lg border border-line px-3.5 text-[13px] text-ink hover:bg-hover disabled:opacity-45">
            <Download size={14} /> Export
          </button>
        )}
      >
        {(close) => (
          <>
            <MenuItem onSelect={() => (close(), exportSheet(`${slug}-distributor.csv`, distributorCsv(tracks)))}>Distributor CSV</MenuItem>
            <MenuItem onSelect={() => (close(), exportSheet(`${slug}-splits.csv`, splitsCsv(tracks)))}>Splits / PRO CSV</MenuItem>
          </>
        )}
      </Popover>
      {pending && (
        <ExportProblemsDialog
          pending={pending}
          onCancel={() => setPending(null)}
          onExport={() => {
            downloadTextFile(pending.file, pending.text, CSV)
            setPending(null)
          }}
        />
      )}
    </>
  )
}

function ExportProblemsDialog({ pending, onCancel, onExport }: { pending: PendingSheet; onCancel: () => void; onExport: () => void }) {
  const count = pending.problems.length
  return (
    <Dialog
      eyebrow="Export"
      title={count === 1 ? '1 track needs a look' : `${count} tracks need a look`}
      width="max-w-[560px]"
      onClose={onCancel}
      footer={
        <>
          <Button onClick={onCancel}>Cancel</Button>
          <Button variant="primary" onClick={onExport}>
            Export anyway
          </Button>
        </>
      }
    >
      <p className="flex items-start gap-2 text-[13px] text-ink-2">
        <AlertTriangle size={15} aria-hidden="true" className="mt-0.5 shrink-0 text-warn" />
        <span>A distributor may refuse {pending.file} as it stands. Mend these on each track’s Distribution tab, or export anyway.</span>
      </p>
      <ul className="mt-3 max-h-[50vh] space-y-3 overflow-y-auto" aria-label="Problems">
        {pending.problems.map((t, i) => (
          <li key={i} data-testid="export-problem">
            <p className="text-[13px] font-medium text-ink">{t.title}</p>
            <ul className="mt-1 space-y-0.5">
              {t.problems.map((p, j) => (
                <li key={j} className="text-[12.5px] text-ink-2">
                  • {p}
                </li>
              ))}
            </ul>
          </li>
        ))}
      </ul>
    </Dialog>
  )
}
