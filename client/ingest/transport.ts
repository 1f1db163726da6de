// The one way uploads reach the network. `fetch` cannot report how much of a request body
// has been sent, so uploads go through XMLHttpRequest; tests swap in a fake.

import type { UploadProgress } from '../service'

export type { UploadProgress }

export interface TransportRequest {
  method: string
  url: string
  headers?: Record<string, string>
  body?: XMLHttpRequestBodyInit | null
  /** Send the browser's cookies along (only to the page's own origin, or paths that rely on them). */
  withCredentials?: boolean
  onProgress?: (progress: UploadProgress) => void
}

export interface TransportAnswer {
  status: number
  text: string
}

/** The request never got an answer (no connection, refused, aborted, blocked by CORS). */
export class NetworkFailure extends Error {
  constructor() {
    super('network failure')
    this.name = 'NetworkFailure'
  }
}

export type Transport = (request: TransportRequest) => Promise<TransportAnswer>

export const xhrTransport: Transport = (request) =>
  new Promise((resolve, reject) => {
    const xhr = new XMLHttpRequest()
    xhr.open(request.method, request.url)
    xhr.withCredentials = Boolean(request.withCredentials)
    for (const [name, value] of Object.entries(request.headers ?? {})) xhr.setRequestHeader(name, value)
    const onProgress = request.onProgress
    if (onProgress) {
      xhr.upload.onprogress = (e) => {
        // Only a known total gives a meaningful fraction.
        if (e.lengthComputable && e.total > 0) onProgress({ loaded: e.loaded, total: e.total, pct: e.loaded / e.total })
      }
    }
    xhr.onload = () => resolve({ status: xhr.status, text: typeof xhr.responseText === 'string' ? xhr.responseText : '' })
    xhr.onerror = () => reject(new NetworkFailure())
    xhr.onabort = () => reject(new NetworkFailure())
    xhr.ontimeout = () => reject(new NetworkFailure())
    xhr.send(request.body ?? null)
  })

let current: Transport = xhrTransport

export function transport(): Transport {
  return current
}

/** For tests: route uploads through `next`; returns the function that restores the real one. */
export function setTransport(next: Transport): () => void {
  const previous = current
  current = next
  return () => {
    current = previous
  }
}

export function isOk(status: number): boolean {
  return status >= 200 && status <= 299
}

/** The answer as JSON, or `undefined` when it is not JSON. */
export function parseJson(text: string): unknown {
  try {
    return JSON.parse(text)
  } catch {
    return undefined
  }
}

/** The `error` text of a JSON answer, when it carries one. */
export function errorText(text: string): string | null {
  const answer = parseJson(text)
  if (answer !== null && typeof answer === 'object' && !Array.isArray(answer)) {
    const error = (answer as { error?: unknown }).error
    if (typeof error === 'string' && error.trim()) return error
  }
  return null
}

/** A named field of a JSON object answer, or `undefined`. */
export function answerField(text: string, name: string): unknown {
  const answer = parseJson(text)
  if (answer === null || typeof answer !== 'object' || Array.isArray(answer)) return undefined
  return (answer as Record<string, unknown>)[name]
}

/** An upload failure whose message is the plain text a row or toast shows. */
export class UploadError extends Error {
  constructor(message: string) {
    super(message)
    this.name = 'UploadError'
  }
}
