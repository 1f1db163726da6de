import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react'
import { createPortal } from 'react-dom'
import { Button } from '../../kit/Button'
import { useShell } from '../../kit/ShellContext'
import { useStore } from '../../kit/useStore'
import { cardPlacement, endTour, RING_OUTSET, stepTour, TOUR_STEPS, tourStore, usableTarget, type Rect } from './tour'

/**
 * The element carrying a tour anchor that the member can see: the sidebar drawn beside the
 * page, never the copy waiting off-screen in the closed drawer.
 */
function findTarget(anchor: string): Rect | null {
  for (const el of document.querySelectorAll<HTMLElement>(`[data-tour="${anchor}"]`)) {
    if (el.closest('[inert], [aria-hidden="true"]')) continue
    const r = el.getBoundingClientRect()
    if (r.right <= 0 || r.bottom <= 0 || r.left >= window.innerWidth || r.top >= window.innerHeight) continue
    const rect = usableTarget({ left: r.left, top: r.top, width: r.width, height: r.height })
    if (rect) return rect
  }
  return null
}

const windowSize = () => ({ width: window.innerWidth, height: window.innerHeight })

export function GuidedTour() {
  const { running, step } = useStore(tourStore, (s) => s)
  if (!running) return null
  return <TourStepView step={step} />
}

function TourStepView({ step }: { step: number }) {
  const { navigate } = useShell()
  const go = useRef(navigate)
  go.current = navigate
  const current = TOUR_STEPS[step]
  const [target, setTarget] = useState<Rect | null>(null)
  const [view, setView] = useState(windowSize)

  // Open the step's page, give it a moment to draw, then find what to point at.
  useEffect(() => {
    if (current.route) go.current(current.route)
    const timer = setTimeout(() => setTarget(findTarget(current.anchor)), current.route ? 220 : 60)
    return () => clearTimeout(timer)
  }, [current])

  const measure = useCallback(() => {
    setView(windowSize())
    setTarget(findTarget(current.anchor))
  }, [current])

  useLayoutEffect(() => {
    window.addEventListener('resize', measure)
    // Capture: the page and the sidebar scroll in their own boxes.
    window.addEventListener('scroll', measure, true)
    return () => {
      window.removeEventListener('resize', measure)
      window.removeEventListener('scroll', measure, true)
    }
  }, [measure])

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') endTour()
      else if (e.key === 'ArrowRight') stepTour(1)
      else if (e.key === 'ArrowLeft') stepTour(-1)
      else return
      e.preventDefault()
      e.stopPropagation()
    }
    window.addEventListener('keydown', onKey, true)
    return () => window.removeEventListener('keydown', onKey, true)
  }, [])

  const place = cardPlacement(target, view)
  const last = step === TOUR_STEPS.length - 1
  return createPortal(
    // The layer takes every click, so nothing behind the tour reacts while it runs.
    <div className="fixed inset-0 z-[55]" data-testid="tour">
      {target ? (
        <div
          aria-hidden="true"
          data-testid="tour-ring"
          className="pointer-events-none fixed rounded-xl ring-2 ring-accent transition-all duration-300"
          style={{
            left: target.left - RING_OUTSET,
            top: target.top - RING_OUTSET,
            width: target.width + 2 * RING_OUTSET,
            height: target.height + 2 * RING_OUTSET,
            boxShadow: '0 0 0 9999px rgb(0 0 0 / 0.74)',
          }}
        />
      ) : (
        <div aria-hidden="true" className="pointer-events-none fixed inset-0 bg-black/[0.74]" />
      )}
      <div
        role="dialog"
        aria-label={current.title}
        className="animate-pop fixed rounded-2xl border border-line bg-raised p-4 shadow-[var(--shadow-pop)]"
        style={{ left: place.left, top: place.top, width: place.width }}
      >
        <div className="flex items-center justify-between gap-2">
          <span className="text-[11px] font-semibold tracking-[0.08em] text-ink-3 uppercase">
            Guided tour · {step + 1}/{TOUR_STEPS.length}
          </span>
          <button type="button" onClick={endTour} className="-mr-1 rounded-md px-1.5 py-0.5 text-[12px] text-ink-3 hover:bg-hover hover:text-ink">
            End tour
          </button>
        </div>
        <h2 className="mt-2 text-[15px] font-semibold text-ink">{current.title}</h2>
        <p className="mt-1 text-[13px] text-ink-2">{current.text}</p>
        <div className="mt-4 flex items-center gap-2">
          <Button variant="ghost" size="sm" onClick={endTour}>
            Skip
          </Button>
          <span className="flex-1" />
          {step > 0 && (
            <Button size="sm" onClick={() => stepTour(-1)}>
              Back
            </Button>
          )}
          <Button variant="primary" size="sm" onClick={() => stepTour(1)}>
            {last ? 'Done' : 'Next'}
          </Button>
        </div>
      </div>
    </div>,
    document.body,
  )
}
