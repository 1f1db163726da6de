import { useEffect } from 'react'
import { openExternal } from '../kit/openExternal'
import { isExternalAddress } from './links'
import { applyReducedMotion, applyTheme, themeChoice } from './theme'

function linkOf(event: MouseEvent): HTMLAnchorElement | null {
  for (const node of event.composedPath()) {
    if (node instanceof HTMLAnchorElement && node.hasAttribute('href')) return node
  }
  return null
}

/**
 * Web addresses clicked anywhere in the page go to the system browser (through the
 * host, else a new window); local addresses and fragment links behave normally.
 */
export function useExternalLinks() {
  useEffect(() => {
    const onClick = (event: MouseEvent) => {
      if (event.defaultPrevented || event.button !== 0) return
      const link = linkOf(event)
      if (!link) return
      const href = link.getAttribute('href')
      if (!isExternalAddress(href)) return
      event.preventDefault()
      event.stopPropagation()
      void openExternal(link.href)
    }
    window.addEventListener('click', onClick, true)
    return () => window.removeEventListener('click', onClick, true)
  }, [])
}

/** Applies the member's theme and reduce-motion setting while the window is signed in. */
export function useMemberAppearance(settings: { theme?: unknown; reduceMotion?: unknown } | null | undefined) {
  const choice = themeChoice(settings)
  useEffect(() => applyTheme(choice), [choice])
  const reduce = settings?.reduceMotion === true
  useEffect(() => applyReducedMotion(reduce), [reduce])
}
