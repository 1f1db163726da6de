import { FeedbackButton } from '../feedback/FeedbackButton'
import { Onboarding } from '../onboarding/Onboarding'
import { SettingsPage } from '../settings/SettingsPage'
import { UpdateBanner } from '../update/UpdateBanner'
import type { RoomSlots } from './types'

// What the settings, the welcome and the feedback screens add to the shell.

function SettingsOverlays() {
  return (
    <>
      <Onboarding />
      <FeedbackButton />
    </>
  )
}

export const settingsSlots: RoomSlots = {
  overlays: SettingsOverlays,
  // Kept across a workspace switch, so the update check runs once per showing of the shell.
  services: UpdateBanner,
  pages: { settings: SettingsPage },
}
