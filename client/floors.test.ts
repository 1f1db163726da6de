import { readdirSync, readFileSync } from 'node:fs'
import { dirname, join, relative, resolve, sep } from 'node:path'
import { fileURLToPath } from 'node:url'
import { describe, expect, it } from 'vitest'

// The interface's rooms stand on floors and imports only run downward (or stay in the
// room): a lower screen that needs a higher one goes through an open-store or a slot.

const clientDir = dirname(fileURLToPath(import.meta.url))

/** Floor of each room; rooms on the same floor may not import each other. */
const FLOORS: Record<string, number> = {
  'settings.ts': 0,
  service: 1,
  host: 2,
  kit: 3,
  playback: 4,
  ingest: 4,
  library: 5,
  sharing: 6,
  team: 7,
  people: 7,
  shell: 8,
}

/** The room a client file (path relative to client/) lives in, or null outside every room. */
function roomOf(file: string): string | null {
  const first = file.split(/[\\/]/)[0]
  return first in FLOORS ? first : null
}

/** Why an import from one room into another breaks the floors, or null when it is allowed. */
function importFault(fromRoom: string, toRoom: string): string | null {
  if (fromRoom === toRoom) return null
  const from = FLOORS[fromRoom]
  const to = FLOORS[toRoom]
  if (to < from) return null
  return to > from ? `imports upward into ${toRoom}` : `imports sideways into ${toRoom}`
}

const IMPORT = /(?:^|[\s;])(?:import|export)\s[^'"]*?from\s*['"]([^'"]+)['"]|import\(\s*['"]([^'"]+)['"]\s*\)|^\s*import\s*['"]([^'"]+)['"]/gm

function sourceFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name)
    if (entry.isDirectory()) return sourceFiles(path)
    return /\.(ts|tsx)$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [path] : []
  })
}

function faults(): string[] {
  const out: string[] = []
  for (const file of sourceFiles(clientDir)) {
    const from = roomOf(relative(clientDir, file))
    if (!from) continue
    for (const m of readFileSync(file, 'utf8').matchAll(IMPORT)) {
      const specifier = m[1] ?? m[2] ?? m[3]
      if (!specifier.startsWith('.')) continue
      const target = relative(clientDir, resolve(dirname(file), specifier))
      if (target.startsWith('..')) continue
      const to = roomOf(target === 'settings' ? 'settings.ts' : target)
      const fault = to && importFault(from, to)
      if (fault) out.push(`${relative(clientDir, file).split(sep).join('/')} ${fault} (${specifier})`)
    }
  }
  return out
}

describe('floors', () => {
  it.each([
    ['shell', 'sharing', null],
    ['sharing', 'library', null],
    ['library', 'kit', null],
    ['kit', 'service', null],
    ['host', 'service', null],
    ['kit', 'settings.ts', null],
    ['playback', 'playback', null],
    ['kit', 'shell', 'imports upward into shell'],
    ['library', 'sharing', 'imports upward into sharing'],
    ['service', 'host', 'imports upward into host'],
    ['playback', 'ingest', 'imports sideways into ingest'],
    ['ingest', 'playback', 'imports sideways into playback'],
    ['team', 'sharing', null],
    ['team', 'people', 'imports sideways into people'],
    ['sharing', 'team', 'imports upward into team'],
    ['shell', 'team', null],
  ])('%s → %s: %s', (from, to, fault) => {
    expect(importFault(from, to)).toBe(fault)
  })

  it('finds every room of a path', () => {
    expect(roomOf('kit/Dialog.tsx')).toBe('kit')
    expect(roomOf('shell/slots/library.tsx')).toBe('shell')
    expect(roomOf('settings.ts')).toBe('settings.ts')
    expect(roomOf('floors.test.ts')).toBe(null)
  })

  it('has no file importing from a higher floor or a neighbour', () => {
    expect(faults()).toEqual([])
  })
})
