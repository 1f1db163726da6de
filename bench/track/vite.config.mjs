import { benchPageConfig } from '../lib/vite.mjs'

// The track benchmark's page for `similarTracks`, served beside the built interface.
export default benchPageConfig(import.meta.url, 'track')
