import { useMutation, useQueryClient, type MutationOptions, type QueryClient } from '@tanstack/react-query'
import { api, type ApiArgs, type ApiName, type ApiResult } from './api'
import { applyCacheEffectTo, type EffectContext } from './cacheEffects'
import { requestContextOf, type ChangeMeta } from './offline/changeQueue'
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
  return useMutation(apiMutationOptions(client, name, options.context), client)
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
