import { defineConfig } from 'vite'
import react from '@vitejs/plugin-react'
import tailwindcss from '@tailwindcss/vite'
import { fileURLToPath } from 'node:url'
import { loadBuildSettings } from './scripts/build-settings.js'

const here = (p: string) => fileURLToPath(new URL(p, import.meta.url))
const settings = loadBuildSettings()

// The tag reader of uploads and what only it uses load, as one script, when a file is first uploaded.
const TAG_READER =
  /\/node_modules\/(music-metadata|strtok3|token-types|file-type|@tokenizer|@borewit|uint8array-extras|win-guid|content-type|media-typer|ieee754|debug|ms)\//

// Every module outside the two entry files lands in the one shared chunk, so both
// start pages preload the same "ui-bits" script and style sheet.
function chunkFor(id: string): string | undefined {
  if (id.includes('.html') || id.includes('/client/shell/entries/')) return undefined
  if (TAG_READER.test(id)) return undefined
  if (id.includes('/client/host/bridges/')) return undefined
  if (id.includes('/client/ingest/worker/')) return undefined
  if (id.includes('/client/') || id.includes('/node_modules/') || id.includes('/ui/')) return 'ui-bits'
  return undefined
}

export default defineConfig({
  root: here('./ui'),
  base: '/',
  publicDir: here('./ui/public'),
  plugins: [react(), tailwindcss()],
  define: {
    __VAELO_SETTINGS__: JSON.stringify(settings),
  },
  worker: { format: 'es' },
  build: {
    outDir: process.env.VAELO_UI_OUT ?? here('./dist'),
    emptyOutDir: true,
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
    modulePreload: { polyfill: false },
    rolldownOptions: {
      input: { main: here('./ui/index.html'), calendar: here('./ui/calendar.html') },
      output: {
        entryFileNames: 'assets/[name]-[hash].js',
        // A bridge module is a folder's index file, and its document is named after that file.
        chunkFileNames: (chunk) =>
          chunk.facadeModuleId?.endsWith('/index.ts') ? 'assets/index-[hash].js' : 'assets/[name]-[hash].js',
        assetFileNames: 'assets/[name]-[hash][extname]',
        advancedChunks: {
          groups: [
            { name: 'ui-bits', test: (id: string) => chunkFor(id) === 'ui-bits' },
            { name: 'tag-reader', test: (id: string) => TAG_READER.test(id) },
          ],
        },
      },
    },
  },
})
