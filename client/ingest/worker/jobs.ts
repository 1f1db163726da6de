import type { AnalysisJob, AnalysisReply } from '../analysis/messages'
import { analyseSignal, engineErrorText, type EssentiaLike } from './engine'

// The worker's job loop, apart from the worker global so it can be tested: jobs are measured
// one at a time in arrival order, each after the engine has finished loading.

export const READY_CHECK_MS = 25
export const READY_CHECKS = 400

export interface EngineSource {
  /** Whether the engine's WebAssembly has finished initialising. */
  ready(): boolean
  /** Makes the one engine instance; called once it is ready. */
  create(): EssentiaLike
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms))

export function createJobRunner(source: EngineSource, reply: (message: AnalysisReply) => void) {
  let engine: EssentiaLike | null = null
  let tail: Promise<void> = Promise.resolve()

  async function engineReady(): Promise<EssentiaLike> {
    if (engine) return engine
    for (let check = 0; check < READY_CHECKS; check++) {
      if (source.ready()) {
        engine = source.create()
        return engine
      }
      await sleep(READY_CHECK_MS)
    }
    throw new Error('analysis engine did not start in time')
  }

  async function run(job: AnalysisJob): Promise<void> {
    try {
      const essentia = await engineReady()
      const result = analyseSignal(essentia, job.channel, job.sampleRate)
      reply({ id: job.id, ok: true, result })
    } catch (error) {
      reply({ id: job.id, ok: false, error: engineErrorText(error) })
    }
  }

  return (job: AnalysisJob): Promise<void> => {
    tail = tail.then(() => run(job))
    return tail
  }
}
