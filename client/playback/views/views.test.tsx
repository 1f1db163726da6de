// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react'
import { afterEach, describe, expect, it, vi } from 'vitest'
import type { Track } from '../../service'
import { playerStore } from '../playerStore'
import { Waveform } from '../waveform/Waveform'
import { TrackWaveform } from '../waveform/TrackWaveform'
import { PlayerOverlays } from './PlayerOverlays'
import { VolumeSlider } from './VolumeSlider'

function track(id: string, extra: Partial<Track> = {}): Track {
  return {
    id,
    title: `Song ${id}`,
    artistName: 'Artist',
    artwork: [],
    audioUrl: `/a/${id}.wav`,
    durationSeconds: 200,
    fileFormat: 'wav',
    fileSizeBytes: 1,
    status: 'demo',
    isExplicit: false,
    addedAt: '2026-01-01T00:00:00Z',
    tagIds: [],
    analysis: { bpm: 128, key: 'A', scale: 'minor', camelot: '8A', energy: null, status: 'done' },
    ...extra,
  }
}

const player = () => playerStore.getState()

afterEach(() => {
  cleanup()
  act(() => player().reset())
})

/** Pretends the control spans 0..200 px. */
function sized(el: Element) {
  el.getBoundingClientRect = () => ({ left: 0, width: 200, top: 0, height: 20, right: 200, bottom: 20, x: 0, y: 0, toJSON: () => ({}) })
  return el
}

// Rendering in jsdom is slow on a busy machine.
const slow = { timeout: 20_000 }

describe('Waveform', slow, () => {
  it('colours round(progress × bars) bars and seeks by click and arrow keys as a slider', () => {
    const onSeek = vi.fn()
    const { container } = render(<Waveform seed="t" progress={0.5} bars={80} onSeek={onSeek} duration={100} />)
    expect(container.querySelectorAll('.bg-accent')).toHaveLength(40)
    const slider = sized(screen.getByRole('slider', { name: 'Seek' }))
    expect(slider.getAttribute('aria-valuenow')).toBe('50')
    fireEvent.click(slider, { clientX: 0 })
    fireEvent.click(slider, { clientX: 200 })
    fireEvent.keyDown(slider, { key: 'ArrowRight' })
    fireEvent.keyDown(slider, { key: 'ArrowLeft' })
    expect(onSeek.mock.calls.map((c) => c[0])).toEqual([0, 1, 0.55, 0.45])
  })

  it('is plain graphics without a seek callback', () => {
    render(<Waveform seed="t" progress={1} bars={48} />)
    expect(screen.queryByRole('slider')).toBe(null)
  })

  it('starts another track from its row, then lands at the clicked point', () => {
    const list = [track('a'), track('b', { durationSeconds: 300 })]
    act(() => player().playQueue(list, 0))
    render(<TrackWaveform track={list[1]!} list={list} index={1} bars={56} />)
    act(() => {
      fireEvent.click(sized(screen.getByRole('slider')), { clientX: 100 })
    })
    expect(player().current()?.id).toBe('b')
    expect(player().position).toBe(150)
    expect(player().pendingSeek).toBe(150)
  })
})

describe('player keys and views', slow, () => {
  it('toggles with the space bar only with something loaded and outside text fields', () => {
    render(
      <>
        <input aria-label="Search" />
        <PlayerOverlays />
      </>,
    )
    fireEvent.keyDown(window, { key: ' ', code: 'Space' })
    expect(player().isPlaying).toBe(false)
    act(() => player().addToQueue(track('a')))
    fireEvent.keyDown(window, { key: ' ', code: 'Space' })
    expect(player().isPlaying).toBe(true)
    fireEvent.keyDown(window, { key: ' ', code: 'Space', ctrlKey: true })
    fireEvent.keyDown(screen.getByLabelText('Search'), { key: ' ', code: 'Space' })
    expect(player().isPlaying).toBe(true)
  })

  it('shows the bar with the current track, opens Now Playing and closes it with Escape', () => {
    render(<PlayerOverlays />)
    expect(screen.queryByTestId('player-bar')).toBe(null)
    act(() => player().playQueue([track('a', { isExplicit: true }), track('b')], 0))
    expect(screen.getByTestId('player-title').textContent).toBe('Song a')
    expect(screen.getByLabelText('Pause').tagName).toBe('BUTTON')
    expect(screen.queryByLabelText('Dolby Atmos')).toBe(null)
    fireEvent.click(screen.getByLabelText('Expand'))
    const view = screen.getByLabelText('Now Playing')
    expect(view.getAttribute('role')).toBe('dialog')
    expect(view.textContent).toContain('128 BPM · A minor · 8A · 3:20 · wav')
    expect(view.textContent).toContain('-3:20')
    fireEvent.keyDown(window, { key: 'Escape' })
    expect(screen.queryByLabelText('Now Playing')).toBe(null)
  })

  it('shows the Dolby Atmos button only for tracks with a master, explaining itself without a host', () => {
    render(<PlayerOverlays />)
    const master = { id: 'x', kind: 'atmos', fileFormat: 'mp4', audioUrl: '/x.mp4', fileSizeBytes: 1, createdAt: '' }
    act(() => player().playQueue([track('a', { alternates: [master] })]))
    const button = screen.getByLabelText('Dolby Atmos')
    expect(button.getAttribute('title')).toBe('Dolby Atmos plays in the desktop app on Atmos-capable output')
    fireEvent.click(button)
    expect(player().spatial).toBe(false)
  })
})

describe('QueuePanel', slow, () => {
  const upcomingTitles = () =>
    [...screen.getByTestId('queue-upcoming').querySelectorAll('li')].map((li) => li.querySelector('.text-ink')?.textContent)

  // Rows are kept by place: a new queue or a reshuffle must show the new entries in them,
  // and a row moved from the keyboard must take the focus along to its new place.
  it('shows the entries after the current one in drawn rows that follow new queues, moves and removals', () => {
    render(<PlayerOverlays />)
    act(() => {
      player().playQueue(['a', 'b', 'c', 'd'].map((id) => track(id)), 1)
      player().setQueueOpen(true)
    })
    expect(upcomingTitles()).toEqual(['Song c', 'Song d'])

    const handles = () => screen.getAllByLabelText('Drag to reorder')
    handles()[0]!.focus()
    fireEvent.keyDown(handles()[0]!, { key: 'ArrowDown' })
    expect(upcomingTitles()).toEqual(['Song d', 'Song c'])
    expect(document.activeElement).toBe(handles()[1])
    expect(player().queue.map((i) => i.id)).toEqual(['a', 'b', 'd', 'c'])

    fireEvent.click(screen.getAllByLabelText('Remove from queue')[0]!)
    expect(upcomingTitles()).toEqual(['Song c'])

    act(() => player().playQueue(['e', 'f', 'g'].map((id) => track(id)), 0))
    expect(upcomingTitles()).toEqual(['Song f', 'Song g'])
    fireEvent.click(screen.getByText('Song g'))
    expect(player().current()?.id).toBe('g')
    expect(screen.getByText(/Nothing queued/)).toBeTruthy()
  })
})

describe('VolumeSlider', slow, () => {
  it('steps by 0.02 with the arrow keys, shows 0 while muted, and unmutes on change', () => {
    render(<VolumeSlider />)
    const slider = screen.getByRole('slider', { name: 'Volume' })
    act(() => player().toggleMute())
    expect(slider.getAttribute('aria-valuenow')).toBe('0')
    fireEvent.keyDown(slider, { key: 'ArrowRight' })
    expect(player().muted).toBe(false)
    expect(player().volume).toBeCloseTo(0.02)
    act(() => player().setVolume(1))
    fireEvent.keyDown(slider, { key: 'ArrowRight' })
    expect(player().volume).toBe(1)
    expect(slider.getAttribute('aria-valuenow')).toBe('100')
  })
})
