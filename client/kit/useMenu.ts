import { useCallback, useRef, useState } from 'react'
import { useDismiss } from './useDismiss'

/** Open state of a menu with its opener: closes on an outside press or Escape. */
export function useMenu<T extends HTMLElement = HTMLDivElement>() {
  const [open, setOpen] = useState(false)
  const ref = useRef<T>(null)
  const close = useCallback(() => setOpen(false), [])
  useDismiss(ref, open, close)
  const triggerProps = {
    type: 'button' as const,
    'aria-haspopup': 'menu' as const,
    'aria-expanded': open,
    onClick: () => setOpen((o) => !o),
  }
  return { open, ref, close, triggerProps }
}
