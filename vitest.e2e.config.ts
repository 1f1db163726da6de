import { defineConfig } from 'vitest/config'
import { loadBuildSettings } from './scripts/build-settings.js'

// Browser tests: built pages in Debian's Chromium against a running vaelo-server.
// Files run one at a time; each starts the servers it needs on ports of its own.
export default defineConfig({
  define: { __VAELO_SETTINGS__: JSON.stringify(loadBuildSettings()) },
  test: {
    include: ['tests/e2e/**/*.test.ts'],
    environment: 'node',
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 120_000,
    // The CI machines are shared: a browser test that missed its time once gets one more run,
    // and the report still names it as retried.
    retry: 1,
  },
})
