import { applyCacheEffect, getQueryClient, queryKeys, type Track } from '../service'
import { duplicateOf } from './duplicates'
import { tagsOf } from './tags'
import { addFiles } from './uploadRows'
import { uploadTrack } from './uploadTrack'

/**
 * Puts files into the upload dialog's list and starts them; each success refreshes the
 * lists and hands the new track to `scan`.
 */
export function startUploads(files: Iterable<File>, scan: (track: Track) => void): Promise<void> {
  return addFiles(files, {
    upload: (file, { onProgress }) => uploadTrack(file, { onProgress }),
    onUploaded: (track) => {
      applyCacheEffect('trackUpload', [], track)
      scan(track)
    },
    findDuplicate: async (file) => {
      const tracks = getQueryClient().getQueryData<Track[]>(queryKeys.tracks())
      if (!tracks?.length) return undefined
      return duplicateOf(file, (await tagsOf(file)).title, tracks)
    },
  })
}
