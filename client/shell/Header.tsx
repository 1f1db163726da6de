import { useQuery } from '@tanstack/react-query'
import { Menu as MenuIcon, MessageCircle, Search } from 'lucide-react'
import { queries } from '../service'
import { Badge } from '../kit/Badge'
import { useShell } from '../kit/ShellContext'
import { featureOn } from './nav'
import { paletteShortcutLabel } from './palette'
import { HeaderBell } from './slots'

function MessagesButton() {
  const { navigate } = useShell()
  const { data: unread } = useQuery({ ...queries.unreadMessages() })
  return (
    <button
      type="button"
      onClick={() => navigate('/messages')}
      aria-label="Messages"
      title="Messages"
      className="relative flex h-9 w-9 items-center justify-center rounded-lg text-ink-2 hover:bg-hover hover:text-ink"
    >
      <MessageCircle size={18} aria-hidden="true" />
      <Badge count={unread ?? 0} className="absolute -top-0.5 -right-0.5" />
    </button>
  )
}

/** The bar above every page: drawer button, search, messages and the bell. */
export function Header({ onOpenDrawer, onOpenPalette }: { onOpenDrawer: () => void; onOpenPalette: () => void }) {
  const { data: features } = useQuery(queries.features())
  return (
    <header className="flex h-14 shrink-0 items-center gap-2 border-b border-line bg-canvas/85 px-4 backdrop-blur-md lg:px-6">
      <button
        type="button"
        onClick={onOpenDrawer}
        aria-label="Open menu"
        className="flex h-9 w-9 items-center justify-center rounded-lg text-ink-2 hover:bg-hover hover:text-ink lg:hidden"
      >
        <MenuIcon size={18} aria-hidden="true" />
      </button>
      <button
        type="button"
        onClick={onOpenPalette}
        className="flex h-9 w-full max-w-[420px] items-center gap-2.5 rounded-lg border border-line bg-surface px-3 text-left text-[13px] text-ink-3 hover:border-line-strong hover:text-ink-2"
      >
        <Search size={15} aria-hidden="true" />
        <span className="flex-1 truncate">Search tracks, vaelos, people…</span>
        <kbd className="rounded border border-line bg-raised px-1.5 py-px font-sans text-[11px] text-ink-3">{paletteShortcutLabel()}</kbd>
      </button>
      <div className="ml-auto flex items-center gap-1">
        {featureOn(features, 'messages') && <MessagesButton />}
        <HeaderBell />
      </div>
    </header>
  )
}
