import { benchPageConfig } from '../lib/vite.mjs'

// The credits benchmark's page: the lyrics panel over a cached 300-line lyric, and the
// credit name suggestions over a generated library.
export default benchPageConfig(import.meta.url, 'credits', { base: '/' })
