import { requestHeaders, serviceUrl, type DirectUpload } from '../service'
import { answerField, isOk, NetworkFailure, transport, UploadError } from './transport'

/**
 * The desktop's direct uploader: ask the service for a presigned address, PUT the file
 * there, and answer the object key, which is what registration calls send as `blobUrl`.
 */
export const directUpload: DirectUpload = async (key, file, options = {}) => {
  const send = transport()
  let presign
  try {
    presign = await send({
      method: 'POST',
      url: serviceUrl('/api/tracks/r2-presign'),
      headers: await requestHeaders({ json: true, workspace: false }),
      body: JSON.stringify({ key }),
    })
  } catch (error) {
    if (error instanceof NetworkFailure) throw new UploadError('Could not start upload.')
    throw error
  }
  const url = isOk(presign.status) ? answerField(presign.text, 'url') : undefined
  if (typeof url !== 'string' || !url) throw new UploadError('Could not start upload.')

  let put
  try {
    // No headers of ours: the signature covers the address alone, and storage needs nothing else.
    put = await send({ method: 'PUT', url, body: file, onProgress: options.onProgress })
  } catch (error) {
    if (error instanceof NetworkFailure) throw new UploadError('Upload failed.')
    throw error
  }
  if (!isOk(put.status)) throw new UploadError(`Upload failed (${put.status})`)
  return { url: key }
}
