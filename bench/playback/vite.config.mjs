import { defineConfig } from 'vite'
import react from '@vitejs/plugin-react'
import tailwindcss from '@tailwindcss/vite'
import { fileURLToPath } from 'node:url'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { loadBuildSettings } from '../../scripts/build-settings.js'

// The playback benchmark's page: the real player views and engine with the app's styles.
export default defineConfig({
  root: fileURLToPath(new URL('./page', import.meta.url)),
  base: '/bench/',
  logLevel: 'warn',
  plugins: [react(), tailwindcss()],
  define: { __VAELO_SETTINGS__: JSON.stringify(loadBuildSettings()) },
  build: {
    outDir: process.env.BENCH_OUT ?? join(tmpdir(), 'vaelo-playback-bench-page'),
    emptyOutDir: true,
    chunkSizeWarningLimit: 4096,
  },
})
