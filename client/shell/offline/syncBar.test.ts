import { describe, expect, it } from 'vitest'
import { syncBarState } from './syncBar'

describe('sync status bar', () => {
  it.each([
    [true, 0, null],
    [true, 1, 'Syncing 1 change…'],
    [true, 2, 'Syncing 2 changes…'],
    [false, 0, 'Offline - changes are saved and will sync when you reconnect'],
    [false, 2, 'Offline - changes are saved and will sync when you reconnect · 2 queued'],
  ])('online %s with %i waiting reads %j', (online, waiting, text) => {
    expect(syncBarState(online, waiting)?.text ?? null).toBe(text)
    if (text) expect(syncBarState(online, waiting)?.syncing).toBe(online)
  })
})
