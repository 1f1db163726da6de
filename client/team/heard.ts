// Which inbox submissions the member has played in this window. Kept in local storage so the
// marks survive a restart; the newest 2,000 are enough for any inbox anyone keeps.
import { jsonSetting } from '../kit/localSetting'
import { createStore } from '../kit/store'
import { useStore } from '../kit/useStore'

const KEEP = 2000

const isIdList = (value: unknown): value is string[] => Array.isArray(value) && value.every((v) => typeof v === 'string')

const setting = jsonSetting('vaelo-heard-submissions', [] as string[], isIdList)

const store = createStore<{ heard: ReadonlySet<string> }>({ heard: new Set(setting.read()) })

export function markHeard(id: string): void {
  const { heard } = store.getState()
  if (heard.has(id)) return
  const next = [...heard, id].slice(-KEEP)
  setting.write(next)
  store.setState({ heard: new Set(next) })
}

export function useHeard(): ReadonlySet<string> {
  return useStore(store, (s) => s.heard)
}
