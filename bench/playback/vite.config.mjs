import react from '@vitejs/plugin-react'
import tailwindcss from '@tailwindcss/vite'
import { benchPageConfig } from '../lib/vite.mjs'

// The playback benchmark's page: the real player views and engine with the app's styles.
export default benchPageConfig(import.meta.url, 'playback', { plugins: [react(), tailwindcss()], chunkSizeWarningLimit: 4096 })
