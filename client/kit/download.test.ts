import { afterEach, describe, expect, it, vi } from 'vitest'
import { attachmentAddress, downloadTextFile, saveAddress } from './download'

interface FakeLink {
  href: string
  download?: string
  clicked: boolean
}

/** A document whose links record their clicks, and object URLs that record their release. */
function fakePage() {
  const links: FakeLink[] = []
  const blobs = new Map<string, Blob>()
  const revoked: string[] = []
  vi.stubGlobal('document', {
    createElement: () => {
      const link: FakeLink & Record<string, unknown> = { href: '', clicked: false, style: {}, remove() {} }
      link.click = () => void (link.clicked = true)
      links.push(link)
      return link
    },
    body: { appendChild: () => {} },
  })
  let n = 0
  vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
    const url = `blob:x/${++n}`
    blobs.set(url, blob as Blob)
    return url
  })
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation((url) => void revoked.push(url))
  return { links, blobs, revoked }
}

afterEach(() => {
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
  vi.useRealTimers()
})

describe('downloads', () => {
  it.each([
    ['http://localhost:8787/api/tracks/t1/download?sig=a', 'http://localhost:8787/api/tracks/t1/download?sig=a&download=1'],
    ['http://localhost:8787/api/files/f1', 'http://localhost:8787/api/files/f1?download=1'],
    ['http://localhost:8787/api/files/f1?sig=a&download=1', 'http://localhost:8787/api/files/f1?sig=a&download=1'],
    ['http://localhost:8787/f?download=0', 'http://localhost:8787/f?download=0'],
  ])('asks %s as an attachment: %s', (url, address) => {
    expect(attachmentAddress(url)).toBe(address)
  })

  it('saves a text under its name and type, releasing the file a second later', async () => {
    vi.useFakeTimers()
    const { links, blobs, revoked } = fakePage()
    downloadTextFile('set.m3u8', '#EXTM3U\n', 'audio/x-mpegurl')
    expect(links).toHaveLength(1)
    expect(links[0]).toMatchObject({ download: 'set.m3u8', clicked: true })
    const blob = blobs.get(links[0].href)!
    expect(blob.type).toBe('audio/x-mpegurl')
    expect(await blob.text()).toBe('#EXTM3U\n')
    vi.advanceTimersByTime(999)
    expect(revoked).toEqual([])
    vi.advanceTimersByTime(1)
    expect(revoked).toEqual([links[0].href])
    downloadTextFile('notes.txt', 'x')
    expect(blobs.get(links[1].href)!.type).toBe('text/plain;charset=utf-8')
  })

  it('fetches a named file into a blob, and follows the attachment address without a name', async () => {
    const { links, blobs } = fakePage()
    vi.stubGlobal('fetch', vi.fn(async () => new Response('RIFF', { status: 200 })))
    await saveAddress('http://localhost:8787/media/a.wav?sig=1', 'Night Drive.wav')
    expect(links[0].download).toBe('Night Drive.wav')
    expect(await blobs.get(links[0].href)!.text()).toBe('RIFF')

    await saveAddress('http://localhost:8787/api/att/1?sig=1')
    expect(links[1]).toMatchObject({ href: 'http://localhost:8787/api/att/1?sig=1&download=1', clicked: true })
    expect(links[1].download).toBeUndefined()
  })

  it('fails with the status and saves nothing when the service refuses', async () => {
    const { links } = fakePage()
    vi.stubGlobal('fetch', vi.fn(async () => new Response('gone', { status: 404 })))
    await expect(saveAddress('http://localhost:8787/media/a.wav', 'a.wav')).rejects.toThrow('Download failed (404)')
    expect(links).toEqual([])
  })
})
