import { StrictMode } from 'react'
import { createRoot } from 'react-dom/client'
// Inter (SIL Open Font License) ships inside the documents: no system has it by default.
import '@fontsource-variable/inter'
import '../../ui/styles.css'
import { isInsideHost } from '../host/invoke'
import { directUpload } from '../ingest'
import { createSpatialBridge } from '../host/spatial'
import { PersistentQueryProvider, startServiceClient } from '../service'
import { setHostOpener } from '../kit/openExternal'
import { AppRoot } from './roots/AppRoot'
import { CalendarRoot } from './roots/CalendarRoot'
import { applyTheme, themeChoice } from './theme'
import { forgetStoredWorkspace } from './workspace'

function cookieTheme(): string | undefined {
  try {
    return /(?:^|;\s*)vaelo-theme=([^;]*)/.exec(document.cookie)?.[1]
  } catch {
    return undefined
  }
}

/** Starts one window: service client, host hooks, remembered theme, then the root. */
export function mountApp(kind: 'app' | 'calendar') {
  forgetStoredWorkspace()
  // Paint last session's theme before the member record is back, so there is no flash.
  applyTheme(themeChoice({ theme: cookieTheme() }))

  const inside = isInsideHost()
  if (inside) {
    setHostOpener(async (url) => (await import('../host/bridges/opener')).openUrl(url))
  }
  startServiceClient({
    directUpload,
    spatialBridge: createSpatialBridge() ?? undefined,
    host: {
      isInsideHost,
      getVersion: async () => (await import('../host/bridges/app')).getVersion(),
      getUpdateOwner: async () => (await import('../host/bridges/app')).getUpdateOwner(),
      checkForUpdates: async () => (await import('../host/bridges/updater')).checkForUpdates(),
      relaunch: async () => (await import('../host/bridges/process')).relaunch(),
    },
  })

  const root = document.getElementById('root')
  if (!root) return
  createRoot(root).render(
    <StrictMode>
      <PersistentQueryProvider>{kind === 'app' ? <AppRoot /> : <CalendarRoot />}</PersistentQueryProvider>
    </StrictMode>,
  )
}
