// When the welcome wizard and the what's-new announcement show.
import type { User } from '../../service'
import { localSetting } from '../../kit/localSetting'

/** The release the announcement is about; it shows again only when this text changes. */
export const WHATS_NEW_VERSION = '0.8.0'

/** The announcement version last dismissed on this machine. */
export const whatsNewSeen = localSetting<string | null>('vaelo-whatsnew', null, { parse: (text) => text, format: (v) => v ?? '' })

export function wizardVisible(user: Pick<User, 'onboarded' | 'settings'> | null | undefined, closedInWindow: boolean): boolean {
  return !!user?.onboarded && user.settings?.workspacePrompted !== true && !closedInWindow
}

/** The announcement waits for the wizard to be done and for a running tour to end. */
export function announcementVisible(
  user: Pick<User, 'onboarded' | 'settings'> | null | undefined,
  seen: string | null,
  tourRunning: boolean,
): boolean {
  return !!user?.onboarded && user.settings?.workspacePrompted === true && seen !== WHATS_NEW_VERSION && !tourRunning
}
