// What passes between the window and the analysis worker.

/** Window → worker. `channel`'s memory is handed over with the message. */
export interface AnalysisJob {
  id: number
  channel: Float32Array
  sampleRate: number
}

export interface AnalysisResult {
  /** Whole beats per minute; null when the estimator found no tempo. */
  bpm: number | null
  /** The tonic as the key extractor names it ("A", "Bb", "F#" …). */
  key: string
  scale: string
  /** 0..1, two decimals. */
  energy: number
}

/** Worker → window. */
export type AnalysisReply =
  | { id: number; ok: true; result: AnalysisResult }
  | { id: number; ok: false; error: string }
