import { useMutation, useMutationState, useQueryClient, type MutationOptions, type QueryClient } from '@tanstack/react-query'
import { useCallback, useEffect, useRef, useState } from 'react'
import { api, type ApiArgs, type ApiName, type ApiResult } from './api'
import { applyCacheEffectTo, type EffectContext } from './cacheEffects'
import { requestContextOf, scopeOfChange, type ChangeMeta } from './offline/changeQueue'
import { getQueryClient } from './queryClient'
import { withRequestContext } from './request'

/**
 * The options of every change: the operation, then its row of the cache-effect table once the
 * service has answered. The effect lives on the mutation itself, so it also runs when the
 * screen that started it is gone, and when a change that waited offline is resumed.
 */
export function apiMutationOptions<K extends ApiName>(
  client: QueryClient,
  name: K,
  context: EffectContext = {},
): MutationOptions<ApiResult<K>, Error, ApiArgs<K>> {
  const operation = api[name] as (...args: ApiArgs<K>) => Promise<ApiResult<K>>
  return {
    mutationKey: [name],
    // Kept with the change, so a change resumed after a restart still has it.
    meta: { effect: context } satisfies ChangeMeta,
    // Sent to the workspace the change was made in, with its idempotency key.
    mutationFn: (args: ApiArgs<K>, fn) => withRequestContext(requestContextOf(fn?.meta), () => operation(...args)),
    onSuccess: (result, args, _onMutate, fn) =>
      applyCacheEffectTo(client, name, args, result, (fn?.meta as ChangeMeta | undefined)?.effect ?? context),
  }
}

/**
 * A change through the operation table: `mutate([id, patch])`. Never retried; offline it
 * waits for the connection.
 */
export function useApiMutation<K extends ApiName>(name: K, options: { context?: EffectContext } = {}) {
  const client = useQueryClient()
  const mutation = useMutation(apiMutationOptions(client, name, options.context), client)
  const onQueued = useRef<(() => void) | null>(null)
  const paused = mutation.isPaused
  useEffect(() => {
    if (!paused || !onQueued.current) return
    const queued = onQueued.current
    onQueued.current = null
    queued()
  }, [paused])
  const base = mutation.mutate
  const mutate = useCallback(
    (args: ApiArgs<K>, callbacks: MutateCallbacks<ApiResult<K>> = {}) => {
      const { onQueued: queued, ...rest } = callbacks
      onQueued.current = queued ?? null
      base(args, rest)
    },
    [base],
  )
  // A change waiting for the connection is not being saved: nothing shows "Saving…" for it
  // or stays disabled; `queued` says it waits.
  return { ...mutation, mutate, isPending: mutation.isPending && !paused, queued: mutation.isPending && paused }
}

/** `mutate`'s callbacks, with `onQueued`: the change waits for the connection (once). */
export interface MutateCallbacks<T> {
  onSuccess?: (result: T) => void
  onError?: (error: Error) => void
  onSettled?: () => void
  onQueued?: () => void
}

/** The same change outside a component (stores, background work). */
export function runApiMutation<K extends ApiName>(
  name: K,
  args: ApiArgs<K>,
  context?: EffectContext,
  client: QueryClient = getQueryClient(),
): Promise<ApiResult<K>> {
  const mutation = client.getMutationCache().build(client, apiMutationOptions(client, name, context))
  return mutation.execute(args)
}

/** How a change ended for the screen that sent it: answered, or waiting for the connection. */
export type ChangeOutcome<T> = { queued: false; result: T } | { queued: true }

/**
 * Sends a change and settles as soon as the screen can move on: with the service's answer,
 * or the moment the change waits for the connection (offline, or the service stopped
 * answering). A waiting change goes on by itself and applies its effect once answered; a
 * screen awaiting it would otherwise hang until the connection returns. Rejects only when
 * the service refused the change before it had to wait.
 */
export function sendChange<K extends ApiName>(
  name: K,
  args: ApiArgs<K>,
  options: { context?: EffectContext; label?: string } = {},
  client: QueryClient = getQueryClient(),
): Promise<ChangeOutcome<ApiResult<K>>> {
  const base = apiMutationOptions(client, name, options.context)
  const meta = options.label ? { ...base.meta, label: options.label } : base.meta
  const cache = client.getMutationCache()
  const mutation = cache.build(client, { ...base, meta })
  return new Promise((resolve, reject) => {
    let settled = false
    const stop = cache.subscribe((event) => {
      if (event.mutation === mutation && mutation.state.isPaused) queued()
    })
    const queued = () => {
      if (settled) return
      settled = true
      stop()
      resolve({ queued: true })
    }
    mutation.execute(args).then(
      (result) => {
        stop()
        if (settled) return
        settled = true
        resolve({ queued: false, result })
      },
      (error: unknown) => {
        stop()
        if (settled) return
        settled = true
        reject(error)
      },
    )
    if (mutation.state.isPaused) queued()
  })
}

/**
 * A screen's change: `send(args)` settles like `sendChange`, and `sending` is true only
 * while the screen waits for that. Nothing here blocks closing the screen: a change keeps
 * going when its screen is gone.
 */
export function useChange<K extends ApiName>(name: K, options: { context?: EffectContext } = {}) {
  const client = useQueryClient()
  const [sending, setSending] = useState(0)
  const live = useRef(true)
  useEffect(() => {
    live.current = true
    return () => {
      live.current = false
    }
  }, [])
  const context = options.context
  const send = useCallback(
    async (args: ApiArgs<K>, extra: { label?: string } = {}): Promise<ChangeOutcome<ApiResult<K>>> => {
      setSending((n) => n + 1)
      try {
        return await sendChange(name, args, { context, label: extra.label }, client)
      } finally {
        if (live.current) setSending((n) => n - 1)
      }
    },
    [client, name, context],
  )
  return { send, sending: sending > 0 }
}

/**
 * Whether changes to a record (`track:<id>`, `vaelo:<id>`, `me` …, see `changeScope`) or of
 * an operation wait for the connection, so the field or row can say so until they are sent.
 */
export function useWaitingChanges(filter: { scope?: string; name?: ApiName; match?: (args: unknown[]) => boolean }): unknown[][] {
  return useMutationState({
    filters: {
      status: 'pending',
      predicate: (m) =>
        m.state.isPaused &&
        (filter.name === undefined || m.options.mutationKey?.[0] === filter.name) &&
        (filter.scope === undefined || scopeOfChange(m) === filter.scope) &&
        (filter.match === undefined || (Array.isArray(m.state.variables) && filter.match(m.state.variables))),
    },
    select: (m) => (Array.isArray(m.state.variables) ? (m.state.variables as unknown[]) : []),
  })
}
