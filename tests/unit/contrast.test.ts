import { readFileSync } from 'node:fs'
import { describe, expect, it } from 'vitest'

// Text tokens against every surface they are drawn on, in both themes, read from the style
// sheet itself so a changed colour is checked as shipped. Small text needs 4.5:1.

const sheet = readFileSync(new URL('../../ui/styles.css', import.meta.url), 'utf8')

function block(opening: string): Record<string, string> {
  const start = sheet.indexOf(opening)
  if (start < 0) throw new Error(`no ${opening} in the style sheet`)
  const body = sheet.slice(start, sheet.indexOf('}', start))
  return Object.fromEntries([...body.matchAll(/--color-([\w-]+):\s*(#[0-9a-f]{6})\s*;/gi)].map((m) => [m[1], m[2]]))
}

const dark = block('@theme {')
const light = { ...dark, ...block(':root[data-theme="light"] {') }

function luminance(hex: string): number {
  const channel = (i: number) => {
    const c = parseInt(hex.slice(1 + 2 * i, 3 + 2 * i), 16) / 255
    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4
  }
  return 0.2126 * channel(0) + 0.7152 * channel(1) + 0.0722 * channel(2)
}

function contrast(a: string, b: string): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x)
  return (hi + 0.05) / (lo + 0.05)
}

const TEXTS = ['ink', 'ink-2', 'ink-3']
const SURFACES = ['canvas', 'panel', 'surface', 'raised', 'hover']

describe('contrast of the theme tokens', () => {
  it('computes the reference ratios', () => {
    expect(contrast('#000000', '#ffffff')).toBeCloseTo(21, 5)
    expect(contrast('#777777', '#ffffff')).toBeCloseTo(4.48, 2)
  })

  for (const [theme, tokens] of [
    ['dark', dark],
    ['light', light],
  ] as const) {
    it.each(TEXTS.flatMap((text) => SURFACES.map((surface) => [text, surface])))(`${theme}: %s on %s reads at 4.5:1 or more`, (text, surface) => {
      expect(tokens[text], `--color-${text}`).toMatch(/^#/)
      expect(tokens[surface], `--color-${surface}`).toMatch(/^#/)
      expect(contrast(tokens[text], tokens[surface])).toBeGreaterThanOrEqual(4.5)
    })
  }
})
