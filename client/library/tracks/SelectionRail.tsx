import { useMemo, useState } from 'react'
import { X } from 'lucide-react'
import { TRACK_STATUSES, type Tag, type Track, type Vaelo } from '../../service'
import { MenuItem } from '../../kit/Menu'
import { Popover } from './Popover'
import { addToVaelo, bulkStatus, bulkTag, deleteMany, manualVaelos } from './actions'
import { BulkEditDialog } from './BulkEditDialog'
import { EMPTY_SELECTION, type Selection } from '../filter/selection'

const railButton = 'h-8 rounded-lg px-3 text-[13px] text-ink hover:bg-hover'

/**
 * The bar over the player while tracks are selected. Selected tracks are looked up in the
 * whole library, so tracks the filter hides stay selected and are acted on.
 */
export function SelectionRail({
  selection,
  setSelection,
  byId,
  tags,
  vaelos,
}: {
  selection: Selection
  setSelection: (s: Selection) => void
  byId: ReadonlyMap<string, Track>
  tags: readonly Tag[]
  vaelos: readonly Vaelo[]
}) {
  const [editing, setEditing] = useState(false)
  const ids = useMemo(() => [...selection.ids].filter((id) => byId.has(id)), [selection, byId])
  if (ids.length === 0) return null
  const chosen = ids.map((id) => byId.get(id)!)
  const manual = manualVaelos(vaelos)
  return (
    <>
      <div className="fixed inset-x-0 bottom-24 z-30 flex justify-center px-4" data-testid="selection-rail">
        <div role="toolbar" aria-label="Selection" className="flex items-center gap-1 rounded-2xl border border-line bg-raised px-3 py-2 shadow-[var(--shadow-pop)]">
          <span className="mr-2 text-[13px] font-medium text-ink">{ids.length} selected</span>
          <Popover label="Tag" align="left" button={(p) => <button type="button" {...p} className={railButton}>Tag</button>}>
            {(close) =>
              tags.length === 0 ? (
                <p className="px-2.5 py-2 text-[12.5px] text-ink-3">No tags yet</p>
              ) : (
                tags.map((t) => {
                  const all = chosen.every((tr) => tr.tagIds?.includes(t.id))
                  return (
                    <MenuItem key={t.id} checked={all} onSelect={() => (close(), void bulkTag(ids, t.id, all, t.name))}>
                      {t.name}
                    </MenuItem>
                  )
                })
              )
            }
          </Popover>
          <Popover label="Add to" align="left" button={(p) => <button type="button" {...p} className={railButton}>Add to</button>}>
            {(close) =>
              manual.length === 0 ? (
                <p className="px-2.5 py-2 text-[12.5px] text-ink-3">No vaelos yet</p>
              ) : (
                manual.map((v) => (
                  <MenuItem key={v.id} hint={v.kind === 'project' ? 'project' : 'vaelo'} onSelect={() => (close(), void addToVaelo(v, ids))}>
                    {v.name}
                  </MenuItem>
                ))
              )
            }
          </Popover>
          <Popover label="Status" align="left" button={(p) => <button type="button" {...p} className={railButton}>Status</button>}>
            {(close) =>
              TRACK_STATUSES.map((s) => (
                <MenuItem key={s} onSelect={() => (close(), void bulkStatus(ids, s))}>
                  {s}
                </MenuItem>
              ))
            }
          </Popover>
          <button type="button" className={railButton} onClick={() => setEditing(true)}>
            Edit
          </button>
          <button
            type="button"
            className="h-8 rounded-lg px-3 text-[13px] text-bad hover:bg-bad/10"
            onClick={() => void deleteMany(ids).then((done) => done && setSelection(EMPTY_SELECTION))}
          >
            Delete
          </button>
          <button type="button" aria-label="Clear selection" onClick={() => setSelection(EMPTY_SELECTION)} className="ml-1 flex h-8 w-8 items-center justify-center rounded-lg text-ink-3 hover:bg-hover">
            <X size={15} />
          </button>
        </div>
      </div>
      {editing && <BulkEditDialog ids={ids} onClose={() => setEditing(false)} />}
    </>
  )
}

