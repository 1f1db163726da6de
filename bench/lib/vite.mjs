import { defineConfig } from 'vite'
import { fileURLToPath } from 'node:url'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { loadBuildSettings } from '../../scripts/build-settings.js'

/**
 * The vite configuration of a bench's own page: built from `page/` beside `configUrl` into
 * BENCH_OUT (or a folder of its own under tmp), with the build's settings defined.
 * `base`: "/bench/" where the page is served beside the built interface.
 */
export function benchPageConfig(configUrl, name, { base = '/bench/', plugins = [], chunkSizeWarningLimit } = {}) {
  return defineConfig({
    root: fileURLToPath(new URL('./page', configUrl)),
    base,
    logLevel: 'warn',
    plugins,
    define: { __VAELO_SETTINGS__: JSON.stringify(loadBuildSettings()) },
    build: {
      outDir: process.env.BENCH_OUT ?? join(tmpdir(), `vaelo-${name}-bench-page`),
      emptyOutDir: true,
      ...(chunkSizeWarningLimit ? { chunkSizeWarningLimit } : {}),
    },
  })
}
