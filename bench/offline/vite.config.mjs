import { benchPageConfig } from '../lib/vite.mjs'

// The offline benchmark's own page.
export default benchPageConfig(import.meta.url, 'offline', { base: '/', chunkSizeWarningLimit: 4096 })
