import { useCallback, useEffect, useRef, useState } from 'react'

// One recording at a time from the default microphone. The microphone is released when the
// recording stops, is cancelled, or the screen goes away; a recording cut short by leaving
// is dropped.

export interface Recording<T> {
  blob: Blob
  /** What the caller fixed when the recording started (the note's anchor). */
  tag: T
}

export function useVoiceRecorder<T>(onFinished: (recording: Recording<T>) => void) {
  const [startedAt, setStartedAt] = useState<number | null>(null)
  const [now, setNow] = useState(() => Date.now())
  const active = useRef<{ recorder: MediaRecorder; stream: MediaStream; keep: boolean } | null>(null)
  const asking = useRef(false)
  const mounted = useRef(true)
  const finished = useRef(onFinished)
  finished.current = onFinished

  const release = (stream: MediaStream) => {
    for (const track of stream.getTracks()) track.stop()
  }

  const start = useCallback(async (tag: T) => {
    if (active.current || asking.current) return
    asking.current = true
    let stream: MediaStream
    try {
      stream = await navigator.mediaDevices.getUserMedia({ audio: true })
    } catch {
      return // no microphone or no permission: nothing happens
    } finally {
      asking.current = false
    }
    if (!mounted.current) {
      release(stream)
      return
    }
    let recorder: MediaRecorder
    try {
      recorder = new MediaRecorder(stream)
    } catch {
      release(stream)
      return
    }
    const pieces: Blob[] = []
    const entry = { recorder, stream, keep: true }
    recorder.ondataavailable = (e) => {
      if (e.data && e.data.size > 0) pieces.push(e.data)
    }
    recorder.onstop = () => {
      release(stream)
      if (active.current === entry) active.current = null
      if (mounted.current) setStartedAt(null)
      if (!entry.keep) return
      const blob = new Blob(pieces, { type: recorder.mimeType || pieces[0]?.type || 'audio/webm' })
      if (blob.size > 0) finished.current({ blob, tag })
    }
    active.current = entry
    recorder.start()
    const at = Date.now()
    setStartedAt(at)
    setNow(at)
  }, [])

  const finish = useCallback((keep: boolean) => {
    const entry = active.current
    if (!entry) return
    entry.keep = keep
    if (entry.recorder.state !== 'inactive') entry.recorder.stop()
    else {
      active.current = null
      setStartedAt(null)
    }
    release(entry.stream)
  }, [])

  const stop = useCallback(() => finish(true), [finish])
  const cancel = useCallback(() => finish(false), [finish])

  useEffect(() => {
    if (startedAt === null) return
    const timer = setInterval(() => setNow(Date.now()), 250)
    return () => clearInterval(timer)
  }, [startedAt])

  useEffect(() => {
    mounted.current = true
    return () => {
      mounted.current = false
      const entry = active.current
      if (entry) {
        entry.keep = false
        if (entry.recorder.state !== 'inactive') entry.recorder.stop()
        release(entry.stream)
        active.current = null
      }
    }
  }, [])

  return { recording: startedAt !== null, elapsedMs: startedAt === null ? 0 : Math.max(0, now - startedAt), start, stop, cancel }
}
