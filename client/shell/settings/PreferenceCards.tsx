import type { UserSettings } from '../../service'
import { OptionGroup } from '../../kit/OptionGroup'
import { Switch } from '../../kit/Switch'
import { Card, Row } from './Field'

// The preference cards: each option and switch changes only the edit copy, but for
// Appearance's, which apply as they are chosen.

type Edit = (change: Partial<UserSettings>) => void

const PERMISSIONS = [
  { value: 'stream', label: 'Stream only' },
  { value: 'download', label: 'Allow download' },
] as const

const EXPIRIES = [
  { value: '1', label: '24 hours' },
  { value: '7', label: '7 days' },
  { value: '30', label: '30 days' },
  { value: '0', label: 'Never' },
] as const

function ReshareSwitch({ settings, edit }: { settings: UserSettings; edit: Edit }) {
  return (
    <Switch
      checked={settings.allowReshareDefault === true}
      onChange={(on) => edit({ allowReshareDefault: on })}
      label="Allow recipients to re-share by default"
      hint="New shares can be forwarded by the recipient unless you turn this off per-share."
    />
  )
}

function PermissionGroup({ settings, edit, label }: { settings: UserSettings; edit: Edit; label: string }) {
  return (
    <Row label={label}>
      <OptionGroup
        label={label}
        options={PERMISSIONS}
        value={settings.defaultSharePermission ?? 'stream'}
        onChange={(defaultSharePermission) => edit({ defaultSharePermission })}
      />
    </Row>
  )
}

export function AppearanceCard({ settings, edit, busy, error }: { settings: UserSettings; edit: Edit; busy: boolean; error: string | null }) {
  return (
    <Card title="Appearance">
      <Row label="Theme" hint="Dark is vaelo’s default. Light is a warm, low-glare theme. System follows your device.">
        <OptionGroup
          label="Theme"
          options={[
            { value: 'dark', label: 'Dark' },
            { value: 'light', label: 'Light' },
            { value: 'system', label: 'System' },
          ]}
          value={settings.theme ?? 'dark'}
          onChange={(theme) => edit({ theme })}
          disabled={busy}
        />
      </Row>
      <Row label="Key display" hint="How musical keys read across track lists, e.g. “A minor · 8A”, “8A”, or “A minor”.">
        <OptionGroup
          label="Key display"
          options={[
            { value: 'both', label: 'Key + Camelot' },
            { value: 'camelot', label: 'Camelot only' },
            { value: 'musical', label: 'Musical only' },
          ]}
          value={settings.keyNotation ?? 'both'}
          onChange={(keyNotation) => edit({ keyNotation })}
          disabled={busy}
        />
      </Row>
      <Switch
        checked={settings.reduceMotion === true}
        onChange={(reduceMotion) => edit({ reduceMotion })}
        disabled={busy}
        label="Reduce motion"
        hint="Minimise animations and transitions across the app."
      />
      {error && (
        <p role="alert" className="text-[12.5px] text-bad">
          {error}
        </p>
      )}
    </Card>
  )
}

export function PrivacyCard({ settings, edit }: { settings: UserSettings; edit: Edit }) {
  return (
    <Card title="Privacy">
      <Row label="Profile visibility" hint="Whether your /u/username profile is visible to others.">
        <OptionGroup
          label="Profile visibility"
          options={[
            { value: 'private', label: 'Private' },
            { value: 'public', label: 'Public' },
          ]}
          value={settings.profileVisibility ?? 'private'}
          onChange={(profileVisibility) => edit({ profileVisibility })}
        />
      </Row>
      <Row label="Who can message you">
        <OptionGroup
          label="Who can message you"
          options={[
            { value: 'anyone', label: 'Anyone' },
            { value: 'shared', label: 'People I share with' },
            { value: 'none', label: 'No one' },
          ]}
          value={settings.allowMessagesFrom ?? 'anyone'}
          onChange={(allowMessagesFrom) => edit({ allowMessagesFrom })}
        />
      </Row>
      <PermissionGroup settings={settings} edit={edit} label="Default share permission" />
      <ReshareSwitch settings={settings} edit={edit} />
      <Switch
        checked={settings.showListenActivity === true}
        onChange={(showListenActivity) => edit({ showListenActivity })}
        label="Show my listen activity"
        hint="Let track owners see your name on plays and comments."
      />
    </Card>
  )
}

export function NotificationsCard({ settings, edit }: { settings: UserSettings; edit: Edit }) {
  return (
    <Card title="Notifications">
      <Switch
        checked={settings.muteActivityNotifications === true}
        onChange={(muteActivityNotifications) => edit({ muteActivityNotifications })}
        label="Mute activity notifications"
        hint="Silence the bell + bottom popups when people stream, download or save your tracks. Shares, messages and friend requests still notify."
      />
    </Card>
  )
}

export function SharingDefaultsCard({ settings, edit }: { settings: UserSettings; edit: Edit }) {
  const days = settings.defaultShareExpiryDays
  return (
    <Card title="Sharing defaults">
      <Row label="Default expiry on new shares" hint="Preselected when you open the share dialog. Shares self-expire at this window.">
        <OptionGroup
          label="Default expiry on new shares"
          options={EXPIRIES}
          value={days === 0 || days === 1 || days === 7 || days === 30 ? String(days) as '0' | '1' | '7' | '30' : '1'}
          onChange={(v) => edit({ defaultShareExpiryDays: Number(v) as 0 | 1 | 7 | 30 })}
        />
      </Row>
      <PermissionGroup settings={settings} edit={edit} label="Default permission" />
      <ReshareSwitch settings={settings} edit={edit} />
    </Card>
  )
}
