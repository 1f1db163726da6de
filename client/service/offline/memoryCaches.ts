// A small in-memory Cache Storage for tests and benchmarks of the audio store: enough of
// `open`, `match`, `put` and `delete`, with a switch that makes `put` fail as a full disk.

export class MemoryCache {
  readonly entries = new Map<string, { body: ArrayBuffer; headers: [string, string][] }>()
  failPuts = false

  async match(key: RequestInfo | URL): Promise<Response | undefined> {
    const entry = this.entries.get(String(key))
    return entry ? new Response(entry.body.slice(0), { status: 200, headers: entry.headers }) : undefined
  }

  async put(key: RequestInfo | URL, response: Response): Promise<void> {
    if (this.failPuts) throw new DOMException('The quota has been exceeded.', 'QuotaExceededError')
    const body = await response.arrayBuffer()
    this.entries.set(String(key), { body, headers: [...response.headers] })
  }

  async delete(key: RequestInfo | URL): Promise<boolean> {
    return this.entries.delete(String(key))
  }
}

export class MemoryCaches {
  readonly caches = new Map<string, MemoryCache>()

  async open(name: string): Promise<MemoryCache> {
    let cache = this.caches.get(name)
    if (!cache) this.caches.set(name, (cache = new MemoryCache()))
    return cache
  }

  asCacheStorage(): CacheStorage {
    return this as unknown as CacheStorage
  }
}

export class MemoryStorage {
  readonly items = new Map<string, string>()
  getItem(key: string): string | null {
    return this.items.get(key) ?? null
  }
  setItem(key: string, value: string): void {
    this.items.set(key, value)
  }
  removeItem(key: string): void {
    this.items.delete(key)
  }
  asStorage(): Storage {
    return this as unknown as Storage
  }
}
