import { describe, expect, it } from 'vitest'
import { normaliseUsername, usernameShapeOk } from './identity'
import { isExternalAddress, withoutScheme } from './links'

describe('usernames', () => {
  it.each([
    ['  Ada_99 ', 'ada_99', true],
    ['ab', 'ab', false],
    ['abc', 'abc', true],
    ['a'.repeat(20), 'a'.repeat(20), true],
    ['a'.repeat(21), 'a'.repeat(21), false],
    ['ad a', 'ad a', false],
    ['ada.l', 'ada.l', false],
    ['jürgen', 'jürgen', false],
  ])('%j → %j ok=%s', (input, normalised, ok) => {
    expect(normaliseUsername(input)).toBe(normalised)
    expect(usernameShapeOk(normaliseUsername(input))).toBe(ok)
  })
})

describe('external links', () => {
  it.each([
    ['https://example.com/x', true],
    ['HTTP://Example.com', true],
    ['http://localhost:8787/legal/terms', false],
    ['http://127.0.0.1:1430/', false],
    ['https://localhost/x', true],
    ['#/library', false],
    ['mailto:a@b.c', false],
    ['/relative', false],
    [null, false],
  ])('%s → %s', (href, external) => {
    expect(isExternalAddress(href)).toBe(external)
  })

  it('drops the scheme for display', () => {
    expect(withoutScheme('https://vaelo.example/settings?section=desktop')).toBe('vaelo.example/settings?section=desktop')
  })
})
