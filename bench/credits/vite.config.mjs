import { defineConfig } from 'vite'
import { fileURLToPath } from 'node:url'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { loadBuildSettings } from '../../scripts/build-settings.js'

// The credits benchmark's page: the lyrics panel over a cached 300-line lyric, and the
// credit name suggestions over a generated library.
export default defineConfig({
  root: fileURLToPath(new URL('./page', import.meta.url)),
  base: '/',
  logLevel: 'warn',
  define: { __VAELO_SETTINGS__: JSON.stringify(loadBuildSettings()) },
  build: { outDir: process.env.BENCH_OUT ?? join(tmpdir(), 'vaelo-credits-bench-page'), emptyOutDir: true },
})
