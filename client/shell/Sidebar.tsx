import { useState, type ReactNode } from 'react'
import { useQuery } from '@tanstack/react-query'
import {
  CalendarDays,
  ChevronDown,
  ChevronRight,
  FileText,
  Folder,
  LogOut,
  Newspaper,
  Plus,
  Send,
  Settings,
  Upload,
  User as UserIcon,
  Users,
  type LucideIcon,
} from 'lucide-react'
import { buildSettings } from '../settings'
import { queries, type User } from '../service'
import { Avatar } from '../kit/Avatar'
import { Badge } from '../kit/Badge'
import { Eyebrow } from '../kit/Eyebrow'
import { MenuItem, MenuPanel, MenuSeparator } from '../kit/Menu'
import { useShell } from '../kit/ShellContext'
import { cx } from '../kit/cx'
import { accountInitials } from '../kit/initials'
import { flagSetting } from '../kit/localSetting'
import { newVaeloDialog, uploadDialog } from '../kit/openStore'
import { copyText, openExternal } from '../kit/openExternal'
import { effectivePreset, term } from '../kit/presets'
import { isActiveRoute, pathFor } from '../kit/routes'
import { useMenu } from '../kit/useMenu'
import { useStore } from '../kit/useStore'
import { FALLBACK_AVATAR_COLOR } from './identity'
import { featureOn, sidebarSections, type NavItem } from './nav'
import { SidebarVaeloList } from './slots'
import { switchWorkspace, workspaceStore } from './workspace'

const moreOpenSetting = flagSetting('vaelo-nav-more', false)

function NavLink({ to, icon: Icon, children, badge, onNavigate }: { to: string; icon: LucideIcon; children: ReactNode; badge?: number; onNavigate?: () => void }) {
  const { Link, pathname } = useShell()
  const active = isActiveRoute(pathname, to)
  return (
    <Link
      to={to}
      onClick={onNavigate}
      aria-current={active ? 'page' : undefined}
      data-tour={`nav-${to.replace(/^\//, '')}`}
      className={cx(
        'group flex h-8 items-center gap-2.5 rounded-lg px-3 text-[13px] transition-colors',
        active ? 'bg-hover font-medium text-ink' : 'text-ink-2 hover:bg-hover/60 hover:text-ink',
      )}
    >
      <Icon size={16} strokeWidth={active ? 2.2 : 1.8} className={active ? 'text-accent' : 'text-ink-3 group-hover:text-ink-2'} aria-hidden="true" />
      <span className="flex-1 truncate">{children}</span>
      {badge ? <Badge count={badge} /> : null}
    </Link>
  )
}

function NavGroup({ title, items, badges, onNavigate }: { title: string; items: NavItem[]; badges: Record<string, number>; onNavigate?: () => void }) {
  if (items.length === 0) return null
  return (
    <section className="mt-5">
      <Eyebrow className="px-3 pb-1.5">{title}</Eyebrow>
      <div role="group" aria-label={title} className="space-y-px">
        {items.map((item) => (
          <NavLink key={item.route} to={item.route} icon={item.icon} badge={badges[item.route]} onNavigate={onNavigate}>
            {item.label}
          </NavLink>
        ))}
      </div>
    </section>
  )
}

function displayName(user: User | null | undefined): string {
  return user?.displayName || user?.username || 'vaelo'
}

function AccountMenu({ user, onNavigate }: { user: User | null | undefined; onNavigate?: () => void }) {
  const { navigate, signOut } = useShell()
  const { open, ref, close, triggerProps } = useMenu()
  const workspaceId = useStore(workspaceStore, (s) => s.workspaceId)
  const { data: workspaces } = useQuery(queries.workspaces())
  const current = workspaces?.find((w) => w.id === workspaceId)
  const name = current?.name || displayName(user)
  const color = user?.avatarColor || FALLBACK_AVATAR_COLOR
  const initials = accountInitials(current?.name || user?.displayName || user?.username, buildSettings.productName)

  const choose = (id: string | null) => {
    close()
    switchWorkspace(id)
    navigate('/vaelos')
    onNavigate?.()
  }
  const go = (path: string) => {
    close()
    navigate(path)
    onNavigate?.()
  }

  return (
    <div ref={ref} className="relative">
      <button
        {...triggerProps}
        className="flex w-full items-center gap-2.5 rounded-xl p-1.5 text-left hover:bg-hover"
      >
        <Avatar color={color} initials={initials} imageUrl={current ? null : user?.avatarUrl} size={32} />
        <span className="min-w-0 flex-1">
          <span className="block truncate text-[13px] font-semibold">{name}</span>
          <span className="block text-[11.5px] text-ink-3">{workspaceId ? 'Workspace' : 'Personal'}</span>
        </span>
        <ChevronDown size={14} className="shrink-0 text-ink-3" aria-hidden="true" />
      </button>
      {open && (
        <MenuPanel className="absolute top-full right-0 left-0 mt-1.5" label="Account">
          <Eyebrow className="px-2.5 pt-1 pb-1.5">Account</Eyebrow>
          <MenuItem
            icon={<Avatar color={color} initials={accountInitials(user?.displayName || user?.username, buildSettings.productName)} imageUrl={user?.avatarUrl} size={22} />}
            checked={!workspaceId}
            onSelect={() => choose(null)}
          >
            {displayName(user)}
          </MenuItem>
          {workspaces && workspaces.length > 0 && (
            <>
              <Eyebrow className="px-2.5 pt-2.5 pb-1.5">Workspaces</Eyebrow>
              {workspaces.map((w) => (
                <MenuItem
                  key={w.id}
                  icon={<Avatar color="#2f4156" initials={accountInitials(w.name, buildSettings.productName)} size={22} />}
                  checked={w.id === workspaceId}
                  onSelect={() => choose(w.id)}
                >
                  {w.name}
                </MenuItem>
              ))}
            </>
          )}
          <MenuItem icon={<Users size={15} />} onSelect={() => go(pathFor({ kind: 'workspaces' }))}>
            Manage workspaces
          </MenuItem>
          <MenuSeparator />
          {user?.username && (
            <MenuItem icon={<UserIcon size={15} />} onSelect={() => go(pathFor({ kind: 'profile', username: user.username ?? '' }))}>
              View profile
            </MenuItem>
          )}
          <MenuItem icon={<Settings size={15} />} onSelect={() => go('/settings')}>
            Settings
          </MenuItem>
          <MenuItem
            icon={<LogOut size={15} />}
            onSelect={() => {
              close()
              signOut()
            }}
          >
            Log out
          </MenuItem>
        </MenuPanel>
      )}
    </div>
  )
}

function CreateMenu({ epk, onNavigate }: { epk: boolean; onNavigate?: () => void }) {
  const { navigate } = useShell()
  const { open, ref, close, triggerProps } = useMenu()
  const pick = (action: () => void) => {
    close()
    onNavigate?.()
    action()
  }
  return (
    <div ref={ref} className="relative mt-3">
      <button
        {...triggerProps}
        className="flex h-9 w-full items-center justify-center gap-2 rounded-xl bg-accent text-[13px] font-semibold text-accent-ink shadow-[inset_0_1px_0_rgb(255_255_255/0.2)] hover:bg-accent-strong"
      >
        <Plus size={16} strokeWidth={2.4} aria-hidden="true" /> Create
      </button>
      {open && (
        <MenuPanel className="absolute top-full right-0 left-0 mt-1.5" label="Create">
          <MenuItem icon={<Upload size={16} />} hint="WAV · MP3 · AIFF" onSelect={() => pick(uploadDialog.openUpload)}>
            Upload track
          </MenuItem>
          <MenuItem icon={<Folder size={16} />} hint="Group tracks to pitch" onSelect={() => pick(() => newVaeloDialog.show())}>
            New vaelo
          </MenuItem>
          <MenuItem icon={<Send size={16} />} hint="Controlled delivery" onSelect={() => pick(() => navigate('/sent'))}>
            Send / share
          </MenuItem>
          {epk && (
            <MenuItem icon={<Newspaper size={16} />} hint="Auto-built EPK" onSelect={() => pick(() => navigate('/epk'))}>
              Press kit
            </MenuItem>
          )}
        </MenuPanel>
      )}
    </div>
  )
}

function supportMail(): string {
  return `mailto:${buildSettings.supportMail}?subject=${encodeURIComponent('vaelo support')}`
}

function FooterLink({ onClick, children }: { onClick: () => void; children: ReactNode }) {
  return (
    <button type="button" onClick={onClick} className="rounded px-1 text-[11.5px] text-ink-3 hover:text-ink-2">
      {children}
    </button>
  )
}

export const LINK_COPIED = 'Couldn’t open the link — it’s copied, paste it into your browser.'

/**
 * Support, Terms and Privacy. Without a browser to open them, the address goes to the
 * clipboard and the member is told so, as on the connect screen; when even that is refused,
 * the address is shown to be typed by hand.
 */
function FooterLinks({ origin }: { origin: string }) {
  const [note, setNote] = useState<string | null>(null)
  const open = async (address: string) => {
    setNote(null)
    if ((await openExternal(address)) !== 'failed') return
    // A mail link is pasted as the bare address.
    const plain = address.startsWith('mailto:') ? address.slice('mailto:'.length).replace(/\?.*$/, '') : address
    setNote((await copyText(plain)) ? LINK_COPIED : `Couldn’t open the link: ${plain}`)
  }
  return (
    <>
      <div className="mt-1.5 flex items-center gap-1 px-2">
        <FooterLink onClick={() => void open(supportMail())}>Support</FooterLink>
        <span className="text-ink-3/50">·</span>
        <FooterLink onClick={() => void open(`${origin}/legal/terms`)}>Terms</FooterLink>
        <span className="text-ink-3/50">·</span>
        <FooterLink onClick={() => void open(`${origin}/legal/privacy`)}>Privacy</FooterLink>
      </div>
      <p className="px-3 pt-1 text-[11.5px] text-ink-2 empty:hidden" role="status" aria-live="polite">
        {note}
      </p>
    </>
  )
}

/** The sidebar: account, create menu, navigation, vaelos and the footer. */
export function Sidebar({ user, onNavigate }: { user: User | null | undefined; onNavigate?: () => void }) {
  const { data: features } = useQuery(queries.features())
  const { data: received } = useQuery(queries.receivedShares())
  const preset = effectivePreset(user?.settings)
  const sections = sidebarSections(preset, features)
  const badges: Record<string, number> = { '/shared': received?.length ?? 0 }
  const [moreOpen, setMoreOpen] = useState(moreOpenSetting.read)
  const toggleMore = () => {
    moreOpenSetting.write(!moreOpen)
    setMoreOpen(!moreOpen)
  }
  const calendarOn = featureOn(features, 'calendar')
  const epkOn = featureOn(features, 'epk')
  const origin = buildSettings.serviceOrigin

  return (
    // The window's navigation: a landmark of its own, whether fixed or in the drawer.
    <nav className="flex h-full w-full flex-col bg-panel" aria-label="Sidebar">
      <div className="border-b border-line px-3 pt-3 pb-3">
        <AccountMenu user={user} onNavigate={onNavigate} />
        <CreateMenu epk={epkOn} onNavigate={onNavigate} />
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto px-2 pb-4">
        <NavGroup title="Catalog" items={sections.catalog} badges={badges} onNavigate={onNavigate} />
        <NavGroup title="Delivery" items={sections.delivery} badges={badges} onNavigate={onNavigate} />
        {(calendarOn || epkOn) && (
          <section className="mt-5">
            <Eyebrow className="px-3 pb-1.5">Tools</Eyebrow>
            <div role="group" aria-label="Tools" className="space-y-px">
              {calendarOn && (
                <NavLink to="/calendar" icon={CalendarDays} onNavigate={onNavigate}>
                  Calendar
                </NavLink>
              )}
              {epkOn && (
                <NavLink to="/epk" icon={FileText} onNavigate={onNavigate}>
                  Press kit
                </NavLink>
              )}
            </div>
          </section>
        )}
        {sections.hasMore && (
          <section className="mt-5">
            <button
              type="button"
              onClick={toggleMore}
              aria-expanded={moreOpen}
              className="flex w-full items-center gap-1 px-3 pb-1.5 text-[10.5px] font-semibold tracking-[0.12em] text-ink-3 uppercase hover:text-ink-2"
            >
              More
              {moreOpen ? <ChevronDown size={12} aria-hidden="true" /> : <ChevronRight size={12} aria-hidden="true" />}
            </button>
            {moreOpen && (
              <div role="group" aria-label="More" className="space-y-px">
                {sections.more.map((item) => (
                  <NavLink key={item.route} to={item.route} icon={item.icon} badge={badges[item.route]} onNavigate={onNavigate}>
                    {item.label}
                  </NavLink>
                ))}
              </div>
            )}
          </section>
        )}
        <SidebarVaeloList heading={term(preset, 'vaelos', 'Vaelos')} onNavigate={onNavigate} />
      </div>
      <div className="border-t border-line px-2 py-2.5">
        <NavLink to="/settings" icon={Settings} onNavigate={onNavigate}>
          Settings
        </NavLink>
        <FooterLinks origin={origin} />
      </div>
    </nav>
  )
}
