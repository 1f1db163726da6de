import { defineConfig } from 'vite'
import { fileURLToPath } from 'node:url'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { loadBuildSettings } from '../../scripts/build-settings.js'

// The track benchmark's page for `similarTracks`, served beside the built interface.
export default defineConfig({
  root: fileURLToPath(new URL('./page', import.meta.url)),
  base: '/bench/',
  logLevel: 'warn',
  define: { __VAELO_SETTINGS__: JSON.stringify(loadBuildSettings()) },
  build: { outDir: process.env.BENCH_OUT ?? join(tmpdir(), 'vaelo-track-bench-page'), emptyOutDir: true },
})
