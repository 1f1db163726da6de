import { MutationCache, type Mutation, type MutationOptions, type MutationState, type QueryClient } from '@tanstack/react-query'
import { changeCreates, changeScope, type EffectContext, type EffectName } from '../cacheEffects'
import { getWorkspaceHeader } from '../config'
import type { RequestContext } from '../request'

/** What a change keeps from the moment it was made, so a late send goes where it was meant. */
export interface ChangeStamp {
  /** The workspace current when the change was made (null: the personal space). */
  workspace: string | null
  /** Sent as `Idempotency-Key` with changes that create something. */
  idempotencyKey?: string
  createdAt: number
}

export interface ChangeMeta extends Record<string, unknown> {
  /** What the change's cache effect needs beyond its arguments. */
  effect?: EffectContext
  stamp?: ChangeStamp
  /** What the change does, in the member's words: named if it fails after waiting. */
  label?: string
}

export const IDEMPOTENCY_HEADER = 'Idempotency-Key'

export function newChangeId(): string {
  const crypto = globalThis.crypto
  if (crypto?.randomUUID) return crypto.randomUUID()
  const bytes = new Uint8Array(16)
  if (crypto?.getRandomValues) crypto.getRandomValues(bytes)
  else for (let i = 0; i < 16; i++) bytes[i] = Math.floor(Math.random() * 256)
  return [...bytes].map((b) => b.toString(16).padStart(2, '0')).join('')
}

// eslint-disable-next-line @typescript-eslint/no-explicit-any
type AnyMutation = Mutation<any, any, any, any>

export function operationOf(mutation: Pick<AnyMutation, 'options'>): EffectName | null {
  const name = mutation.options.mutationKey?.[0]
  return typeof name === 'string' ? (name as EffectName) : null
}

/** The record a change edits, from its operation and arguments; none for other changes. */
export function scopeOfChange(mutation: AnyMutation): string | undefined {
  if (mutation.options.scope?.id) return mutation.options.scope.id
  const name = operationOf(mutation)
  const args = mutation.state.variables
  if (!name || !Array.isArray(args)) return undefined
  return changeScope(name, args)
}

export function requestContextOf(meta: unknown): RequestContext | null {
  const stamp = (meta as ChangeMeta | undefined)?.stamp
  if (!stamp) return null
  return {
    workspace: stamp.workspace,
    headers: stamp.idempotencyKey ? { [IDEMPOTENCY_HEADER]: stamp.idempotencyKey } : undefined,
  }
}

/**
 * The window's changes. Each new change is stamped with the workspace it was made in and,
 * when it creates something, an idempotency key. Changes to one record (a track, a vaelo,
 * the profile) run one after another in the order they were made; changes to different
 * records run in parallel. A change restored from storage keeps the stamp it was saved with.
 */
export class ChangeQueue extends MutationCache {
  override build<TData, TError, TVariables, TContext>(
    client: QueryClient,
    options: MutationOptions<TData, TError, TVariables, TContext>,
    state?: MutationState<TData, TError, TVariables, TContext>,
  ): Mutation<TData, TError, TVariables, TContext> {
    if (!state && !(options.meta as ChangeMeta | undefined)?.stamp) {
      const name = typeof options.mutationKey?.[0] === 'string' ? (options.mutationKey[0] as EffectName) : null
      const stamp: ChangeStamp = { workspace: getWorkspaceHeader(), createdAt: Date.now() }
      if (name && changeCreates(name)) stamp.idempotencyKey = newChangeId()
      options = { ...options, meta: { ...options.meta, stamp } }
    }
    return super.build(client, options, state)
  }

  override canRun(mutation: AnyMutation): boolean {
    const scope = scopeOfChange(mutation)
    if (scope === undefined) return true
    const first = this.getAll().find((m) => m.state.status === 'pending' && scopeOfChange(m) === scope)
    return !first || first === mutation
  }

  override runNext(mutation: AnyMutation): Promise<unknown> {
    const scope = scopeOfChange(mutation)
    if (scope === undefined) return Promise.resolve()
    const next = this.getAll().find((m) => m !== mutation && m.state.isPaused && scopeOfChange(m) === scope)
    return next?.continue() ?? Promise.resolve()
  }
}
