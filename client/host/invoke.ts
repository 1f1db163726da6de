// The interface's one door into the native host. Outside the host (a plain browser, the
// end-to-end tests) there is no `window.vaeloHost` and every call rejects.

export interface VaeloHostBridge {
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>
}

declare global {
  interface Window {
    vaeloHost?: VaeloHostBridge
  }
}

function bridge(): VaeloHostBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.vaeloHost
}

export function isInsideHost(): boolean {
  return bridge() !== undefined
}

// Resolves with the command's JSON answer; rejects with the host's error text (a string).
export function hostInvoke<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  const host = bridge()
  if (!host) return Promise.reject(`command \`${name}\` is not available outside the desktop program`)
  return host.invoke(name, args).then(
    (answer) => answer as T,
    (error: unknown) => {
      throw typeof error === 'string' ? error : error instanceof Error ? error.message : String(error)
    },
  )
}
