import { defineConfig } from 'vitest/config'

// The ingest benchmark's parts run as Vitest files so they load the interface's TypeScript
// modules as they are; they print figures and ratios and assert nothing about speed.
export default defineConfig({
  test: {
    include: ['bench/ingest/*.run.ts'],
    environment: 'node',
    fileParallelism: false,
    testTimeout: 1_800_000,
    hookTimeout: 600_000,
  },
})
