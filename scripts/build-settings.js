// The one source of build settings for the interface build and Node-side tests.
// CMake writes the resolved settings (with the generated update key) to the file named by
// VAELO_SETTINGS; without it the committed defaults apply.
import { readFileSync } from 'node:fs'
import { fileURLToPath } from 'node:url'

export function loadBuildSettings() {
  const file = process.env.VAELO_SETTINGS || fileURLToPath(new URL('../build-settings.json', import.meta.url))
  return JSON.parse(readFileSync(file, 'utf8'))
}
