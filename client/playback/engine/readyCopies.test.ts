import { afterEach, describe, expect, it, vi } from 'vitest'
import { configureMedia, type Track } from '../../service'
import { playerStore } from '../playerStore'
import { pointTrack, REST_MS } from './readyCopies'

const track = (id: string, extra: Partial<Track> = {}) =>
  ({ id, audioUrl: `http://svc/${id}.wav`, alternates: null, ...extra }) as Track

afterEach(() => {
  vi.useRealTimers()
  configureMedia({ prepareAudioSrc: undefined })
  playerStore.getState().reset()
})

describe('rows under the pointer', () => {
  it('makes ready the copy of a row the pointer rests on, not of rows it sweeps across or of the playing track', () => {
    vi.useFakeTimers()
    const asked: string[] = []
    configureMedia({ prepareAudioSrc: async (id, url) => void asked.push(`${id} ${url}`) })
    for (const id of ['a', 'b', 'c']) {
      pointTrack(track(id))
      vi.advanceTimersByTime(REST_MS / 3)
    }
    pointTrack(null)
    vi.advanceTimersByTime(REST_MS * 2)
    expect(asked).toEqual([])

    pointTrack(track('d'))
    vi.advanceTimersByTime(REST_MS)
    pointTrack(track('silent', { audioUrl: null }))
    vi.advanceTimersByTime(REST_MS)
    playerStore.getState().playQueue([track('e')])
    pointTrack(track('e'))
    vi.advanceTimersByTime(REST_MS)
    expect(asked).toEqual(['d http://svc/d.wav'])
  })
})
