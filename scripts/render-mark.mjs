// Prints the program's mark (client/kit/Mark.tsx) as a stand-alone SVG document: the
// component rendered by React itself, so the icon is the very drawing the interface shows.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { pathToFileURL } from 'node:url'
import ts from 'typescript'

export async function renderMarkSvg() {
  const { createElement } = await import('react')
  const { renderToStaticMarkup } = await import('react-dom/server')
  const folder = mkdtempSync(join(tmpdir(), 'vaelo-mark-'))
  try {
    for (const name of ['Mark', 'cx']) {
      const file = new URL(`../client/kit/${name}.${name === 'cx' ? 'ts' : 'tsx'}`, import.meta.url)
      const { outputText } = ts.transpileModule(readFileSync(file, 'utf8'), {
        compilerOptions: { jsx: ts.JsxEmit.ReactJSX, module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 },
      })
      writeFileSync(join(folder, `${name}.mjs`), outputText.replace(/from '\.\/cx'/, "from './cx.mjs'"))
    }
    // The temporary module resolves 'react/jsx-runtime' from here, not from /tmp.
    const jsx = pathToFileURL(join(process.cwd(), 'node_modules/react/jsx-runtime.js')).href
    const mark = join(folder, 'Mark.mjs')
    writeFileSync(mark, readFileSync(mark, 'utf8').replace(/from "react\/jsx-runtime"/, `from ${JSON.stringify(jsx)}`))
    const { Mark } = await import(pathToFileURL(mark).href)
    const markup = renderToStaticMarkup(createElement(Mark, { size: 512 }))
    return (
      '<?xml version="1.0" encoding="UTF-8"?>\n' +
      markup.replace(/ class="[^"]*"/, '').replace(/ aria-hidden="true"/, '').replace('<svg ', '<svg xmlns="http://www.w3.org/2000/svg" ') +
      '\n'
    )
  } finally {
    rmSync(folder, { recursive: true, force: true })
  }
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) process.stdout.write(await renderMarkSvg())
