import { getClientConfig, getWorkspaceHeader } from './config'

/** A non-OK answer of the service: its `error` text (or a fallback) and the HTTP status. */
export class ApiError extends Error {
  readonly status: number

  constructor(message: string, status: number) {
    super(message)
    this.name = 'ApiError'
    this.status = status
  }
}

export interface ApiRequestOptions {
  method?: string
  /** JSON text. */
  body?: string
  headers?: Record<string, string>
}

export const WORKSPACE_HEADER = 'x-vaelo-workspace'

async function currentToken(): Promise<string | null> {
  const getToken = getClientConfig().getToken
  if (!getToken) return null
  try {
    return (await getToken()) || null
  } catch {
    return null
  }
}

/**
 * What a change carries from the moment it was made: the workspace it was made in (a
 * change that waited offline is sent there even after a switch) and extra headers such as
 * its idempotency key.
 */
export interface RequestContext {
  workspace?: string | null
  headers?: Record<string, string>
}

let currentContext: RequestContext | null = null

/**
 * Runs `start` so that every request it begins before its first pause uses `context`.
 * Operations start their request synchronously, so wrapping the call is enough.
 */
export function withRequestContext<T>(context: RequestContext | null, start: () => T): T {
  const previous = currentContext
  currentContext = context
  try {
    return start()
  } finally {
    currentContext = previous
  }
}

/** Told about every request: whether the service answered at all. */
export interface ReachabilityObserver {
  answered(): void
  unreachable(): void
}

let reachability: ReachabilityObserver | null = null
const unreachableErrors = new WeakSet<object>()

export function observeReachability(observer: ReachabilityObserver | null): void {
  reachability = observer
}

/** Whether a failure means the request never got an answer (no connection, service down). */
export function isUnreachableError(error: unknown): boolean {
  return typeof error === 'object' && error !== null && unreachableErrors.has(error)
}

/** `fetch` that reports whether the service answered; a failed connection is marked. */
async function reach(url: string, init: RequestInit): Promise<Response> {
  let response: Response
  try {
    response = await fetch(url, init)
  } catch (error) {
    if (typeof error === 'object' && error !== null) unreachableErrors.add(error)
    reachability?.unreachable()
    throw error
  }
  reachability?.answered()
  return response
}

/** `Authorization` when a key is available, then the workspace header when one is selected. */
export async function authHeaders(context: RequestContext | null = currentContext): Promise<Record<string, string>> {
  // Read before the first pause: the workspace of the moment the request began.
  const workspace = context && 'workspace' in context ? context.workspace : getWorkspaceHeader()
  const headers: Record<string, string> = {}
  const token = await currentToken()
  if (token) headers.Authorization = `Bearer ${token}`
  if (workspace) headers[WORKSPACE_HEADER] = workspace
  return { ...headers, ...context?.headers }
}

/**
 * Headers for requests made outside `apiRequest` (uploads, voice notes): the JSON content
 * type only for JSON bodies, then the key, then the workspace unless left out.
 */
export async function requestHeaders(
  options: { json?: boolean; workspace?: boolean } = {},
): Promise<Record<string, string>> {
  const headers: Record<string, string> = {}
  if (options.json) headers['Content-Type'] = 'application/json'
  const token = await currentToken()
  if (token) headers.Authorization = `Bearer ${token}`
  const workspace = getWorkspaceHeader()
  if (workspace && options.workspace !== false) headers[WORKSPACE_HEADER] = workspace
  return headers
}

export function serviceUrl(path: string): string {
  return getClientConfig().baseUrl + path
}

/** Cookies only travel when the page talks to its own origin. */
export function credentialsMode(): RequestCredentials {
  return getClientConfig().baseUrl ? 'omit' : 'include'
}

/** Completes every text that begins with "/api/" with the base URL, in place, at any depth. */
export function absolutizeApiUrls<T>(value: T, baseUrl: string = getClientConfig().baseUrl): T {
  if (!baseUrl) return value
  return absolutize(value, baseUrl) as T
}

function absolutize(value: unknown, baseUrl: string): unknown {
  if (typeof value === 'string') return value.startsWith('/api/') ? baseUrl + value : value
  if (Array.isArray(value)) {
    for (let i = 0; i < value.length; i++) value[i] = absolutize(value[i], baseUrl)
    return value
  }
  if (value !== null && typeof value === 'object') {
    const record = value as Record<string, unknown>
    for (const key of Object.keys(record)) record[key] = absolutize(record[key], baseUrl)
  }
  return value
}

async function readJson(response: Response): Promise<unknown> {
  try {
    return await response.json()
  } catch {
    return null
  }
}

export function errorMessage(answer: unknown, status: number): string {
  if (answer !== null && typeof answer === 'object' && !Array.isArray(answer)) {
    const error = (answer as { error?: unknown }).error
    if (typeof error === 'string') return error
  }
  return `Request failed (${status})`
}

/** Reads a finished answer: JSON whatever the status; a non-OK status throws `ApiError`. */
export async function readAnswer(response: Response): Promise<unknown> {
  const answer = await readJson(response)
  if (!response.ok) throw new ApiError(errorMessage(answer, response.status), response.status)
  return absolutizeApiUrls(answer)
}

export async function apiRequest<T = unknown>(path: string, options: ApiRequestOptions = {}): Promise<T> {
  const headers = { 'Content-Type': 'application/json', ...(await authHeaders()), ...options.headers }
  const response = await reach(serviceUrl(path), {
    method: options.method ?? 'GET',
    headers,
    body: options.body,
    credentials: credentialsMode(),
  })
  return (await readAnswer(response)) as T
}

/** A multipart POST: the form sets its own content type, so only the key and workspace go along. */
export async function apiFormRequest<T = unknown>(path: string, form: FormData, method = 'POST'): Promise<T> {
  const response = await reach(serviceUrl(path), {
    method,
    headers: await authHeaders(),
    body: form,
    credentials: credentialsMode(),
  })
  return (await readAnswer(response)) as T
}
