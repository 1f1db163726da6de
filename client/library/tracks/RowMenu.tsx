import { useState } from 'react'
import { ChevronLeft } from 'lucide-react'
import { getMediaHooks, type Track, type Vaelo } from '../../service'
import { MenuItem, MenuSeparator } from '../../kit/Menu'
import { shareDialog, trackEditDialog } from '../../kit/openStore'
import { Popover } from './Popover'
import { addToQueue, playNext } from './play'
import { addToVaelo, deleteOne, manualVaelos, moveToVaelo, removeFromVaelo } from './actions'
import { useVaelos } from '../useLibrary'

export interface RowContext {
  /** The manual vaelo whose page lists the row: its menu offers "Remove from vaelo". */
  vaelo?: Vaelo | null
}

function OfflineItem({ track, close }: { track: Track; close: () => void }) {
  const offline = getMediaHooks().offlineDownloader
  const [busy, setBusy] = useState(false)
  if (!offline) return null
  const stored = offline.has(track.id)
  return (
    <MenuItem
      onSelect={async () => {
        if (busy) return
        setBusy(true)
        try {
          if (stored) await offline.remove(track.id)
          else await offline.download(track.id, track.audioUrl)
          close()
        } catch (error) {
          window.alert(error instanceof Error && error.message ? error.message : 'Could not update offline download.')
        } finally {
          setBusy(false)
        }
      }}
    >
      {busy ? 'Working…' : stored ? 'Remove download' : 'Download for offline'}
    </MenuItem>
  )
}

// One element for every row's menu button: React passes over an unchanged element. The three
// dots are one path (the same drawing as lucide's), so each row holds one node for them, not four.
const MORE_ICON = (
  <svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
    <path d="M11 12a1 1 0 1 0 2 0a1 1 0 1 0 -2 0M18 12a1 1 0 1 0 2 0a1 1 0 1 0 -2 0M4 12a1 1 0 1 0 2 0a1 1 0 1 0 -2 0" />
  </svg>
)

export function RowMenu({ track, context }: { track: Track; context: RowContext }) {
  const [sub, setSub] = useState<'add' | 'move' | null>(null)
  return (
    <Popover
      label={`More for ${track.title}`}
      button={(props) => (
        <button
          type="button"
          aria-label="More"
          {...props}
          onClick={() => {
            setSub(null)
            props.onClick()
          }}
          className="flex h-8 w-8 items-center justify-center rounded-lg text-ink-3 hover:bg-hover hover:text-ink"
        >
          {MORE_ICON}
        </button>
      )}
    >
      {(close) => <RowMenuItems track={track} context={context} sub={sub} setSub={setSub} close={close} />}
    </Popover>
  )
}

// Only an open menu reads the vaelo list: a row that merely shows does not subscribe to it.
function RowMenuItems({ track, context, sub, setSub, close }: { track: Track; context: RowContext; sub: 'add' | 'move' | null; setSub: (s: 'add' | 'move' | null) => void; close: () => void }) {
  const { vaelos } = useVaelos()
  const manual = manualVaelos(vaelos)
  const pageVaelo = context.vaelo && !context.vaelo.isSmart ? context.vaelo : null
  return sub ? (
    <div>
      <button
        type="button"
        onClick={() => setSub(null)}
        className="mb-1 flex w-full items-center gap-1.5 rounded-lg px-2 py-1.5 text-[12px] font-medium text-ink-3 hover:bg-hover"
      >
        <ChevronLeft size={14} /> {sub === 'add' ? 'Add to' : 'Move to'}
      </button>
      {manual.length === 0 ? (
        <p className="px-2.5 py-2 text-[12.5px] text-ink-3">No vaelos yet</p>
      ) : (
        manual.map((v) => (
          <MenuItem
            key={v.id}
            onSelect={() => {
              close()
              void (sub === 'add' ? addToVaelo(v, [track.id]) : moveToVaelo(v, [track.id], manual))
            }}
          >
            {v.name}
          </MenuItem>
        ))
      )}
    </div>
  ) : (
    <>
      <MenuItem onSelect={() => (close(), playNext([track]))}>Play next</MenuItem>
      <MenuItem onSelect={() => (close(), addToQueue([track]))}>Add to queue</MenuItem>
      <MenuSeparator />
      <MenuItem onSelect={() => (close(), trackEditDialog.show({ trackId: track.id }))}>Edit details</MenuItem>
      <MenuItem onSelect={() => (close(), shareDialog.show({ targetType: 'track', targetId: track.id, title: track.title }))}>Share</MenuItem>
      <OfflineItem track={track} close={close} />
      <MenuSeparator />
      <MenuItem onSelect={() => setSub('add')}>Add to vaelo</MenuItem>
      <MenuItem onSelect={() => setSub('move')}>Move to vaelo</MenuItem>
      {pageVaelo && <MenuItem onSelect={() => (close(), void removeFromVaelo(pageVaelo, [track.id]))}>Remove from vaelo</MenuItem>}
      <MenuSeparator />
      <MenuItem className="text-bad" onSelect={() => (close(), void deleteOne(track))}>
        Delete
      </MenuItem>
    </>
  )
}
