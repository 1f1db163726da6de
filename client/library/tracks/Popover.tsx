import { useCallback, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react'
import { createPortal } from 'react-dom'
import { MenuPanel } from '../../kit/Menu'

/**
 * A menu button whose panel floats over the page (outside any clipping list), placed under
 * the button or above it when there is no room below. Closes on a press outside, on Escape
 * and when an item asks.
 */
export function Popover({
  button,
  children,
  label,
  align = 'right',
  width = 232,
}: {
  button: (props: { ref: (el: HTMLButtonElement | null) => void; onClick: () => void; 'aria-expanded': boolean; 'aria-haspopup': 'menu' }) => ReactNode
  children: (close: () => void) => ReactNode
  label: string
  align?: 'left' | 'right'
  width?: number
}) {
  const [open, setOpen] = useState(false)
  const anchor = useRef<HTMLButtonElement | null>(null)
  const panel = useRef<HTMLDivElement | null>(null)
  const [place, setPlace] = useState<{ left: number; top?: number; bottom?: number }>({ left: 0, top: 0 })
  const close = useCallback(() => setOpen(false), [])
  // Stable, so a re-render does not detach and attach the button again.
  const setAnchor = useCallback((el: HTMLButtonElement | null) => {
    anchor.current = el
  }, [])
  const toggle = useCallback(() => setOpen((o) => !o), [])

  useLayoutEffect(() => {
    if (!open || !anchor.current) return
    const r = anchor.current.getBoundingClientRect()
    const left = Math.max(8, Math.min(window.innerWidth - width - 8, align === 'right' ? r.right - width : r.left))
    const below = window.innerHeight - r.bottom
    setPlace(below < 320 && r.top > below ? { left, bottom: window.innerHeight - r.top + 4 } : { left, top: r.bottom + 4 })
  }, [open, align, width])

  useEffect(() => {
    if (!open) return
    const onPointer = (e: PointerEvent) => {
      const t = e.target as Node
      if (!anchor.current?.contains(t) && !panel.current?.contains(t)) close()
    }
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') close()
    }
    document.addEventListener('pointerdown', onPointer, true)
    document.addEventListener('keydown', onKey)
    return () => {
      document.removeEventListener('pointerdown', onPointer, true)
      document.removeEventListener('keydown', onKey)
    }
  }, [open, close])

  return (
    <>
      {button({
        ref: setAnchor,
        onClick: toggle,
        'aria-expanded': open,
        'aria-haspopup': 'menu',
      })}
      {open &&
        createPortal(
          <div ref={panel} className="fixed z-50" style={{ ...place, width }}>
            <MenuPanel label={label} className="max-h-[60vh] overflow-y-auto">
              {children(close)}
            </MenuPanel>
          </div>,
          document.body,
        )}
    </>
  )
}
