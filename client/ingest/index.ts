// The ingest room's door: what other rooms and the shell use.

export {
  AUDIO_EXTENSIONS,
  VIDEO_EXTENSIONS,
  AUDIO_CONTENT_TYPES,
  VIDEO_CONTENT_TYPES,
  IMAGE_CONTENT_TYPES,
  AUDIO_PICKER_ACCEPT,
  extensionOf,
  isAudioFile,
  isVideoFile,
  objectKey,
} from './fileTypes'
export { UploadError } from './transport'
export type { UploadProgress } from './transport'
export { directUpload } from './directUpload'
export { uploadTrack, finalizeTrackUpload, multipartTrackUpload } from './uploadTrack'
export type { TrackUploadOptions } from './uploadTrack'
export {
  uploadTrackVersion,
  uploadAlternate,
  uploadVideo,
  uploadTrackArtwork,
  uploadVaeloCover,
  uploadArtistImage,
  uploadAvatar,
} from './uploadFamily'
export type { AlternateDetails, FamilyOptions } from './uploadFamily'
export { computePeaks, peaksOf } from './peaks'
export { probeDuration } from './probeDuration'
export { uploadProgressStore, VIDEOS_UPLOAD_GROUP } from './uploadProgressStore'
export type { UploadItem, UploadProgressStore } from './uploadProgressStore'
export { UploadDialog } from './UploadDialog'
export { UploadsPausedNotice } from './UploadsPausedNotice'
export { WindowFileDrop } from './WindowFileDrop'
export { IngestProvider } from './IngestProvider'
export { useAnalysis } from './analysis/AnalysisProvider'
export type { AnalysisApi } from './analysis/AnalysisProvider'
