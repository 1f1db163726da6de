import { useEffect, useRef, useState, type ReactNode } from 'react'
import { useQuery } from '@tanstack/react-query'
import {
  Bell,
  Check,
  Gift,
  LayoutGrid,
  Lock,
  Monitor,
  Palette,
  Plug,
  Scale,
  Share2,
  Shield,
  User as UserIcon,
  type LucideIcon,
} from 'lucide-react'
import { ApiError, queries, useApiMutation, type User, type UserSettings } from '../../service'
import { WaitingMark } from '../../kit/WaitingMark'
import { Button } from '../../kit/Button'
import { Dialog } from '../../kit/Dialog'
import { Eyebrow } from '../../kit/Eyebrow'
import { cx } from '../../kit/cx'
import { useShell } from '../../kit/ShellContext'
import { effectivePreset } from '../../kit/presets'
import { OfflineDownloadsCard } from '../offline/OfflineDownloadsCard'
import { PageHead } from '../pages/PageHead'
import { AboutCard } from '../update/AboutCard'
import { DesktopKeyCard } from '../update/DesktopKeyCard'
import { changedSettings, editCopyFrom, rebaseEditCopy, saveBody, unsavedBody, workflowBody, type EditCopy } from './editCopy'
import { guardLeaving } from './leaving'
import { ConnectionsCard, DmcaCard, ReferralCard, SecurityCard } from './OtherSections'
import { AppearanceCard, NotificationsCard, PrivacyCard, SharingDefaultsCard } from './PreferenceCards'
import { ProfileCard } from './ProfileCard'
import { EDIT_COPY_SECTIONS, SECTION_GROUPS, type SectionId } from './sections'
import { WorkspaceCard } from './WorkspaceCard'
import { CatalogSleepCard } from '../../sharing/shares'

const ICONS: Record<SectionId, LucideIcon> = {
  account: UserIcon,
  appearance: Palette,
  notifications: Bell,
  privacy: Lock,
  sharing: Share2,
  security: Shield,
  dmca: Scale,
  workspace: LayoutGrid,
  connections: Plug,
  desktop: Monitor,
  referral: Gift,
}

const SAVED_MS = 1800

const failureText = (e: unknown) => (e instanceof ApiError && e.message ? e.message : 'Couldn’t save your changes.')

function SectionNav({ current, onChoose }: { current: SectionId; onChoose: (id: SectionId) => void }) {
  return (
    <nav aria-label="Settings sections" className="flex shrink-0 flex-col gap-4 md:w-52">
      {SECTION_GROUPS.map((group, g) => (
        <div key={g} className={cx(group.title === null && 'border-t border-line pt-4')}>
          {group.title && <Eyebrow className="px-3 pb-1.5">{group.title}</Eyebrow>}
          {group.sections.map(({ id, label }) => {
            const Icon = ICONS[id]
            const on = id === current
            return (
              <button
                key={id}
                type="button"
                aria-current={on ? 'page' : undefined}
                onClick={() => onChoose(id)}
                className={cx(
                  'flex h-8 w-full items-center gap-2.5 rounded-lg px-3 text-left text-[13px] transition-colors',
                  on ? 'bg-hover font-medium text-ink' : 'text-ink-2 hover:bg-hover/60 hover:text-ink',
                )}
              >
                <Icon size={15} className={on ? 'text-accent' : 'text-ink-3'} aria-hidden="true" />
                {label}
              </button>
            )
          })}
        </div>
      ))}
    </nav>
  )
}

/** "Save changes": disabled while nothing would change; "Saved" for a moment after success. */
function SaveBar({ copy, user }: { copy: EditCopy; user: User }) {
  const save = useApiMutation('updateProfile')
  const [saved, setSaved] = useState(false)
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null)
  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), [])
  const body = saveBody(copy, user)
  const submit = () => {
    if (!body) return
    save.mutate([body], {
      onSuccess: () => {
        setSaved(true)
        if (timer.current) clearTimeout(timer.current)
        timer.current = setTimeout(() => setSaved(false), SAVED_MS)
      },
    })
    // Offline the change waits: the mark beside the button says so until it is sent.
  }
  return (
    <div className="flex flex-wrap items-center gap-3">
      <Button variant="primary" disabled={save.isPending || !body} className={cx(saved && !body && 'disabled:opacity-100')} onClick={submit}>
        {save.isPending ? (
          'Saving…'
        ) : saved && !body ? (
          <>
            <Check size={15} aria-hidden="true" />
            Saved
          </>
        ) : (
          'Save changes'
        )}
      </Button>
      <WaitingMark scope="me" />
      {save.isError && !save.isPending && (
        <p role="alert" className="text-[12.5px] text-bad">
          {failureText(save.error)}
        </p>
      )}
    </div>
  )
}

/** Asked before unsaved changes are left behind. */
function LeaveDialog({ onStay, onLeave }: { onStay: () => void; onLeave: () => void }) {
  return (
    <Dialog
      title="Leave without saving?"
      onClose={onStay}
      footer={
        <>
          <Button onClick={onStay}>Keep editing</Button>
          <Button variant="danger" onClick={onLeave}>
            Discard changes
          </Button>
        </>
      }
    >
      <p>Your changes on this page aren’t saved yet.</p>
    </Dialog>
  )
}

/** Where the member was going when asked: another section, or another page. */
type Leaving = { section: SectionId } | { route: string }

/** The settings page: sections on the left, the chosen one on the right. */
export function SettingsPage() {
  const me = useQuery(queries.me())
  const user = me.data
  const [section, setSection] = useState<SectionId>('account')
  const [copy, setCopy] = useState<EditCopy>(() => editCopyFrom(user))
  // Follows the member record (a save, a reload, an avatar change) and keeps what the member
  // is editing: a reload in the background never throws away what they typed.
  const shownUser = useRef(user)
  useEffect(() => {
    setCopy((c) => rebaseEditCopy(c, shownUser.current, user))
    shownUser.current = user
  }, [user])
  const workflow = useApiMutation('updateProfile')
  const appearance = useApiMutation('updateProfile')
  const { navigate, signOut } = useShell()
  const [leaving, setLeaving] = useState<Leaving | null>(null)

  const unsaved = user ? unsavedBody(copy, user) !== null : false
  const unsavedNow = useRef(unsaved)
  unsavedNow.current = unsaved
  useEffect(() => guardLeaving({ unsaved: () => unsavedNow.current, ask: (route) => setLeaving({ route }) }), [])

  const edit = (change: Partial<EditCopy>) => setCopy((c) => ({ ...c, ...change }))
  const editSettings = (change: Partial<UserSettings>) => setCopy((c) => ({ ...c, settings: { ...c.settings, ...change } }))

  if (!user) {
    return <PageHead eyebrow="Account" title="Settings" />
  }

  // Appearance applies as it is chosen, like a workspace tile; a refused change goes back.
  const applyAppearance = (change: Partial<UserSettings>) => {
    const settings = changedSettings(change, user.settings)
    editSettings(change)
    if (!settings) return
    appearance.mutate([{ settings }], {
      onError: () => editSettings(Object.fromEntries(Object.keys(change).map((name) => [name, user.settings?.[name]]))),
    })
  }

  const chooseSection = (id: SectionId) => (id !== section && unsaved ? setLeaving({ section: id }) : setSection(id))
  const leave = () => {
    if (!leaving) return
    setLeaving(null)
    setCopy(editCopyFrom(user))
    unsavedNow.current = false
    if ('section' in leaving) setSection(leaving.section)
    else navigate(leaving.route)
  }

  const chooseWorkflow = (id: string) => {
    setCopy((c) => ({ ...c, settings: { ...c.settings, workflow: id } }))
    const body = workflowBody(copy, user, id)
    if (body) workflow.mutate([body])
  }

  let content: ReactNode
  switch (section) {
    case 'account':
      content = <ProfileCard user={user} copy={copy} edit={edit} />
      break
    case 'appearance':
      content = (
        <AppearanceCard
          settings={copy.settings}
          edit={applyAppearance}
          busy={appearance.isPending}
          error={appearance.isError ? failureText(appearance.error) : null}
        />
      )
      break
    case 'notifications':
      content = <NotificationsCard settings={copy.settings} edit={editSettings} />
      break
    case 'privacy':
      content = <PrivacyCard settings={copy.settings} edit={editSettings} />
      break
    case 'sharing':
      content = <SharingDefaultsCard settings={copy.settings} edit={editSettings} />
      break
    case 'security':
      content = <SecurityCard user={user} />
      break
    case 'dmca':
      content = <DmcaCard />
      break
    case 'workspace':
      content = (
        <WorkspaceCard
          chosen={effectivePreset(copy.settings).id}
          busy={workflow.isPending}
          onChoose={chooseWorkflow}
          error={workflow.isError ? failureText(workflow.error) : null}
        />
      )
      break
    case 'connections':
      content = <ConnectionsCard />
      break
    case 'desktop':
      content = (
        <>
          <AboutCard />
          <OfflineDownloadsCard />
          <DesktopKeyCard />
        </>
      )
      break
    case 'referral':
      content = <ReferralCard />
      break
  }

  return (
    <div>
      <PageHead eyebrow="Account" title="Settings">
        {/* Signing out stays one press away from every section; security shows its own. */}
        {section !== 'security' && <Button onClick={signOut}>Sign out</Button>}
      </PageHead>
      <div className="flex flex-col gap-6 md:flex-row md:gap-10">
        <SectionNav current={section} onChoose={chooseSection} />
        <div className="min-w-0 max-w-[680px] flex-1 space-y-5" data-testid="settings-section">
          {content}
          {EDIT_COPY_SECTIONS.has(section) && <SaveBar copy={copy} user={user} />}
          {section === 'sharing' && <CatalogSleepCard />}
        </div>
      </div>
      {leaving && <LeaveDialog onStay={() => setLeaving(null)} onLeave={leave} />}
    </div>
  )
}
