import { describe, expect, it } from 'vitest'
import { appliedTheme, themeChoice, themeCookie } from './theme'

describe('theme resolution', () => {
  it.each([
    [undefined, 'dark'],
    [{}, 'dark'],
    [{ theme: 'light' }, 'light'],
    [{ theme: 'system' }, 'system'],
    [{ theme: 'neon' }, 'dark'],
  ])('%j → %s', (settings, choice) => {
    expect(themeChoice(settings)).toBe(choice)
  })

  it.each([
    ['dark', true, 'dark'],
    ['light', false, 'light'],
    ['system', true, 'light'],
    ['system', false, 'dark'],
  ] as const)('%s with system light=%s → %s', (choice, light, applied) => {
    expect(appliedTheme(choice, light)).toBe(applied)
  })

  it('writes a year-long lax cookie', () => {
    expect(themeCookie('light')).toBe('vaelo-theme=light; path=/; max-age=31536000; samesite=lax')
  })
})
