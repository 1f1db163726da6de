import { useCallback, useEffect, useRef, useState } from 'react'
import { useQuery } from '@tanstack/react-query'
import { queries, type User } from '../service'
import { useShell } from '../kit/ShellContext'
import { cx } from '../kit/cx'
import { modalOpen, useModalFocus } from '../kit/Dialog'
import { useStore } from '../kit/useStore'
import { Header } from './Header'
import { PageFor } from './pages/PageFor'
import { Palette } from './Palette'
import { isPaletteShortcut } from './palette'
import { Sidebar } from './Sidebar'
import { ShellOverlays } from './slots'
import { notify } from '../library/notices'
import { switchWorkspace, workspaceGone, workspaceStore } from './workspace'

const LARGE = '(min-width: 64rem)'

/**
 * Leaves a workspace that left the member's list (deleted, or they were removed): back to
 * their own account with a notice, the workspace's data emptied from the cache.
 */
function useWorkspaceCheck() {
  const { data: workspaces } = useQuery(queries.workspaces())
  const current = useStore(workspaceStore, (s) => s.workspaceId)
  const lastName = useRef<string | null>(null)
  const name = workspaces?.find((w) => w.id === current)?.name
  if (name) lastName.current = name
  useEffect(() => {
    if (!workspaceGone(current, workspaces)) return
    switchWorkspace(null)
    notify(`${lastName.current ? `“${lastName.current}”` : 'That workspace'} is no longer available to you. You’re back in your own library.`)
  }, [current, workspaces])
}

function Drawer({ open, onClose, user }: { open: boolean; onClose: () => void; user: User | null | undefined }) {
  // While open the drawer is a modal dialog: Escape closes it and Tab stays inside. Closed it
  // is no dialog at all: a modal dialog left in the page, even hidden, can make a screen
  // reader treat everything else as behind it.
  const panel = useRef<HTMLDivElement>(null)
  useModalFocus(panel, open, onClose)
  // Closed drawers stay mounted off-screen so their slide can run both ways.
  return (
    <div className={cx('fixed inset-0 z-40 lg:hidden', open ? '' : 'pointer-events-none')} aria-hidden={!open}>
      <div
        onClick={onClose}
        data-testid="drawer-backdrop"
        className={cx('absolute inset-0 bg-scrim backdrop-blur-sm transition-opacity duration-300', open ? 'opacity-100' : 'opacity-0')}
      />
      <div
        ref={panel}
        {...(open ? { role: 'dialog', 'aria-modal': true, 'aria-label': 'Menu' } : {})}
        tabIndex={-1}
        className={cx(
          'vaelo-drawer absolute outline-none inset-y-0 left-0 w-[288px] border-r border-line shadow-2xl',
          open ? 'vaelo-drawer-open' : '',
        )}
        {...(!open ? { inert: true } : {})}
      >
        <Sidebar user={user} onNavigate={onClose} />
      </div>
    </div>
  )
}

/**
 * The signed-in window. A workspace switch empties the cache; rebuilding the screens
 * under a new key makes every list load afresh under the new workspace header.
 */
export function Shell({ user }: { user: User | null | undefined }) {
  const generation = useStore(workspaceStore, (s) => s.generation)
  return <ShellFrame key={generation} user={user} />
}

function ShellFrame({ user }: { user: User | null | undefined }) {
  const { pathname } = useShell()
  const [drawerOpen, setDrawerOpen] = useState(false)
  const [paletteOpen, setPaletteOpen] = useState(false)
  const scroller = useRef<HTMLDivElement>(null)
  useWorkspaceCheck()

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!isPaletteShortcut(e)) return
      e.preventDefault()
      // The palette is no kit dialog: with it open the key closes it; behind another
      // dialog (the welcome wizard, a share) the key does nothing.
      setPaletteOpen((o) => (o ? false : !modalOpen()))
    }
    window.addEventListener('keydown', onKey)
    return () => window.removeEventListener('keydown', onKey)
  }, [])

  // A drawer left open while the window grows past the breakpoint would trap focus.
  useEffect(() => {
    const media = window.matchMedia(LARGE)
    const onChange = () => media.matches && setDrawerOpen(false)
    media.addEventListener('change', onChange)
    return () => media.removeEventListener('change', onChange)
  }, [])

  useEffect(() => {
    scroller.current?.scrollTo({ top: 0 })
  }, [pathname])

  const closeDrawer = useCallback(() => setDrawerOpen(false), [])
  const closePalette = useCallback(() => setPaletteOpen(false), [])

  return (
    <div className="flex h-full overflow-hidden bg-canvas">
      <div className="hidden w-64 shrink-0 border-r border-line lg:block">
        <Sidebar user={user} />
      </div>
      <Drawer open={drawerOpen} onClose={closeDrawer} user={user} />
      <div className="flex min-w-0 flex-1 flex-col">
        <Header onOpenDrawer={() => setDrawerOpen(true)} onOpenPalette={() => setPaletteOpen(true)} />
        {/* A field scrolled into view by focus (a tag typed, a lyric line added) stops above
            the player bar and the floating Feedback button, as the page's end does. */}
        <main ref={scroller} className="min-h-0 flex-1 scroll-pb-36 overflow-y-auto" data-testid="page">
          <div className="mx-auto w-full max-w-[1180px] px-5 pt-8 pb-36 lg:px-10">
            <PageFor route={pathname} user={user} />
          </div>
        </main>
      </div>
      {paletteOpen && <Palette onClose={closePalette} />}
      <ShellOverlays />
    </div>
  )
}
