import { benchPageConfig } from '../lib/vite.mjs'

// The library benchmark's export page, served beside the built interface.
export default benchPageConfig(import.meta.url, 'library')
