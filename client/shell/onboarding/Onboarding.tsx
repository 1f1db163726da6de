import { useState } from 'react'
import { useQuery } from '@tanstack/react-query'
import { queries } from '../../service'
import { useStore } from '../../kit/useStore'
import { motionReduced } from './confetti'
import { GuidedTour } from './GuidedTour'
import { startTour, tourStore } from './tour'
import { announcementVisible, WHATS_NEW_VERSION, whatsNewSeen, wizardVisible } from './visibility'
import { WelcomeWizard } from './WelcomeWizard'
import { WhatsNew } from './WhatsNew'

// Closing the wizard hides it for this window only, across a workspace switch too.
let wizardClosedInWindow = false

// The member record restored from the saved library may predate the last answer of the
// previous window (the wizard just finished, say): decide only on one asked for since.
const WINDOW_START = Date.now()

/** The welcome wizard, the release announcement and the guided tour; each decides when to show. */
export function Onboarding() {
  const me = useQuery(queries.me())
  const user = me.dataUpdatedAt >= WINDOW_START ? me.data : null
  const [wizardClosed, setWizardClosed] = useState(wizardClosedInWindow)
  const [seen, setSeen] = useState(() => whatsNewSeen.read())
  const touring = useStore(tourStore, (s) => s.running || s.starting)

  const closeWizard = () => {
    wizardClosedInWindow = true
    setWizardClosed(true)
  }
  const dismissAnnouncement = (tour: boolean) => {
    whatsNewSeen.write(WHATS_NEW_VERSION)
    setSeen(WHATS_NEW_VERSION)
    if (tour) startTour()
  }

  return (
    <>
      {wizardVisible(user, wizardClosed) ? (
        <WelcomeWizard onClose={closeWizard} />
      ) : (
        announcementVisible(user, seen, touring) && (
          <WhatsNew confetti={!motionReduced(user?.settings?.reduceMotion)} onDismiss={dismissAnnouncement} />
        )
      )}
      <GuidedTour />
    </>
  )
}
