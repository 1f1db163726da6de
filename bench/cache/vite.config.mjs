import { benchPageConfig } from '../lib/vite.mjs'

// The cache benchmark's own page, served beside the built interface (same origin, so both
// see the same IndexedDB).
export default benchPageConfig(import.meta.url, 'cache', { chunkSizeWarningLimit: 4096 })
