import { useEffect, useId, useRef, type ReactNode, type RefObject } from 'react'
import { createPortal } from 'react-dom'
import { X } from 'lucide-react'
import { cx } from './cx'
import { Eyebrow } from './Eyebrow'

// The house's one modal dialog. Escape, the close button and a click beside the
// panel close it unless `canClose` says no; focus moves in on opening, stays inside
// (Tab wraps) and returns to where it was on closing. Dialogs opened from inside a
// dialog stack: only the topmost one answers keys and keeps focus.

const FOCUSABLE = [
  'a[href]',
  'button:not([disabled])',
  'input:not([disabled]):not([type="hidden"])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  '[tabindex]:not([tabindex="-1"])',
  '[contenteditable="true"]',
].join(',')

const openDialogs: HTMLElement[] = []

/**
 * Whether a modal dialog (or a panel with its habits) is open. Window-wide shortcuts ask
 * first: a key never acts on the page behind a dialog the member is answering.
 */
export function modalOpen(): boolean {
  return openDialogs.length > 0
}

function focusables(root: HTMLElement): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(FOCUSABLE)).filter(
    (el) => !el.closest('[inert]') && (el.offsetParent !== null || el === document.activeElement),
  )
}

export interface DialogProps {
  /** Asked to close by Escape, the close button or a click beside. */
  onClose: () => void
  /** Says whether the dialog may close now (unsaved work, a running upload). */
  canClose?: () => boolean
  /** Shows the close button disabled (while `canClose` would say no). */
  closeDisabled?: boolean
  eyebrow?: ReactNode
  title: ReactNode
  children?: ReactNode
  footer?: ReactNode
  /** The element to focus on opening; else the first field or button of the body. */
  initialFocus?: RefObject<HTMLElement | null>
  /** Panel width class, "max-w-[480px]" by default. */
  width?: string
  className?: string
}

export function Dialog({ onClose, canClose, closeDisabled, eyebrow, title, children, footer, initialFocus, width = 'max-w-[480px]', className }: DialogProps) {
  const panel = useRef<HTMLDivElement>(null)
  const body = useRef<HTMLDivElement>(null)
  const pressedBeside = useRef(false)
  const titleId = useId()
  // The latest handlers, read by listeners that are added once.
  const handlers = useRef({ onClose, canClose })
  handlers.current = { onClose, canClose }

  const requestClose = () => {
    const { onClose, canClose } = handlers.current
    if (canClose && !canClose()) return
    onClose()
  }

  useModalFocus(panel, true, requestClose, () => initialFocus?.current ?? (body.current && focusables(body.current)[0]))

  return createPortal(
    <div
      className="fixed inset-0 z-50 flex items-center justify-center overflow-y-auto p-4"
      data-testid="dialog-layer"
      // A press that starts beside the panel and ends there closes; a text selection
      // dragged out of a field does not.
      onMouseDown={(e) => {
        pressedBeside.current = e.target === e.currentTarget
      }}
      onClick={(e) => {
        if (pressedBeside.current && e.target === e.currentTarget) requestClose()
        pressedBeside.current = false
      }}
    >
      <div className="animate-fade pointer-events-none fixed inset-0 bg-scrim backdrop-blur-[2px]" aria-hidden="true" />
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
        className={cx(
          'animate-pop relative flex max-h-full w-full flex-col overflow-hidden rounded-2xl border border-line bg-raised shadow-[var(--shadow-pop)] outline-none',
          width,
          className,
        )}
      >
        <div className="flex items-start gap-3 px-6 pt-5 pb-3">
          <div className="min-w-0 flex-1">
            {eyebrow && <Eyebrow className="mb-1">{eyebrow}</Eyebrow>}
            <h2 id={titleId} className="text-[17px] font-semibold tracking-tight text-ink">
              {title}
            </h2>
          </div>
          <button
            type="button"
            onClick={requestClose}
            aria-label="Close"
            disabled={closeDisabled}
            className="-mr-2 flex h-8 w-8 shrink-0 items-center justify-center rounded-lg text-ink-3 hover:bg-hover hover:text-ink disabled:pointer-events-none disabled:opacity-40"
          >
            <X size={17} aria-hidden="true" />
          </button>
        </div>
        <div ref={body} className="min-h-0 flex-1 overflow-y-auto px-6 pb-5 text-[13.5px] text-ink-2">
          {children}
        </div>
        {footer && <div className="flex items-center justify-end gap-2 border-t border-line px-6 py-3.5">{footer}</div>}
      </div>
    </div>,
    document.body,
  )
}

/**
 * The modal habits of a panel while `active`: focus moves in (to `first`, else its first
 * control), Tab and Shift+Tab stay inside, Escape asks to close, focus that lands outside is
 * brought back, and on closing focus returns where it was. Panels stack: only the topmost
 * answers. `Dialog` uses it; so can a panel drawn differently, such as a drawer.
 */
export function useModalFocus(
  panel: RefObject<HTMLElement | null>,
  active: boolean,
  requestClose: () => void,
  first?: () => HTMLElement | null | undefined,
): void {
  // The latest callbacks, read by listeners that are added once per opening.
  const close = useRef(requestClose)
  close.current = requestClose
  const firstFocus = useRef(first)
  firstFocus.current = first
  useEffect(() => {
    const own = panel.current
    if (!active || !own) return
    const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null
    openDialogs.push(own)
    const isTop = () => openDialogs[openDialogs.length - 1] === own

    const first = firstFocus.current?.() ?? focusables(own)[0] ?? own
    first.focus()

    const onKey = (e: KeyboardEvent) => {
      if (!isTop()) return
      if (e.key === 'Escape') {
        e.preventDefault()
        e.stopPropagation()
        close.current()
        return
      }
      if (e.key !== 'Tab') return
      const list = focusables(own)
      if (list.length === 0) {
        e.preventDefault()
        own.focus()
        return
      }
      const active = document.activeElement
      const at = list.indexOf(active as HTMLElement)
      if (e.shiftKey && (at <= 0 || !own.contains(active))) {
        e.preventDefault()
        list[list.length - 1].focus()
      } else if (!e.shiftKey && (at === list.length - 1 || !own.contains(active))) {
        e.preventDefault()
        list[0].focus()
      }
    }
    // Focus that lands outside (a click on the page behind, a script) is brought back.
    const onFocusIn = (e: FocusEvent) => {
      if (!isTop() || own.contains(e.target as Node)) return
      ;(focusables(own)[0] ?? own).focus()
    }
    document.addEventListener('keydown', onKey, true)
    document.addEventListener('focusin', onFocusIn)
    return () => {
      document.removeEventListener('keydown', onKey, true)
      document.removeEventListener('focusin', onFocusIn)
      openDialogs.splice(openDialogs.indexOf(own), 1)
      if (previous?.isConnected) previous.focus()
    }
  }, [active, panel])
}
