import { Download } from 'lucide-react'
import type { Track } from '../../service'
import { MenuItem } from '../../kit/Menu'
import { downloadTextFile } from '../../kit/download'
import { distributorCsv, splitsCsv } from '../export/sheets'
import { exportSlug } from '../export/playlists'
import { Popover } from './Popover'

const CSV = 'text/csv;charset=utf-8'

/** "Export": the distributor and splits sheets of the given tracks. */
export function ExportMenu({ tracks, name }: { tracks: readonly Track[]; name: string }) {
  const slug = exportSlug(name, 'vaelo')
  return (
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
          <MenuItem onSelect={() => (close(), downloadTextFile(`${slug}-distributor.csv`, distributorCsv(tracks), CSV))}>Distributor CSV</MenuItem>
          <MenuItem onSelect={() => (close(), downloadTextFile(`${slug}-splits.csv`, splitsCsv(tracks), CSV))}>Splits / PRO CSV</MenuItem>
        </>
      )}
    </Popover>
  )
}
