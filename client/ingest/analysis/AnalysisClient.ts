import type { Track, TrackUpdate } from '../../service'
import { createStore, type ObservableStore } from '../../kit/store'
import type { AnalysisJob, AnalysisReply, AnalysisResult } from './messages'
import type { AnalysisSignal } from './signal'

// The window's side of the analysis: fetch a track's audio, reduce it to one channel, have the
// worker measure it, save what it found. Scans run one after another: each holds a decoded
// file and its signal in memory, and a few long files at once would end the web process.

/** The parts of a worker the client uses; a fake stands in for it in tests. */
export interface WorkerLike {
  postMessage(message: AnalysisJob, transfer: Transferable[]): void
  terminate(): void
  onmessage: ((event: MessageEvent<AnalysisReply>) => void) | null
  onerror: ((event: Event) => void) | null
}

export interface AnalysisDeps {
  createWorker: () => WorkerLike
  fetchAudio: (url: string) => Promise<Blob>
  prepareSignal: (bytes: Blob) => Promise<AnalysisSignal>
  saveTrack: (id: string, patch: TrackUpdate) => Promise<unknown>
  /** Lists and the track page show the outcome. */
  refresh: (trackId: string) => void
  supported: boolean
}

export interface ScanState {
  scanning: ReadonlySet<string>
}

interface Pending {
  resolve: (result: AnalysisResult) => void
  reject: (error: Error) => void
}

export class AnalysisClient {
  readonly supported: boolean
  readonly state: ObservableStore<ScanState> = createStore<ScanState>({ scanning: new Set() })
  private worker: WorkerLike | null = null
  private nextId = 1
  private readonly pending = new Map<number, Pending>()
  private queue: Promise<void> = Promise.resolve()

  constructor(private readonly deps: AnalysisDeps) {
    this.supported = deps.supported
  }

  isScanning = (trackId: string): boolean => this.state.getState().scanning.has(trackId)

  /** Starts the analysis of one track and returns at once; the outcome is saved to the track. */
  scan = (track: Pick<Track, 'id' | 'audioUrl'>): void => {
    if (!this.supported || !track.audioUrl || this.isScanning(track.id)) return
    const { id } = track
    const url = track.audioUrl
    this.setScanning(id, true)
    this.queue = this.queue.then(() => this.runScan(id, url))
  }

  /** Settles once every scan started so far has ended (for tests and shutdown). */
  idle(): Promise<void> {
    return this.queue
  }

  /** Ends the worker and fails what it still had. */
  dispose(): void {
    this.dropWorker('analysis worker stopped')
  }

  private async runScan(id: string, url: string): Promise<void> {
    try {
      const bytes = await this.deps.fetchAudio(url)
      const signal = await this.deps.prepareSignal(bytes)
      const result = await this.run(signal)
      await this.deps.saveTrack(id, {
        bpm: result.bpm,
        key: result.key as TrackUpdate['key'],
        scale: result.scale as TrackUpdate['scale'],
        energy: result.energy,
        analysisStatus: 'done',
      })
    } catch {
      try {
        await this.deps.saveTrack(id, { analysisStatus: 'failed' })
      } catch {
        // The stored status stays as it was; the panel offers a scan again from it.
      }
    } finally {
      this.setScanning(id, false)
      this.deps.refresh(id)
    }
  }

  /** One worker job; the signal's memory goes to the worker. */
  run(signal: AnalysisSignal): Promise<AnalysisResult> {
    const worker = this.ensureWorker()
    const id = this.nextId++
    return new Promise<AnalysisResult>((resolve, reject) => {
      this.pending.set(id, { resolve, reject })
      try {
        worker.postMessage({ id, channel: signal.channel, sampleRate: signal.sampleRate }, [signal.channel.buffer])
      } catch (error) {
        this.pending.delete(id)
        reject(error instanceof Error ? error : new Error('analysis failed'))
      }
    })
  }

  private ensureWorker(): WorkerLike {
    if (this.worker) return this.worker
    const worker = this.deps.createWorker()
    worker.onmessage = (event) => this.receive(event.data)
    // A worker whose script failed to load (or that crashed) answers nothing more: let it go,
    // and the next job starts a fresh one.
    worker.onerror = (event) => {
      event.preventDefault?.()
      if (this.worker === worker) this.dropWorker('analysis worker error')
    }
    this.worker = worker
    return worker
  }

  private dropWorker(reason: string): void {
    const worker = this.worker
    this.worker = null
    if (worker) {
      worker.onmessage = null
      worker.onerror = null
      worker.terminate()
    }
    const waiting = [...this.pending.values()]
    this.pending.clear()
    for (const job of waiting) job.reject(new Error(reason))
  }

  private receive(reply: AnalysisReply | null | undefined): void {
    if (!reply || typeof reply.id !== 'number') return
    const job = this.pending.get(reply.id)
    if (!job) return
    this.pending.delete(reply.id)
    if (reply.ok === true && reply.result) job.resolve(reply.result)
    else job.reject(new Error((reply.ok === false && reply.error) || 'analysis failed'))
  }

  private setScanning(id: string, on: boolean): void {
    this.state.setState((s) => {
      const scanning = new Set(s.scanning)
      if (on) scanning.add(id)
      else scanning.delete(id)
      return { scanning }
    })
  }
}
