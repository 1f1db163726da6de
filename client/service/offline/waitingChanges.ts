import type { Mutation, MutationCacheNotifyEvent, QueryClient } from '@tanstack/react-query'
import { api, type ApiName } from '../api'
import type { EffectContext } from '../cacheEffects'
import { apiMutationOptions } from '../mutations'
import { newChangeId, operationOf, type ChangeMeta, type ChangeStamp } from './changeQueue'

// Changes that have not been answered yet live in their own local-storage record, written
// the moment they start or settle: quitting kills the page, so a timer would lose them.

export const WAITING_CHANGES_KEY = 'vaelo-waiting-changes'
export const WAITING_CHANGE_MAX_AGE_MS = 7 * 24 * 60 * 60 * 1000

/** Reports of plays and changes that carry files are never kept. */
const NOT_KEPT: ReadonlySet<string> = new Set(['recordPlay', 'recordSharePlay', 'sendFeedback'])

export interface StoredChange {
  id: string
  name: ApiName
  args: unknown[]
  effect?: EffectContext
  stamp: ChangeStamp
  label?: string
}

/** A change that waited for the connection and was then refused: shown until dismissed. */
export interface FailedChange {
  id: string
  /** What the change did, when its screen named it. */
  label: string | null
  message: string
}

// eslint-disable-next-line @typescript-eslint/no-explicit-any
type AnyMutation = Mutation<any, any, any, any>

function holdsFile(value: unknown, depth = 0): boolean {
  if (typeof Blob !== 'undefined' && value instanceof Blob) return true
  if (value === null || typeof value !== 'object' || depth > 8) return false
  return Object.values(value).some((v) => holdsFile(v, depth + 1))
}

/** The stored form of a change, or null when it is not kept across a restart. */
export function storedFormOf(mutation: AnyMutation): Omit<StoredChange, 'id'> | null {
  const name = operationOf(mutation)
  const meta = mutation.options.meta as ChangeMeta | undefined
  const args = mutation.state.variables
  if (!name || !(name in api) || NOT_KEPT.has(name) || !meta?.stamp || !Array.isArray(args)) return null
  if (holdsFile(args)) return null
  try {
    JSON.stringify(args)
  } catch {
    return null
  }
  return { name: name as ApiName, args, effect: meta.effect, stamp: meta.stamp, ...(typeof meta.label === 'string' ? { label: meta.label } : {}) }
}

/** The stored record; malformed entries and changes older than seven days are left out. */
export function parseStoredChanges(text: string | null | undefined, now: number): StoredChange[] {
  if (!text) return []
  let value: unknown
  try {
    value = JSON.parse(text)
  } catch {
    return []
  }
  const list = (value as { changes?: unknown } | null)?.changes
  if (!Array.isArray(list)) return []
  return list.filter((c): c is StoredChange => {
    if (c === null || typeof c !== 'object') return false
    const { id, name, args, stamp } = c as Partial<StoredChange>
    return (
      typeof id === 'string' &&
      typeof name === 'string' &&
      name in api &&
      !NOT_KEPT.has(name) &&
      Array.isArray(args) &&
      stamp !== null &&
      typeof stamp === 'object' &&
      typeof stamp.createdAt === 'number' &&
      now - stamp.createdAt <= WAITING_CHANGE_MAX_AGE_MS &&
      stamp.createdAt <= now + 60_000 &&
      (stamp.workspace === null || typeof stamp.workspace === 'string')
    )
  })
}

function defaultStorage(): Storage | null {
  try {
    return globalThis.localStorage ?? null
  } catch {
    return null
  }
}

/**
 * Keeps the window's unanswered changes in storage, brings them back after a restart, and
 * counts the changes that waited for the connection and have not settled yet.
 */
export class WaitingChanges {
  private readonly kept = new Map<AnyMutation, StoredChange>()
  /** Changes that waited (paused or restored) and have not settled. */
  private readonly waited = new Set<AnyMutation>()
  private readonly listeners = new Set<() => void>()
  private failed: FailedChange[] = []
  private unsubscribe: (() => void) | null = null
  private restored = false

  constructor(
    readonly client: QueryClient,
    private readonly options: { storage?: () => Storage | null; now?: () => number } = {},
  ) {}

  private get storage(): Storage | null {
    return (this.options.storage ?? defaultStorage)()
  }

  private now(): number {
    return (this.options.now ?? Date.now)()
  }

  /** Starts following the window's changes. */
  start(): void {
    if (this.unsubscribe) return
    this.unsubscribe = this.client.getMutationCache().subscribe((event) => this.onEvent(event))
  }

  stop(): void {
    this.unsubscribe?.()
    this.unsubscribe = null
  }

  private onEvent(event: MutationCacheNotifyEvent): void {
    const mutation = event.mutation as AnyMutation | undefined
    if (!mutation) return
    if (event.type === 'removed') {
      this.settle(mutation)
      return
    }
    if (event.type !== 'updated') return
    const action = event.action.type
    if (action === 'pending' && !this.kept.has(mutation)) {
      const form = storedFormOf(mutation)
      if (form) {
        this.kept.set(mutation, { id: form.stamp.idempotencyKey ?? newChangeId(), ...form })
        this.save()
      }
      if (mutation.state.isPaused) this.markWaited(mutation)
    } else if (action === 'pause') {
      this.markWaited(mutation)
    } else if (action === 'error') {
      // Nobody awaits a change that waited: its refusal is kept to be shown, not dropped.
      if (this.waited.has(mutation)) this.recordFailure(mutation)
      this.settle(mutation)
    } else if (action === 'success') {
      this.settle(mutation)
    }
  }

  private recordFailure(mutation: AnyMutation): void {
    const meta = mutation.options.meta as ChangeMeta | undefined
    const error = mutation.state.error as { message?: unknown } | null
    const message = typeof error?.message === 'string' && error.message ? error.message : 'The service refused this change.'
    const id = this.kept.get(mutation)?.id ?? newChangeId()
    this.failed = [...this.failed, { id, label: typeof meta?.label === 'string' ? meta.label : null, message }]
    this.changed()
  }

  /** Waited changes the service refused, oldest first. */
  failures(): readonly FailedChange[] {
    return this.failed
  }

  dismissFailure(id: string): void {
    const next = this.failed.filter((f) => f.id !== id)
    if (next.length === this.failed.length) return
    this.failed = next
    this.changed()
  }

  private markWaited(mutation: AnyMutation): void {
    if (this.waited.has(mutation)) return
    this.waited.add(mutation)
    this.changed()
  }

  private settle(mutation: AnyMutation): void {
    const wasKept = this.kept.delete(mutation)
    const wasWaiting = this.waited.delete(mutation)
    if (wasKept) this.save()
    if (wasWaiting) this.changed()
  }

  private save(): void {
    const storage = this.storage
    if (!storage) return
    try {
      if (this.kept.size === 0) storage.removeItem(WAITING_CHANGES_KEY)
      else storage.setItem(WAITING_CHANGES_KEY, JSON.stringify({ changes: [...this.kept.values()] }))
    } catch {
      // storage full or blocked: the change still goes out while this window lives
    }
  }

  /**
   * Brings back the changes of the last session as waiting changes, in the order they were
   * made, each with its own operation and cache effect. Once per window, before resuming.
   */
  restore(): number {
    if (this.restored) return 0
    this.restored = true
    this.start()
    let text: string | null = null
    try {
      text = this.storage?.getItem(WAITING_CHANGES_KEY) ?? null
    } catch {
      text = null
    }
    const changes = parseStoredChanges(text, this.now())
    const cache = this.client.getMutationCache()
    for (const name of Object.keys(api) as ApiName[]) {
      this.client.setMutationDefaults([name], apiMutationOptions(this.client, name))
    }
    for (const change of changes) {
      const meta: ChangeMeta = { effect: change.effect, stamp: change.stamp, ...(typeof change.label === 'string' ? { label: change.label } : {}) }
      const mutation = cache.build(
        this.client,
        { mutationKey: [change.name], meta },
        {
          context: undefined,
          data: undefined,
          error: null,
          failureCount: 0,
          failureReason: null,
          isPaused: true,
          status: 'pending',
          variables: change.args,
          submittedAt: change.stamp.createdAt,
        },
      ) as AnyMutation
      this.kept.set(mutation, change)
      this.waited.add(mutation)
    }
    // Expired or unreadable entries go at once.
    this.save()
    if (changes.length) this.changed()
    return changes.length
  }

  /** Changes that waited for the connection and have not been answered yet. */
  count(): number {
    return this.waited.size
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener)
    return () => this.listeners.delete(listener)
  }

  private changed(): void {
    for (const listener of this.listeners) listener()
  }
}
