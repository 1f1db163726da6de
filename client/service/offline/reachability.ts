import { onlineManager } from '@tanstack/react-query'
import { apiRequest, observeReachability } from '../request'

// The program is online when the service answers. The system's network flag alone is not
// enough: it stays on while the service is down, and a service on this machine answers
// with the network off. Every request reports whether it got an answer; while none comes,
// a light request asks again, more slowly each time, and the first answer brings the
// program back online: waiting changes are sent and stale screens reload.

export const FIRST_PROBE_MS = 1000
export const MAX_PROBE_MS = 10_000

export interface ReachabilityOptions {
  /** One light request to the service; it reports its own outcome. */
  probe?: () => Promise<unknown>
  firstProbeMs?: number
  maxProbeMs?: number
  /** The window whose online/offline events hint at a change. */
  target?: Pick<Window, 'addEventListener' | 'removeEventListener'> | null
  systemOnline?: () => boolean
}

export class Reachability {
  private answering: boolean
  private timer: ReturnType<typeof setTimeout> | null = null
  private delay: number
  private readonly probe: () => Promise<unknown>
  private readonly firstProbeMs: number
  private readonly maxProbeMs: number
  private readonly target: ReachabilityOptions['target']
  private probing = false

  constructor(options: ReachabilityOptions = {}) {
    this.probe = options.probe ?? (() => apiRequest('/api/features'))
    this.firstProbeMs = options.firstProbeMs ?? FIRST_PROBE_MS
    this.maxProbeMs = options.maxProbeMs ?? MAX_PROBE_MS
    this.delay = this.firstProbeMs
    this.target = options.target === undefined ? (typeof window === 'undefined' ? null : window) : options.target
    const systemOnline = options.systemOnline ?? (() => globalThis.navigator?.onLine !== false)
    // Online at start unless the system says otherwise; a first failed request corrects it.
    this.answering = systemOnline()
  }

  get online(): boolean {
    return this.answering
  }

  install(): () => void {
    observeReachability({ answered: () => this.answered(), unreachable: () => this.unreachable() })
    onlineManager.setEventListener((setOnline) => {
      const hint = () => this.checkNow()
      this.target?.addEventListener('online', hint)
      this.target?.addEventListener('offline', hint)
      setOnline(this.answering)
      return () => {
        this.target?.removeEventListener('online', hint)
        this.target?.removeEventListener('offline', hint)
      }
    })
    onlineManager.setOnline(this.answering)
    if (!this.answering) this.schedule(0)
    return () => {
      observeReachability(null)
      if (this.timer) clearTimeout(this.timer)
      this.timer = null
    }
  }

  answered(): void {
    this.delay = this.firstProbeMs
    if (this.timer) {
      clearTimeout(this.timer)
      this.timer = null
    }
    if (this.answering) return
    this.answering = true
    onlineManager.setOnline(true)
  }

  unreachable(): void {
    if (this.answering) {
      this.answering = false
      this.delay = this.firstProbeMs
      onlineManager.setOnline(false)
    }
    this.schedule(this.delay)
  }

  /** A system network change: ask the service now instead of trusting the flag. */
  checkNow(): void {
    this.schedule(0)
  }

  private schedule(ms: number): void {
    if (this.probing) return
    if (this.timer) {
      if (ms > 0) return
      clearTimeout(this.timer)
    }
    this.timer = setTimeout(() => {
      this.timer = null
      this.delay = Math.min(this.delay * 2, this.maxProbeMs)
      this.probing = true
      void this.probe()
        .catch(() => undefined)
        .finally(() => {
          this.probing = false
          if (!this.answering) this.schedule(this.delay)
        })
    }, ms)
  }
}
