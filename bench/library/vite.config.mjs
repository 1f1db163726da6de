import { defineConfig } from 'vite'
import { fileURLToPath } from 'node:url'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { loadBuildSettings } from '../../scripts/build-settings.js'

// The library benchmark's export page, served beside the built interface.
export default defineConfig({
  root: fileURLToPath(new URL('./page', import.meta.url)),
  base: '/bench/',
  logLevel: 'warn',
  define: { __VAELO_SETTINGS__: JSON.stringify(loadBuildSettings()) },
  build: { outDir: process.env.BENCH_OUT ?? join(tmpdir(), 'vaelo-library-bench-page'), emptyOutDir: true },
})
