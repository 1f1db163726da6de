import { useEffect, useRef, useState } from 'react'
import { requestHeaders, serviceUrl } from '../../service'
import { openExternal } from '../../kit/openExternal'

// The Google Calendar connection. Asked once each time the calendar is shown, straight at
// the service with the key alone: no workspace, no cookies. The connect page opens in the
// system browser and carries no key.

interface GoogleStatus {
  connected: boolean
  email: string | null
}

async function googleRequest(method: 'GET' | 'POST', path: string): Promise<Response> {
  return fetch(serviceUrl(path), { method, headers: await requestHeaders({ workspace: false }), credentials: 'omit' })
}

async function readStatus(): Promise<GoogleStatus> {
  try {
    const res = await googleRequest('GET', '/api/google/status')
    if (!res.ok) return { connected: false, email: null }
    const answer = (await res.json()) as { connected?: unknown; email?: unknown } | null
    return {
      connected: answer?.connected === true,
      email: typeof answer?.email === 'string' && answer.email ? answer.email : null,
    }
  } catch {
    return { connected: false, email: null }
  }
}

export function GoogleSyncButton() {
  const [status, setStatus] = useState<GoogleStatus | null>(null)
  const asked = useRef(false)
  const mounted = useRef(false)
  useEffect(() => {
    mounted.current = true
    // Once per showing, also when a development double mount runs this twice.
    if (!asked.current) {
      asked.current = true
      void readStatus().then((s) => {
        if (mounted.current) setStatus(s)
      })
    }
    return () => {
      mounted.current = false
    }
  }, [])
  if (!status) return null
  if (status.connected) {
    return (
      <button
        type="button"
        title={status.email ? `Synced with ${status.email} — click to disconnect` : 'Google connected'}
        onClick={() => {
          void googleRequest('POST', '/api/google/disconnect').catch(() => {})
          setStatus({ connected: false, email: null })
        }}
        className="inline-flex h-8 items-center gap-1.5 rounded-lg border border-line px-2.5 text-[12.5px] text-ink-2 hover:bg-hover"
      >
        <span className="mr-0.5 h-2 w-2 rounded-full bg-[#22c55e]" aria-hidden="true" /> Google synced
      </button>
    )
  }
  const connect = serviceUrl('/api/google/connect')
  return (
    <a
      href={connect}
      target="_blank"
      rel="noopener noreferrer"
      onClick={(e) => {
        e.preventDefault()
        void openExternal(connect)
      }}
      className="inline-flex h-8 items-center gap-1.5 rounded-lg border border-line px-2.5 text-[12.5px] text-ink-2 hover:bg-hover"
    >
      <span className="mr-0.5 h-2 w-2 rounded-full bg-[#4285F4]" aria-hidden="true" /> Connect Google
    </a>
  )
}
