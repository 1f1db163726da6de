import { apiFormRequest, applyCacheEffect, type Comment } from '../../service'
import { voicePart } from './comment'

// A voice note goes as a form of its own: the recording under its real type and a name the
// service recognises, an empty text, and the moment only when anchored.

export async function sendVoiceNote(trackId: string, recording: Blob, timestampSeconds: number | null): Promise<Comment> {
  const { type, fileName } = voicePart(recording.type)
  const form = new FormData()
  form.append('voice', new File([recording], fileName, { type }))
  form.append('body', '')
  if (timestampSeconds !== null) form.append('timestampSeconds', String(timestampSeconds))
  let answer: { comment?: Comment } | null
  try {
    answer = await apiFormRequest<{ comment?: Comment } | null>(`/api/tracks/${encodeURIComponent(trackId)}/comments`, form)
  } catch {
    throw new Error('Voice note failed.')
  }
  applyCacheEffect('voiceNote', [trackId])
  return answer?.comment as Comment
}
