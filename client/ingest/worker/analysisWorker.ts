/// <reference lib="webworker" />
// The analysis worker: a module worker of its own document, measuring one job at a time
// off the page's thread. The engine's WebAssembly is embedded in the module it imports.
import { EssentiaWASM } from 'essentia.js/dist/essentia-wasm.es.js'
import Essentia from 'essentia.js/dist/essentia.js-core.es.js'
import type { AnalysisJob, AnalysisReply } from '../analysis/messages'
import { createJobRunner } from './jobs'

const scope = self as unknown as DedicatedWorkerGlobalScope

const runJob = createJobRunner(
  {
    ready: () => Boolean(EssentiaWASM.calledRun) && typeof EssentiaWASM.EssentiaJS === 'function',
    create: () => new Essentia(EssentiaWASM),
  },
  (reply: AnalysisReply) => scope.postMessage(reply),
)

scope.onmessage = (event: MessageEvent<AnalysisJob>) => {
  void runJob(event.data)
}
