import { readFileSync } from 'node:fs'
import { renderToStaticMarkup } from 'react-dom/server'
import { describe, expect, it } from 'vitest'
import { Mark } from '../../client/kit/Mark'

// The desktop icons are drawn from the mark the interface shows; a changed mark needs
// scripts/render-icons run again.
describe('the program icon', () => {
  it('is the mark the interface draws', () => {
    const drawing = (svg: string) => svg.slice(svg.indexOf('>', svg.indexOf('<svg')) + 1, svg.lastIndexOf('</svg>'))
    const viewBox = (svg: string) => /viewBox="([^"]*)"/.exec(svg)?.[1]
    const mark = renderToStaticMarkup(<Mark size={512} />)
    const icon = readFileSync(new URL('../../host/icons/vaelo.svg', import.meta.url), 'utf8')
    expect(drawing(icon), 'host/icons/vaelo.svg differs from the mark: run scripts/render-icons').toBe(drawing(mark))
    expect(viewBox(icon)).toBe(viewBox(mark))
  })
})
