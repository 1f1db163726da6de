import { afterEach, describe, expect, it } from 'vitest'
import { cardPlacement, endTour, startTour, stepTour, TOUR_STEPS, tourStore, usableTarget } from './tour'

const desk = { width: 1320, height: 860 }

describe('the tour card', () => {
  it.each([
    ['right of a sidebar item', { left: 12, top: 120, width: 232, height: 32 }, desk, { left: 258, top: 120, width: 312 }],
    ['below when the right has no room', { left: 1000, top: 100, width: 300, height: 40 }, desk, { left: 996, top: 152, width: 312 }],
    ['above when neither fits', { left: 1000, top: 700, width: 300, height: 40 }, desk, { left: 996, top: 500, width: 312 }],
    ['above, held under the top margin', { left: 200, top: 100, width: 200, height: 80 }, { width: 500, height: 300 }, { left: 176, top: 12, width: 312 }],
    ['held inside the left margin', { left: -40, top: 300, width: 420, height: 30 }, { width: 700, height: 600 }, { left: 12, top: 342, width: 312 }],
    ['a 700 px window: below a wide item', { left: 12, top: 120, width: 500, height: 32 }, { width: 700, height: 700 }, { left: 12, top: 164, width: 312 }],
    ['a narrow window narrows the card', { left: 4, top: 40, width: 200, height: 30 }, { width: 300, height: 700 }, { left: 12, top: 82, width: 276 }],
    ['centred without a target', null, desk, { left: 504, top: 320, width: 312 }],
    ['centred in a short window', null, { width: 700, height: 200 }, { left: 194, top: 16, width: 312 }],
  ])('%s', (_, target, view, placed) => {
    expect(cardPlacement(target, view)).toEqual(placed)
  })

  it('ignores targets narrower or lower than 2 px', () => {
    expect(usableTarget({ left: 0, top: 0, width: 1, height: 30 })).toBeNull()
    expect(usableTarget({ left: 0, top: 0, width: 30, height: 1.5 })).toBeNull()
    expect(usableTarget(null)).toBeNull()
    expect(usableTarget({ left: 0, top: 0, width: 2, height: 2 })).not.toBeNull()
  })
})

describe('the tour steps', () => {
  afterEach(endTour)

  it('walks forward, not back past the first, and ends after the last', () => {
    startTour()
    stepTour(-1)
    expect(tourStore.getState()).toEqual({ running: true, step: 0, starting: false })
    for (let i = 1; i < TOUR_STEPS.length; i++) stepTour(1)
    expect(tourStore.getState().step).toBe(5)
    expect(TOUR_STEPS[5].text).toBe('Your profile, workspaces and settings live here. Enjoy Beta 0.7.0!')
    stepTour(1)
    expect(tourStore.getState().running).toBe(false)
  })
})
