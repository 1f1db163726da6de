import { describe, expect, it } from 'vitest'
import { flagSetting, jsonSetting, localSetting } from './localSetting'

function memory(initial: Record<string, string> = {}) {
  const data = new Map(Object.entries(initial))
  const storage = {
    getItem: (k: string) => data.get(k) ?? null,
    setItem: (k: string, v: string) => void data.set(k, v),
    removeItem: (k: string) => void data.delete(k),
  } as unknown as Storage
  return { data, storage: () => storage }
}

const failing = () =>
  ({
    getItem: () => {
      throw new Error('blocked')
    },
    setItem: () => {
      throw new DOMException('full', 'QuotaExceededError')
    },
    removeItem: () => {
      throw new Error('blocked')
    },
  }) as unknown as Storage

describe('local settings', () => {
  it.each([
    [undefined, false],
    ['1', true],
    ['0', false],
    ['true', false],
    ['', false],
  ])('flag stored as %j reads %s', (stored, value) => {
    const { storage } = memory(stored === undefined ? {} : { 'vaelo-nav-more': stored })
    expect(flagSetting('vaelo-nav-more', false, storage).read()).toBe(value)
  })

  it('writes and removes through the same key', () => {
    const { data, storage } = memory()
    const flag = flagSetting('vaelo-nav-more', false, storage)
    flag.write(true)
    expect(data.get('vaelo-nav-more')).toBe('1')
    expect(flag.read()).toBe(true)
    flag.remove()
    expect(data.has('vaelo-nav-more')).toBe(false)
  })

  const isList = (v: unknown): v is string[] => Array.isArray(v) && v.every((x) => typeof x === 'string')

  it.each([
    ['{not json', []],
    ['null', []],
    ['{"a":1}', []],
    ['[1,2]', []],
    ['["a","b"]', ['a', 'b']],
  ])('JSON value %s reads %j', (stored, value) => {
    const { storage } = memory({ 'vaelo-toast-seen': stored })
    expect(jsonSetting('vaelo-toast-seen', [] as string[], isList, storage).read()).toEqual(value)
  })

  it('gives the fallback when the parser throws', () => {
    const { storage } = memory({ 'vaelo-x': 'abc' })
    const setting = localSetting('vaelo-x', 7, {
      parse: () => {
        throw new Error('bad')
      },
      storage,
    })
    expect(setting.read()).toBe(7)
  })

  it('tolerates a blocked or full storage and a missing one', () => {
    const flag = flagSetting('vaelo-nav-more', true, failing)
    expect(flag.read()).toBe(true)
    expect(() => flag.write(false)).not.toThrow()
    expect(() => flag.remove()).not.toThrow()
    const none = flagSetting('vaelo-nav-more', false, () => null)
    expect(none.read()).toBe(false)
    expect(() => none.write(true)).not.toThrow()
  })
})
