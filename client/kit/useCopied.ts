import { useCallback, useEffect, useRef, useState } from 'react'

/**
 * Copies a text to the clipboard and reports `copied` for `ms` afterwards, so a
 * button can read "Copied" for a moment. A refused clipboard leaves `copied` false
 * and resolves to false.
 */
export function useCopied(ms = 1500): [copied: boolean, copy: (text: string) => Promise<boolean>] {
  const [copied, setCopied] = useState(false)
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null)
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current)
    },
    [],
  )
  const copy = useCallback(
    async (text: string) => {
      try {
        await navigator.clipboard.writeText(text)
      } catch {
        return false
      }
      if (timer.current) clearTimeout(timer.current)
      setCopied(true)
      timer.current = setTimeout(() => setCopied(false), ms)
      return true
    },
    [ms],
  )
  return [copied, copy]
}
