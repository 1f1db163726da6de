import { createRoot } from 'react-dom/client'
import '../../ui/styles.css'
import { buildSettings } from '../settings'

// Placeholder roots until the window roots land; both entries share this module.
export function mountApp(kind: 'app' | 'calendar') {
  const root = document.getElementById('root')
  if (!root) return
  createRoot(root).render(
    <main className="flex h-full items-center justify-center text-lg text-zinc-300">
      {kind === 'app' ? buildSettings.productName : `${buildSettings.productName} calendar`} {buildSettings.version}
    </main>,
  )
}
