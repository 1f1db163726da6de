import { defineConfig } from 'vitest/config'
import { loadBuildSettings } from './scripts/build-settings.js'

export default defineConfig({
  define: { __VAELO_SETTINGS__: JSON.stringify(loadBuildSettings()) },
  test: {
    include: ['client/**/*.test.{ts,tsx}', 'tests/unit/**/*.test.{ts,tsx}'],
    environment: 'node',
    // Some tables read produced files back through real programs (python3, xmllint, ffprobe).
    testTimeout: 30_000,
  },
})
