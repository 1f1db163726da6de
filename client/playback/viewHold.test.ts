import { describe, expect, it } from 'vitest'
import { createStore } from '../kit/store'
import { createViewHold, gateStore } from './viewHold'

describe('holding the views while a start sounds', () => {
  it('lets the lead hear at once, gives each view the latest state once at the release, and ends on its own', () => {
    const timeouts: Array<() => void> = []
    const hold = createViewHold({ setTimeout: ((fn: () => void) => timeouts.push(fn)) as never, clearTimeout: () => {} })
    const player = createStore({ index: -1 })
    const status = createStore({ duration: 0 })
    const p = gateStore(player, hold)
    const st = gateStore(status, hold)
    const heard: string[] = []
    p.lead.subscribe((s) => heard.push(`lead ${s.index}`))
    p.view.subscribe((s, before) => heard.push(`view ${before.index}→${s.index}`))
    st.view.subscribe((s) => heard.push(`duration ${s.duration}`))
    const gone = st.view.subscribe(() => heard.push('unsubscribed view'))
    gone()

    player.setState({ index: 0 })
    hold.hold()
    player.setState({ index: 1 })
    player.setState({ index: 2 })
    status.setState({ duration: 9 })
    expect(heard).toEqual(['lead 0', 'view -1→0', 'lead 1', 'lead 2'])
    hold.release()
    hold.release()
    expect(heard.slice(4)).toEqual(['view 0→2', 'duration 9'])

    hold.hold()
    player.setState({ index: 3 })
    timeouts.at(-1)!()
    expect(heard.slice(6)).toEqual(['lead 3', 'view 2→3'])
  })
})
