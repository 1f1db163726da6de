import { useEffect, useRef } from 'react'
import { createPortal } from 'react-dom'
import { confettiPieces } from './confetti'

/** Falls once from 10 % above the window to 10 % below it, in front of everything, never in the way. */
export function Confetti() {
  const layer = useRef<HTMLDivElement>(null)
  useEffect(() => {
    const root = layer.current
    if (!root) return
    const height = window.innerHeight
    const animations = confettiPieces().map((p) => {
      const piece = document.createElement('span')
      Object.assign(piece.style, {
        position: 'absolute',
        left: `${p.x * 100}%`,
        top: `${-0.1 * height}px`,
        width: `${p.width}px`,
        height: `${p.height}px`,
        borderRadius: '2px',
        background: p.colour,
      })
      root.appendChild(piece)
      return piece.animate(
        [
          { transform: 'translate(0, 0) rotate(0deg)', opacity: 1, offset: 0 },
          { opacity: 1, offset: 2 / 3 },
          { transform: `translate(${p.driftPx}px, ${1.2 * height}px) rotate(${p.turnDeg}deg)`, opacity: 0, offset: 1 },
        ],
        { duration: p.durationMs, delay: p.delayMs, easing: 'cubic-bezier(0.55, 0, 1, 0.45)', fill: 'both' },
      )
    })
    return () => {
      for (const a of animations) a.cancel()
      root.replaceChildren()
    }
  }, [])
  return createPortal(<div ref={layer} data-testid="confetti" aria-hidden="true" className="pointer-events-none fixed inset-0 z-[60] overflow-hidden" />, document.body)
}
