import type { Track } from '../service'
import { extensionOf } from './fileTypes'
import { titleFromFileName } from './uploadFamily'

const same = (a: string | undefined, b: string | undefined) =>
  Boolean(a && b && a.trim().toLocaleLowerCase() === b.trim().toLocaleLowerCase())

/**
 * The title of a library track that looks like this very file: the same size in bytes and
 * format, and the title an upload of it gets (its tag title, else its name without the
 * extension). Size alone is not enough: stems of one song share their length and so their size.
 */
export function duplicateOf(
  file: { name: string; size: number },
  tagTitle: string | undefined,
  tracks: readonly Track[] | undefined,
): string | undefined {
  if (!tracks || file.size <= 0) return undefined
  const format = extensionOf(file.name).toUpperCase()
  const base = titleFromFileName(file.name)
  const match = tracks.find(
    (t) =>
      t.fileSizeBytes === file.size &&
      (t.fileFormat ?? '').toUpperCase() === format &&
      (same(t.title, base) || same(t.title, tagTitle)),
  )
  return match?.title
}
